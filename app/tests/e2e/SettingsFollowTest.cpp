// Two copies of the built program, as two sessions of one user run them: one
// on this test's X server and session bus, in a StatusNotifierItem tray, the
// other on an X server and bus of its own, both over one home, one settings
// file and one runtime folder. A site exception added from the first copy's
// menu is honoured by the other within a second; a person's edit of the file
// that takes it back acts in both. A hand edit with a JSON mistake is said by
// the program (standard error and a notification) and by the command-line
// tool, naming the file and the mistake's place, and nothing of it is
// replaced before it was said.
//
// Runs on a private session bus (run-with-session-bus.sh) and X server
// (run-under-xvfb.sh); this test is the bus's notification service.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "QtTestMain.h"
#include "ScourletCore/platform/FileUserDefaults.h"
#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "ScourletCore/platform/internal/DefaultsValueCoding.h"
#include "ScourletCore/rules/DomainExceptionStore.h"
#include "e2e/DesktopTools.h"
#include "e2e/TrayBus.h"
#include "support/TempDir.h"

namespace scourlet::app {

namespace {

namespace fs = std::filesystem;
using testing::copyWithXclip;
using testing::readWithXclip;
using testing::waitUntil;

const QString kTracked = QStringLiteral("https://www.example.com/article?id=42&utm_source=news");
const QString kClean = QStringLiteral("https://www.example.com/article?id=42");

// Another session of the same user: an X server and a session bus of its
// own, for as long as the object lives.
class SecondSession {
public:
    SecondSession() {
        // The server writes its display number once it takes connections.
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")});
        if (xvfb_.waitForStarted(10000) &&
            waitUntil([this] { return xvfb_.canReadLine() || xvfb_.state() != QProcess::Running; },
                      kStartLimitMs) &&
            xvfb_.canReadLine()) {
            display_ = QStringLiteral(":") + QString::fromUtf8(xvfb_.readLine()).trimmed();
        }
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--nosyslog"), QStringLiteral("--print-address=1")});
        if (bus_.waitForStarted(10000) &&
            waitUntil([this] { return bus_.canReadLine() || bus_.state() != QProcess::Running; },
                      kStartLimitMs) &&
            bus_.canReadLine()) {
            address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        }
    }
    ~SecondSession() {
        for (QProcess* process : {&bus_, &xvfb_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }
    SecondSession(const SecondSession&) = delete;
    SecondSession& operator=(const SecondSession&) = delete;

    bool started() const { return !display_.isEmpty() && !address_.isEmpty(); }
    const QString& display() const { return display_; }
    const QString& busAddress() const { return address_; }

private:
    QProcess xvfb_;
    QProcess bus_;
    QString display_;
    QString address_;
};

fs::path settingsFileOf(const testing::ProgramHome& home) {
    return home.path() / "config" / "scourlet" / "com.morrowgate.scourlet.json";
}

// Whether the settings file excepts `host` from cleaning now.
bool fileExcepts(const fs::path& file, const std::string& host) {
    auto copy = std::make_shared<InMemoryUserDefaults>();
    for (auto& [key, value] : FileUserDefaults::readOnlySnapshot(file)) {
        copy->set(key, std::move(value));
    }
    return DomainExceptionStore(copy).isDisabled(host);
}

// Writes `values` over the settings file as an editor saving in place does.
void editInPlace(const fs::path& file, const std::map<std::string, DefaultsValue>& values) {
    const auto text =
        internal::encodeDefaultsFile(internal::DefaultsMap(values.begin(), values.end()));
    QVERIFY(text.ok());
    testing::writeFile(file, *text);
}

// Whether the program on `display` leaves `link` as it is on the clipboard
// for `ms` (four of its looks at the clipboard, and more).
bool leftAlone(const QString& display, const QString& link, int ms = 2500) {
    copyWithXclip(link, display);
    return !waitUntil([&] { return readWithXclip(display) != link; }, ms, 100);
}

int endedStatus(QProcess& program) {
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (!program.waitForFinished(kStartLimitMs)) {
        return -1;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

}  // namespace

class SettingsFollowTest : public TrayBus {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void anExceptionAddedOnOneDisplayActsOnTheOtherWithinASecond();
    void aSettingsFileWithAMistakeIsSaidBeforeAnythingReplacesIt();
};

void SettingsFollowTest::initTestCase() {
    QVERIFY2(connectToTestBus(), "run-with-session-bus.sh hands over the private bus");
}

void SettingsFollowTest::anExceptionAddedOnOneDisplayActsOnTheOtherWithinASecond() {
    QProcess tray;
    Stopped stopTray{tray};
    QVERIFY2(startTray(tray, true), "the tray did not start");
    testing::ProgramHome home;
    const fs::path file = settingsFileOf(home);
    QProcess first;
    Stopped stopFirst{first};
    QVERIFY(startProgram(home, first));
    QVERIFY2(itemRegistered(kStartLimitMs), "the first copy registered no StatusNotifierItem");

    SecondSession session;
    QVERIFY2(session.started(), "no second X server or session bus");
    QProcessEnvironment environment = home.environment(session.busAddress());
    environment.insert(QStringLiteral("DISPLAY"), session.display());
    QProcess second;
    Stopped stopSecond{second};
    second.setStandardOutputFile(QProcess::nullDevice());
    second.setProcessEnvironment(environment);
    second.start(qEnvironmentVariable("SCOURLET_APP_PROGRAM"));
    const fs::path secondSocket = home.instanceFile(environment, ".socket");
    QVERIFY2(waitUntil([&] { return fs::exists(secondSocket); }, kStartLimitMs),
             qPrintable(errorsSoFar(second)));

    // Both clean; the first copy's menu then offers the site of its clean.
    testing::copyWithXclip(kTracked);
    QVERIFY2(testing::clipboardBecomes(kClean, kStartLimitMs), "the first copy did not clean");
    const QString otherLink = QStringLiteral("https://www.example.com/other?utm_medium=mail");
    copyWithXclip(otherLink, session.display());
    QVERIFY2(waitUntil(
                 [&] {
                     return readWithXclip(session.display()) ==
                            QStringLiteral("https://www.example.com/other");
                 },
                 kStartLimitMs),
             "the second copy did not clean");

    const std::optional<ExportedRow> disable =
        shownRow(QStringLiteral("Disable Cleaning for This Site"));
    QVERIFY(disable.has_value());
    open();
    click(disable->id);
    QVERIFY(waitUntil([&] { return fileExcepts(file, "example.com"); }, kStartLimitMs, 10));
    QElapsedTimer sinceWritten;
    sinceWritten.start();
    QTest::qWait(1000);
    QVERIFY2(leftAlone(session.display(), kTracked + QStringLiteral("&n=1")),
             qPrintable(QStringLiteral("the second copy cleaned the excepted site %1 ms after "
                                       "the exception was written")
                            .arg(sinceWritten.elapsed())));

    // A person takes the exception back, editing the file in place: both
    // copies clean the site again.
    auto values = FileUserDefaults::readOnlySnapshot(file);
    values.erase(std::string(DomainExceptionStore::kStorageKey));
    editInPlace(file, values);
    QTest::qWait(1000);
    copyWithXclip(kTracked + QStringLiteral("&n=2"), session.display());
    QVERIFY2(
        waitUntil(
            [&] { return readWithXclip(session.display()) == kClean + QStringLiteral("&n=2"); },
            kStartLimitMs),
        "the second copy did not clean again");
    testing::copyWithXclip(kTracked + QStringLiteral("&n=3"));
    QVERIFY2(testing::clipboardBecomes(kClean + QStringLiteral("&n=3"), kStartLimitMs),
             "the first copy did not clean again");

    QVERIFY2(endedStatus(second) == 0, qPrintable(errorsSoFar(second)));
    QVERIFY2(endedStatus(first) == 0, qPrintable(errorsSoFar(first)));
}

void SettingsFollowTest::aSettingsFileWithAMistakeIsSaidBeforeAnythingReplacesIt() {
    RecordingNotificationServer notifications(bus_);
    QVERIFY(notifications.serving());
    testing::ProgramHome home;
    const fs::path file = settingsFileOf(home);
    QProcess app;
    Stopped stopApp{app};
    QVERIFY(startProgram(home, app));
    testing::copyWithXclip(kTracked);
    QVERIFY2(testing::clipboardBecomes(kClean, kStartLimitMs), "the program did not clean");
    // An edit while the program writes the file in place can be lost (the
    // README says so): the counts of the clean are written first.
    QTest::qWait(1500);
    {
        auto values = FileUserDefaults::readOnlySnapshot(file);
        auto copy = std::make_shared<InMemoryUserDefaults>();
        DomainExceptionStore(copy).disable("kept.example");
        values.insert_or_assign(std::string(DomainExceptionStore::kStorageKey),
                                *copy->object(DomainExceptionStore::kStorageKey));
        editInPlace(file, values);
    }
    // Taken up: the site is left alone.
    QTest::qWait(1000);
    QVERIFY2(leftAlone(qEnvironmentVariable("DISPLAY"),
                       QStringLiteral("https://kept.example/?utm_source=1")),
             "the program did not take up the edited file");

    // A hand edit with a trailing comma, saved in place.
    std::string text = testing::readFile(file);
    const auto closing = text.rfind('}');
    QVERIFY(closing != std::string::npos);
    text.replace(closing, 1, ",\n}");
    const std::size_t line = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    testing::writeFile(file, text);

    const QString said =
        QStringLiteral("Scourlet: The settings file \"%1\" cannot be read: line %2, column 1: ")
            .arg(QString::fromStdString(file.string()))
            .arg(line);
    QVERIFY2(waitUntil([&] { return errorsSoFar(app).contains(said); }, kStartLimitMs),
             qPrintable(errorsSoFar(app)));
    QVERIFY(
        waitUntil([&] { return notifications.idOf(QStringLiteral("Settings File Not Read")) != 0; },
                  kStartLimitMs));
    const auto kept = FileUserDefaults::readOnly(file);
    QVERIFY(!kept.ok());
    QCOMPARE(testing::readFile(file), text);
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-")) {
            copies.push_back(entry.path());
        }
    }
    QCOMPARE(copies.size(), std::size_t{1});
    QCOMPARE(testing::readFile(copies[0]), text);
    QVERIFY2(errorsSoFar(app).contains(QString::fromStdString(copies[0].string())),
             qPrintable(errorsSoFar(app)));

    // The command-line tool says it in one line, and cleans without the settings.
    QProcess tool;
    tool.setProcessEnvironment(home.environment());
    tool.start(qEnvironmentVariable("SCOURLET_CLI_PROGRAM"),
               {QStringLiteral("https://kept.example/?utm_source=1")});
    QVERIFY(tool.waitForFinished(kStartLimitMs));
    const QString toolSaid = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(
        toolSaid.startsWith(
            QStringLiteral("scourlet: the settings file \"%1\" cannot be read: line %2, column 1: ")
                .arg(QString::fromStdString(file.string()))
                .arg(line)),
        qPrintable(toolSaid));
    QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()),
             QStringLiteral("https://kept.example/\n"));

    // The program's next saved change (a clean's counts) replaces the file
    // with the settings it read before, the exception among them; the copy
    // stays, and nothing more is said.
    testing::copyWithXclip(kTracked + QStringLiteral("&n=1"));
    QVERIFY(testing::clipboardBecomes(kClean + QStringLiteral("&n=1"), kStartLimitMs));
    QVERIFY(waitUntil([&] { return FileUserDefaults::readOnly(file).ok(); }, kStartLimitMs));
    QVERIFY(fileExcepts(file, "kept.example"));
    QCOMPARE(testing::readFile(copies[0]), text);
    QVERIFY2(endedStatus(app) == 0, qPrintable(errorsSoFar(app)));
    QCOMPARE(errorsSoFar(app).count(QStringLiteral("cannot be read")), 1);
    int told = 0;
    for (const auto& shown : notifications.shown) {
        told += shown.summary == QStringLiteral("Settings File Not Read") ? 1 : 0;
    }
    QCOMPARE(told, 1);
}

SCOURLET_QT_TEST(SettingsFollowTest);

}  // namespace scourlet::app

#include "SettingsFollowTest.moc"
