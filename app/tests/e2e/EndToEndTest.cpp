// The application on a real X server with the real clipboard: a copied link is
// cleaned within two seconds, a menu copy row's text survives the next poll,
// a clean overtaken by a newer copy is neither written over it nor counted, a
// second start hands over to the first, and quitting writes the settings.
// Run by run-under-xvfb.sh; the clipboard is driven with xclip, as another
// program would.
#include <csignal>
#include <filesystem>
#include <memory>
#include <utility>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include "QtTestMain.h"
#include "ScourletCore/platform/FileUserDefaults.h"
#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "ScourletCore/platform/ThreadExecutor.h"
#include "ScourletCore/updateawareness/UpdateAwareness.h"
#include "app/menu/TrayMenu.h"
#include "app/platform/QtMainQueue.h"
#include "app/platform/QtPasteboard.h"
#include "app/platform/QtTimerScheduler.h"
#include "app/shell/AppState.h"
#include "app/shell/WindowManager.h"
#include "e2e/DesktopTools.h"
#include "support/FakeHttpTransport.h"
#include "support/RecordingNotificationPoster.h"
#include "support/TempDir.h"

namespace scourlet::app {

namespace {

const QString kTracked = QStringLiteral("https://www.example.com/article?id=42&utm_source=newsletter&fbclid=abc");
const QString kClean = QStringLiteral("https://www.example.com/article?id=42");

using testing::clipboardBecomes;
using testing::copyWithXclip;
using testing::readWithXclip;

// The desktop clipboard, where another program copies `newer` between the
// monitor's read of a copied link and its write of the cleaned one: the race
// of a person (or a script) copying twice in quick succession. Nothing runs
// Qt's event loop in between, so the toolkit writes with the time of the last
// event it saw, older than the other program's copy, as it does when it lags
// behind.
class OvertakenPasteboard final : public Pasteboard {
public:
    OvertakenPasteboard(std::shared_ptr<QtPasteboard> clipboard, QString newer)
        : clipboard_(std::move(clipboard)), newer_(std::move(newer)) {}

    std::int64_t changeCount() const override { return clipboard_->changeCount(); }
    std::size_t itemCount() const override { return clipboard_->itemCount(); }
    Result<std::optional<std::string>, ReadError> string(std::size_t index, StringType type,
                                                         std::size_t maximumBytes,
                                                         Deadline deadline) const override {
        return clipboard_->string(index, type, maximumBytes, deadline);
    }
    std::optional<std::int64_t> clearAndWrite(std::string_view text) override {
        if (std::exchange(overtakeNextWrite_, false)) {
            copyAndWaitWithoutEvents();
        }
        return clipboard_->clearAndWrite(text);
    }

    bool overtookAWrite() const { return !overtakeNextWrite_; }

private:
    // Blocking waits only: the event loop must not see the other copy first.
    void copyAndWaitWithoutEvents() {
        QProcess copy;
        copy.start(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-i")});
        copy.waitForStarted(2000);
        copy.write(newer_.toUtf8());
        copy.closeWriteChannel();
        copy.waitForFinished(3000);
        // The first xclip process ends before its background one takes the
        // clipboard: wait until a reader gets the newer text from it.
        for (int tries = 0; tries < 100; ++tries) {
            QProcess read;
            read.start(
                QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
            read.waitForFinished(3000);
            if (QString::fromUtf8(read.readAllStandardOutput()) == newer_) {
                return;
            }
            QThread::msleep(20);
        }
    }

    std::shared_ptr<QtPasteboard> clipboard_;
    QString newer_;
    bool overtakeNextWrite_ = true;
};

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiedLinkIsCleanedAndMenuCopySurvives();
    void cleanOvertakenByANewerCopyIsNotCounted();
    void programRunsOnceAndWritesSettingsOnQuit();
};

void EndToEndTest::copiedLinkIsCleanedAndMenuCopySurvives() {
    QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "needs the X11 platform");
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    auto mainQueue = std::make_shared<QtMainQueue>();
    AppState::Services services;
    services.standardDefaults = defaults;
    services.pasteboard = std::make_shared<QtPasteboard>(QGuiApplication::clipboard());
    services.timers = std::make_shared<QtTimerScheduler>();
    services.mainQueue = mainQueue;
    services.executor = std::make_shared<ThreadExecutor>();
    services.clock = std::make_shared<SystemClock>();
    services.monotonicClock = std::make_shared<SteadyMonotonicClock>();
    services.transport = std::make_shared<testing::FakeHttpTransport>();  // no update checks out
    AppState state(std::move(services));
    WindowManager windows(defaults);
    TrayMenu menu(state, windows);

    copyWithXclip(kTracked);
    qint64 took = 0;
    QVERIFY2(clipboardBecomes(kClean, 2000, &took), "the clean link did not arrive within 2 s");
    qInfo("cleaned after %lld ms", static_cast<long long>(took));
    QCOMPARE(state.monitor()->cleanedCountToday(), 1);

    menu.refresh();
    QAction* original = menu.actionFor("menu-original-url");
    QVERIFY(original != nullptr);
    original->trigger();
    QCOMPARE(readWithXclip(), kTracked);
    QTest::qWait(1200);  // two polls
    QCOMPARE(readWithXclip(), kTracked);
    QCOMPARE(state.monitor()->cleanedCountToday(), 1);
}

void EndToEndTest::cleanOvertakenByANewerCopyIsNotCounted() {
    QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "needs the X11 platform");
    const QString newer = QStringLiteral("a newer copy, without a link");
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    auto poster = std::make_shared<testing::RecordingNotificationPoster>();
    poster->answerAtOnce(true);
    auto pasteboard = std::make_shared<OvertakenPasteboard>(
        std::make_shared<QtPasteboard>(QGuiApplication::clipboard()), newer);
    AppState::Services services;
    services.standardDefaults = defaults;
    services.pasteboard = pasteboard;
    services.timers = std::make_shared<QtTimerScheduler>();
    services.mainQueue = std::make_shared<QtMainQueue>();
    services.executor = std::make_shared<ThreadExecutor>();
    services.poster = poster;
    services.clock = std::make_shared<SystemClock>();
    services.monotonicClock = std::make_shared<SteadyMonotonicClock>();
    services.transport = std::make_shared<testing::FakeHttpTransport>();
    AppState state(std::move(services));
    WindowManager windows(defaults);
    TrayMenu menu(state, windows);

    copyWithXclip(kTracked);
    QVERIFY2(testing::waitUntil([&] { return pasteboard->overtookAWrite(); }, 3000),
             "the monitor never wrote back a clean");
    QTest::qWait(1200);  // two polls: the newer copy is seen, and left alone
    QCOMPARE(readWithXclip(), newer);
    QCOMPARE(state.monitor()->cleanedCountToday(), 0);
    QCOMPARE(state.statsTracker()->totalCleaned(), 0);
    QVERIFY(poster->posted().empty());
    // The menu offers nothing of a clean that is not on the clipboard: no
    // original to put back over the newer copy.
    menu.refresh();
    QVERIFY(menu.actionFor("menu-restore-original") == nullptr);
    QVERIFY(menu.actionFor("menu-original-url") == nullptr);

    // The next copy is cleaned and counted as usual.
    copyWithXclip(kTracked);
    QVERIFY2(clipboardBecomes(kClean, 2000), "the next copy was not cleaned within 2 s");
    QCOMPARE(state.monitor()->cleanedCountToday(), 1);
    QCOMPARE(poster->posted().size(), std::size_t{1});
}

void EndToEndTest::programRunsOnceAndWritesSettingsOnQuit() {
    testing::ProgramHome home;
    const QProcessEnvironment environment = home.environment();
    QProcess first;
    QVERIFY(home.start(first));

    // A copy made while it still starts is cleaned once it runs; one made
    // then, within two seconds.
    copyWithXclip(kTracked);
    QVERIFY2(clipboardBecomes(kClean, 60000), "the program did not clean once it ran");
    copyWithXclip(kTracked);
    QVERIFY2(clipboardBecomes(kClean, 2000), "the running program did not clean within 2 s");

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(qEnvironmentVariable("SCOURLET_APP_PROGRAM"), {});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardError().contains("already running"));
    QCOMPARE(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);

    const std::string settings =
        testing::readFile(home.path() / "config" / "scourlet" / "com.morrowgate.scourlet.json");
    QVERIFY2(settings.find("cleanedCount_") != std::string::npos, settings.c_str());
}

SCOURLET_QT_TEST(EndToEndTest);

}  // namespace scourlet::app

#include "EndToEndTest.moc"
