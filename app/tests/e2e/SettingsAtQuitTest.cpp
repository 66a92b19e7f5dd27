// The built program quitting while its settings folder is on a file system
// mounted read-only: the changes it kept since the last save are lost, and it
// says so, naming the folder and the system's reason, in a notification and
// on standard error; a notification service that never answers holds the
// quit no longer than the program's wait for it. Quitting while another
// program holds the settings' lock: the quit waits for it until its deadline,
// then says what is lost; a second signal ends it at once. Quitting on
// SIGHUP (its terminal closed) writes the settings as any quit does.
//
// Runs on a private session bus (run-with-session-bus.sh) and X server
// (run-under-xvfb.sh); this test is the bus's notification service. The
// read-only file system is a small tmpfs, which needs the right to mount:
// without it that case is skipped, saying why.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <utility>

#include <QDBusConnection>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "QtTestMain.h"
#include "ScourletCore/platform/FileLock.h"
#include "app/process/SettingsWriteAtQuit.h"
#include "e2e/DesktopTools.h"
#include "support/FailingWrites.h"

namespace scourlet::app {

namespace {

namespace fs = std::filesystem;

const QString kTracked =
    QStringLiteral("https://www.example.com/article?id=42&utm_source=newsletter");
const QString kClean = QStringLiteral("https://www.example.com/article?id=42");
constexpr int kLimitMs = 60000;  // a sanitizer build on a busy machine starts slowly
constexpr int kBusCallLimitMs = 25000;  // D-Bus's default for a call's answer

}  // namespace

// org.freedesktop.Notifications as far as the program uses it: what it was
// shown, and an answer or none.
class RecordingNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString summary;
        QString body;
    };
    QList<Shown> shown;
    bool answers = true;

    bool wasShown(const QString& summary) const {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const Shown& one) { return one.summary == summary; });
    }

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        shown.append({summary, body});
        if (!answers) {
            setDelayedReply(true);  // and never answered
        }
        return static_cast<uint>(shown.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class SettingsAtQuitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void quittingSaysWhatIsLostAndStaysPrompt();
    void aQuitHeldOnTheSettingsLockEndsInItsTime();
    void aClosedTerminalQuitsWithTheSettingsWritten();

private:
    // Starts the program over `home` and has it clean a link: a change it
    // has to write. False when it did not.
    bool startAndClean(QProcess& program, const testing::ProgramHome& home) const;

    QDBusConnection bus_{QStringLiteral("none")};
    QString busAddress_;
    RecordingNotificationService service_;
};

void SettingsAtQuitTest::initTestCase() {
    busAddress_ = qEnvironmentVariable("SCOURLET_TEST_SESSION_BUS");
    QVERIFY2(!busAddress_.isEmpty(), "run-with-session-bus.sh hands over the private bus");
    bus_ = QDBusConnection::connectToBus(busAddress_, QStringLiteral("scourlet-test-bus"));
    QVERIFY(bus_.isConnected());
    QVERIFY(bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service_,
                                QDBusConnection::ExportAllSlots));
    QVERIFY(bus_.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

void SettingsAtQuitTest::quittingSaysWhatIsLostAndStaysPrompt() {
    for (const bool answers : {true, false}) {
        const char* const how = answers ? "a service that answers" : "a service that never answers";
        service_.shown.clear();
        service_.answers = answers;

        // The program's own settings (automatic update checks off), then the
        // folder holding them made read-only.
        testing::ProgramHome home;
        testing::SmallFilesystem disk;
        if (!disk.mounted()) {
            QSKIP(disk.whyNot().c_str());
        }
        fs::copy(home.path() / "config", disk.path(), fs::copy_options::recursive);
        if (!disk.makeReadOnly()) {
            QSKIP(disk.whyNot().c_str());
        }
        QProcessEnvironment environment = home.environment(busAddress_);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(disk.path()));
        QProcess program;
        QVERIFY2(home.start(program, environment), how);

        // A clean counts in the statistics: a change that cannot be written.
        testing::copyWithXclip(kTracked);
        QVERIFY2(testing::clipboardBecomes(kClean, 10000), how);
        QVERIFY2(
            testing::waitUntil(
                [&] { return service_.wasShown(QStringLiteral("Settings Not Saved")); }, kLimitMs),
            how);

        QElapsedTimer quitting;
        quitting.start();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        // The event loop runs meanwhile: this test is the service that answers.
        QVERIFY2(testing::waitUntil([&] { return program.state() == QProcess::NotRunning; },
                                    kLimitMs, 10),
                 how);
        const qint64 tookMs = quitting.elapsed();
        qInfo("%s: the program ended %lld ms after SIGTERM", how, static_cast<long long>(tookMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        const QString folder = QString::fromStdString((disk / "scourlet").string());
        const QString body = QStringLiteral("Scourlet could not save its settings in ") + folder +
                             QStringLiteral(
                                 ": Read-only file system. The changes made since the "
                                 "last save are lost.");
        QVERIFY2(service_.wasShown(QStringLiteral("Settings Lost")), how);
        QCOMPARE(service_.shown.constLast().body, body);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("Warning: ") + body + QLatin1Char('\n')),
                 qPrintable(errors));
        if (!answers) {
            // Its own wait and what quitting takes besides, which a sanitizer
            // build on a busy machine makes a few seconds: well short of the
            // bus's own limit for a call nobody answers, which it would wait
            // for without its own.
            QVERIFY2(tookMs < kBusCallLimitMs / 2, how);
        }
    }
}

bool SettingsAtQuitTest::startAndClean(QProcess& program, const testing::ProgramHome& home) const {
    if (!home.start(program, home.environment(busAddress_))) {
        return false;
    }
    testing::copyWithXclip(kTracked);
    // Cleaned once its event loop runs: a signal from now on asks it to quit.
    return testing::clipboardBecomes(kClean, kLimitMs);
}

namespace {

// The settings' lock, held by this test as another program would hold it.
std::optional<FileLock> holdSettingsLock(const testing::ProgramHome& home) {
    auto held = FileLock::acquire(home.path() / "config" / "scourlet" /
                                  "com.morrowgate.scourlet.json.lock");
    if (!held) {
        return std::nullopt;
    }
    return std::optional<FileLock>(std::move(*held));
}

}  // namespace

void SettingsAtQuitTest::aQuitHeldOnTheSettingsLockEndsInItsTime() {
    const struct {
        const char* name;
        bool secondSignal;
        int status;
        const char* says;
    } cases[] = {
        {"one signal: the quit waits until its deadline", false, 0,
         "another program kept them locked for more than 5 seconds. The changes made since the "
         "last save are lost."},
        {"a second signal: it ends at once", true, 1,
         "Scourlet ended at once, before writing its settings"},
    };
    for (const auto& c : cases) {
        service_.shown.clear();
        service_.answers = true;
        testing::ProgramHome home;
        auto held = holdSettingsLock(home);
        QVERIFY2(held, c.name);
        QProcess program;
        QVERIFY2(startAndClean(program, home), c.name);

        QElapsedTimer quitting;
        quitting.start();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        qint64 lastSignalMs = 0;
        if (c.secondSignal) {
            QTest::qWait(500);
            QCOMPARE(program.state(), QProcess::Running);  // waiting for the lock
            lastSignalMs = quitting.elapsed();
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        }
        QVERIFY2(testing::waitUntil([&] { return program.state() == QProcess::NotRunning; },
                                    kLimitMs, 10),
                 c.name);
        const qint64 tookMs = quitting.elapsed() - lastSignalMs;
        qInfo("%s: the program ended %lld ms after its last signal", c.name,
              static_cast<long long>(tookMs));
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == c.status, qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String(c.says)), qPrintable(errors));
        if (c.secondSignal) {
            // At once: what a loaded machine takes to deliver a signal.
            QVERIFY2(tookMs < 2000, c.name);
        } else {
            // Its deadline, the notification's wait and what quitting takes
            // besides on a busy machine.
            QVERIFY2(tookMs < std::chrono::milliseconds(kQuitWait).count() + 7500, c.name);
            QVERIFY2(service_.wasShown(QStringLiteral("Settings Lost")), c.name);
        }
    }
}

// Closing the terminal the program runs in sends it SIGHUP: it quits as
// from its menu, and writes the change that was waiting on the settings'
// lock once that is let go.
void SettingsAtQuitTest::aClosedTerminalQuitsWithTheSettingsWritten() {
    testing::ProgramHome home;
    auto held = holdSettingsLock(home);
    QVERIFY(held);
    QProcess program;
    QVERIFY(startAndClean(program, home));
    ::kill(static_cast<pid_t>(program.processId()), SIGHUP);
    QTest::qWait(300);
    held.reset();
    QVERIFY(
        testing::waitUntil([&] { return program.state() == QProcess::NotRunning; }, kLimitMs, 10));
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(errors));
    const std::string settings =
        testing::readFile(home.path() / "config" / "scourlet" / "com.morrowgate.scourlet.json");
    QVERIFY2(settings.find("cleanedCount_") != std::string::npos, settings.c_str());
    QVERIFY2(!errors.contains(QLatin1String("lost")), qPrintable(errors));
}

SCOURLET_QT_TEST(SettingsAtQuitTest);

}  // namespace scourlet::app

#include "SettingsAtQuitTest.moc"
