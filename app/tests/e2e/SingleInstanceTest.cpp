// The built program started more than once in one session, as a login, a
// launcher and an impatient user start it: exactly one keeps running, and a
// later start shows the settings window of the running one, also when that
// one is still starting or held by the system, and never for a start that
// gave up waiting; a start while the running one quits takes its place, with
// the settings it wrote; SIGTERM, SIGINT and SIGHUP end a start normally at
// every stage.
//
// Runs on a private session bus (run-with-session-bus.sh) and X server
// (run-under-xvfb.sh); windows are found with xdotool.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include "QtTestMain.h"
#include "ScourletCore/platform/FileLock.h"
#include "e2e/DesktopTools.h"
#include "support/KernelLocks.h"
#include "support/TempDir.h"

namespace scourlet::app {

namespace {

namespace fs = std::filesystem;
using testing::settingsWindowShown;
using testing::waitUntil;

const QString kTracked =
    QStringLiteral("https://www.example.com/article?id=42&utm_source=newsletter");
const QString kClean = QStringLiteral("https://www.example.com/article?id=42");
constexpr int kLimitMs = 60000;  // a sanitizer build on a busy machine starts slowly
constexpr const char* kShownLine = "Scourlet is already running; it was asked to show itself.";

// Whether the process catches `signalNumber` (SigCgt in /proc).
bool catches(qint64 pid, int signalNumber) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signalNumber - 1)) & 1U) != 0;
        }
    }
    return false;
}

// Whether the process holds a lock on the file, as the kernel's table of
// locks shows.
bool holdsLock(qint64 pid, const fs::path& file) {
    const auto locks = testing::flockLocksOn(file);
    return std::any_of(locks.begin(), locks.end(), [pid](const testing::KernelLock& lock) {
        return !lock.waiting && lock.pid == pid;
    });
}

// Whether a start has connected to the instance's socket and waits there
// for an answer, as the kernel's list of local sockets shows: the listening
// socket and, queued behind it, the connection not yet taken, both under the
// socket's name.
bool startQueuedAt(const fs::path& socket) {
    const std::string named = " " + socket.native();  // the last field
    std::ifstream sockets("/proc/net/unix");
    int count = 0;
    for (std::string line; std::getline(sockets, line);) {
        count += line.ends_with(named) ? 1 : 0;
    }
    return count >= 2;
}

bool ended(QProcess& process) {
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, kLimitMs, 20);
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void twoStartsAtOnceLeaveOneThatShowsItsSettings();
    void aStartWaitsForAnInstanceHeldBeforeItAnswers();
    void aStartThatGaveUpHasNothingShownLater();
    void aStartDuringASlowQuitTakesOverWithTheSettingsWritten();
    void signalsEndEveryStageNormally();

private:
    QProcessEnvironment environment(const testing::ProgramHome& home) const;
    void start(QProcess& process, const testing::ProgramHome& home) const;
    // What the running instance answers a start that asks it to show itself.
    static QByteArray answerOf(const testing::ProgramHome& home);

    QString program_;
    QString busAddress_;
};

void SingleInstanceTest::initTestCase() {
    program_ = qEnvironmentVariable("SCOURLET_APP_PROGRAM");
    busAddress_ = qEnvironmentVariable("SCOURLET_TEST_SESSION_BUS");
    QVERIFY2(!program_.isEmpty(), "SCOURLET_APP_PROGRAM names the program under test");
    QVERIFY2(!busAddress_.isEmpty(), "run-with-session-bus.sh hands over the private bus");
}

QProcessEnvironment SingleInstanceTest::environment(const testing::ProgramHome& home) const {
    return home.environment(busAddress_);
}

void SingleInstanceTest::start(QProcess& process, const testing::ProgramHome& home) const {
    process.setProcessEnvironment(environment(home));
    process.start(program_, {});
}

QByteArray SingleInstanceTest::answerOf(const testing::ProgramHome& home) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(home.instanceFile(".socket")));
    if (!socket.waitForConnected(2000)) {
        return {};
    }
    socket.write("show\n");
    socket.waitForBytesWritten(2000);
    return socket.waitForReadyRead(5000) ? socket.readAll() : QByteArray();
}

void SingleInstanceTest::twoStartsAtOnceLeaveOneThatShowsItsSettings() {
    for (int trial = 1; trial <= 5; ++trial) {
        const QByteArray label = "trial " + QByteArray::number(trial);
        testing::ProgramHome home;
        QProcess starts[2];
        start(starts[0], home);
        start(starts[1], home);
        QVERIFY2(waitUntil(
                     [&] {
                         return starts[0].state() == QProcess::NotRunning ||
                                starts[1].state() == QProcess::NotRunning;
                     },
                     kLimitMs),
                 label);
        const int gone = starts[0].state() == QProcess::NotRunning ? 0 : 1;
        QProcess& stayed = starts[1 - gone];
        const QByteArray said = starts[gone].readAllStandardError();
        QVERIFY2(said.contains(kShownLine), label + ": " + said);
        QCOMPARE(starts[gone].exitCode(), 0);
        QVERIFY2(waitUntil(settingsWindowShown, kLimitMs), label + ": no settings window");
        QCOMPARE(stayed.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(stayed.processId()), SIGTERM);
        QVERIFY2(ended(stayed), label);
        QCOMPARE(stayed.exitStatus(), QProcess::NormalExit);
        QCOMPARE(stayed.exitCode(), 0);
        QVERIFY2(waitUntil([] { return !settingsWindowShown(); }, kLimitMs), label);
    }
}

void SingleInstanceTest::aStartWaitsForAnInstanceHeldBeforeItAnswers() {
    testing::ProgramHome home;
    QProcess first;
    start(first, home);
    // Held as soon as it has its lock: a slow start on a loaded machine.
    const fs::path lock = home.instanceFile(".lock");
    QVERIFY(waitUntil([&] { return holdsLock(first.processId(), lock); }, kLimitMs, 1));
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);

    QProcess second;
    start(second, home);
    QTest::qWait(1500);
    QCOMPARE(second.state(), QProcess::Running);  // waiting for an answer
    QVERIFY(!settingsWindowShown());

    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    QVERIFY(ended(second));
    const QByteArray said = second.readAllStandardError();
    QVERIFY2(said.contains(kShownLine), said);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(waitUntil(settingsWindowShown, kLimitMs), "the settings window was not shown");
    QCOMPARE(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    QVERIFY(ended(first));
    QCOMPARE(first.exitCode(), 0);
}

// The running one held longer than a start waits: the start says that it
// could not reach it, and nothing is shown for it when the running one goes
// on; a later start is answered as ever.
void SingleInstanceTest::aStartThatGaveUpHasNothingShownLater() {
    testing::ProgramHome home;
    QProcess first;
    QVERIFY(home.start(first, environment(home)));
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);

    QProcess second;
    start(second, home);
    QVERIFY(ended(second));
    const QByteArray said = second.readAllStandardError();
    QVERIFY2(said.contains("could not reach the running Scourlet"), said);
    QCOMPARE(second.exitCode(), 1);

    // Once it goes on, it takes the questions that waited for it, and shows
    // nothing for them: a window comes within a second or two when it does.
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    QVERIFY2(!waitUntil(settingsWindowShown, 5000),
             "the settings window was shown for the start that gave up");
    QProcess third;
    start(third, home);
    QVERIFY(ended(third));
    QCOMPARE(third.exitCode(), 0);
    QVERIFY2(waitUntil(settingsWindowShown, kLimitMs), "the settings window was not shown");

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    QVERIFY(ended(first));
    QCOMPARE(first.exitCode(), 0);
}

void SingleInstanceTest::aStartDuringASlowQuitTakesOverWithTheSettingsWritten() {
    testing::ProgramHome home;
    QProcess first;
    QVERIFY(home.start(first, environment(home)));
    // While the test holds the settings file's lock, the first can write its
    // settings only once the test lets go: its quit takes as long as the test
    // likes. The clean made meanwhile is a change it has not written.
    const fs::path settings = home.path() / "config" / "scourlet" / "com.morrowgate.scourlet.json";
    std::optional<FileLock> held;
    {
        auto taken = FileLock::acquire(settings.string() + ".lock");
        QVERIFY(taken);
        held.emplace(std::move(*taken));
    }
    testing::copyWithXclip(kTracked);
    QVERIFY(testing::clipboardBecomes(kClean, kLimitMs));  // once it has started

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    QVERIFY2(waitUntil([&] { return answerOf(home) == "quitting\n"; }, kLimitMs),
             "the first did not say that it is quitting");
    QProcess second;
    start(second, home);
    QTest::qWait(1500);
    QCOMPARE(first.state(), QProcess::Running);  // still writing its settings
    QCOMPARE(second.state(), QProcess::Running);  // waiting for it

    held.reset();  // lets the first write and end
    QVERIFY(ended(first));
    QCOMPARE(first.exitCode(), 0);
    // The second is the instance now, and found the change on disk.
    QVERIFY2(waitUntil([&] { return answerOf(home) == "ok\n"; }, kLimitMs),
             "the second start did not take over");
    QCOMPARE(second.state(), QProcess::Running);
    const QByteArray said = second.readAllStandardError();
    QVERIFY2(!said.contains("already running") && !said.contains("could not"), said);
    QVERIFY2(testing::readFile(settings).find("cleanedCount_") != std::string::npos,
             testing::readFile(settings).c_str());

    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    QVERIFY(ended(second));
    QCOMPARE(second.exitCode(), 0);
}

void SingleInstanceTest::signalsEndEveryStageNormally() {
    enum class Stage { catching, laterAtStart, lockTaken, running, waitingForAnother };
    const struct {
        const char* name;
        Stage stage;
        int signalNumber;
    } cases[] = {
        {"SIGTERM the moment it catches it", Stage::catching, SIGTERM},
        {"SIGTERM 0.1 s later", Stage::laterAtStart, SIGTERM},
        {"SIGINT 0.1 s later", Stage::laterAtStart, SIGINT},
        {"SIGHUP 0.1 s later", Stage::laterAtStart, SIGHUP},
        {"SIGTERM with its lock just taken", Stage::lockTaken, SIGTERM},
        {"SIGTERM once it runs", Stage::running, SIGTERM},
        {"SIGHUP once it runs (its terminal closed)", Stage::running, SIGHUP},
        {"SIGTERM while it waits for a held instance", Stage::waitingForAnother, SIGTERM},
    };
    for (const auto& c : cases) {
        testing::ProgramHome home;
        QProcess other;
        QProcess program;
        if (c.stage == Stage::waitingForAnother) {
            QVERIFY2(home.start(other, environment(home)), c.name);
            ::kill(static_cast<pid_t>(other.processId()), SIGSTOP);
        }
        QElapsedTimer started;
        started.start();
        if (c.stage == Stage::running) {
            QVERIFY2(home.start(program, environment(home)), c.name);
        } else {
            start(program, home);
        }
        QVERIFY2(program.waitForStarted(kLimitMs), c.name);
        const qint64 pid = program.processId();
        // Early on, a loaded machine may still be loading the program: the
        // signal goes once it is caught. A stage the program shows outside
        // (its lock) is where the signal goes, caught or not.
        switch (c.stage) {
            case Stage::catching:
                QVERIFY2(waitUntil([&] { return catches(pid, c.signalNumber); }, kLimitMs, 1),
                         c.name);
                break;
            case Stage::laterAtStart:
                QVERIFY2(waitUntil([&] { return catches(pid, c.signalNumber); }, kLimitMs, 1),
                         c.name);
                QTest::qWait(static_cast<int>(std::max<qint64>(0, 100 - started.elapsed())));
                break;
            case Stage::lockTaken:
                QVERIFY2(waitUntil([&] { return holdsLock(pid, home.instanceFile(".lock")); },
                                   kLimitMs, 1),
                         c.name);
                break;
            case Stage::waitingForAnother:
                // It asked the held instance, and waits for its answer.
                QVERIFY2(waitUntil([&] { return startQueuedAt(home.instanceFile(".socket")); },
                                   kLimitMs, 1),
                         c.name);
                break;
            case Stage::running:
                break;
        }
        ::kill(static_cast<pid_t>(pid), c.signalNumber);
        QVERIFY2(ended(program), c.name);
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 qPrintable(QStringLiteral("%1: exit code %2, %3")
                                .arg(QLatin1String(c.name))
                                .arg(program.exitCode())
                                .arg(QString::fromUtf8(program.readAllStandardError()))));
        if (c.stage == Stage::waitingForAnother) {
            ::kill(static_cast<pid_t>(other.processId()), SIGCONT);
            ::kill(static_cast<pid_t>(other.processId()), SIGTERM);
            QVERIFY2(ended(other), c.name);
        }
    }
}

SCOURLET_QT_TEST(SingleInstanceTest);

}  // namespace scourlet::app

#include "SingleInstanceTest.moc"
