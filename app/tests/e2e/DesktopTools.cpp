/*
 * Helpers that let the end-to-end tests act from outside the program: each X tool runs as a child
 * process through runTool, whose printed text is parsed here, while waitUntil keeps Qt's event
 * loop turning between polls. ProgramHome builds a temporary home with config, data, runtime and
 * tmp folders, points the XDG variables at them and starts the program under test over it, so its
 * lock, socket and settings land only there.
 */
#include "e2e/DesktopTools.h"

#include <filesystem>
#include <memory>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include "ScourletCore/platform/FileUserDefaults.h"
#include "ScourletCore/updateawareness/UpdateAwareness.h"
#include "app/process/InstancePlace.h"

namespace scourlet::testing {

namespace fs = std::filesystem;

// Checks `done` before the first wait, so a condition that already holds returns true without
// waiting; the limit is only tested after a failed check, so the last try can come up to one step
// past `limitMs`.
bool waitUntil(const std::function<bool()>& done, int limitMs, int stepMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs) {
            return false;
        }
        // qWait runs events, unlike a sleep, so queued signals and clipboard requests to this
        // process are served while polling.
        QTest::qWait(stepMs);
    }
    return true;
}

QString runTool(const QString& program, const QStringList& arguments, int limitMs) {
    QProcess tool;
    // Only standard output is handed back, so error chatter cannot mix into the parsed text.
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(program, arguments);
    if (!tool.waitForStarted(limitMs)) {
        return {};
    }
    // The event loop keeps running meanwhile: this process may be the one a
    // tool waits for (the clipboard's owner, a window to answer).
    if (!waitUntil([&] { return tool.state() == QProcess::NotRunning; }, limitMs, 10)) {
        // A tool still running at the limit is killed and reaped for up to a second, so no stray
        // child outlives the call.
        tool.kill();
        tool.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

void copyWithXclip(const QString& text, const QString& display) {
    QProcess xclip;
    // An empty `display` leaves the inherited environment, so xclip uses this process's DISPLAY.
    if (!display.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        xclip.setProcessEnvironment(environment);
    }
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    // On failure QVERIFY records it and returns from this function, skipping the write.
    QVERIFY(xclip.waitForStarted(2000));
    xclip.write(text.toUtf8());
    xclip.closeWriteChannel();
    // xclip stays in the background as the clipboard's owner; the first
    // process ends once it has forked.
    QTRY_VERIFY_WITH_TIMEOUT(xclip.state() == QProcess::NotRunning, 3000);
}

QString readWithXclip(const QString& display) {
    const QStringList reading{QStringLiteral("xclip"), QStringLiteral("-selection"),
                              QStringLiteral("clipboard"), QStringLiteral("-o")};
    if (display.isEmpty()) {
        return runTool(reading.first(), reading.mid(1), 3000);
    }
    // runTool takes no environment, so env sets DISPLAY for the one run: ":99" gives "env
    // DISPLAY=:99 xclip -selection clipboard -o".
    return runTool(QStringLiteral("env"),
                   QStringList{QStringLiteral("DISPLAY=") + display} + reading, 3000);
}

bool clipboardBecomes(const QString& expected, int limitMs, qint64* tookMs) {
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms on this process's display; `tookMs` is written only on success.
    const bool arrived = waitUntil([&] { return readWithXclip() == expected; }, limitMs);
    if (arrived && tookMs != nullptr) {
        *tookMs = waited.elapsed();
    }
    return arrived;
}

QList<XWindow> visibleWindows(const QString& instance) {
    QList<XWindow> windows;
    // The instance is escaped and anchored, so "a.b" matches that class name exactly, not "axb" or
    // "a.bc".
    const QString ids = runTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
         QStringLiteral("^%1$").arg(QRegularExpression::escape(instance))});
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        const QString shell =
            runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        QRect geometry;
        for (const QString& line : shell.split(u'\n', Qt::SkipEmptyParts)) {
            // Text after the first '=': "WIDTH=640" gives "640"; keys other than the four below
            // are ignored.
            const QString value = line.section(u'=', 1);
            if (line.startsWith(QLatin1String("X="))) {
                geometry.moveLeft(value.toInt());
            } else if (line.startsWith(QLatin1String("Y="))) {
                geometry.moveTop(value.toInt());
            } else if (line.startsWith(QLatin1String("WIDTH="))) {
                geometry.setWidth(value.toInt());
            } else if (line.startsWith(QLatin1String("HEIGHT="))) {
                geometry.setHeight(value.toInt());
            }
        }
        // A window whose geometry could not be read keeps a zero size, is invalid and is left out.
        if (geometry.isValid()) {
            windows.append({id, geometry});
        }
    }
    return windows;
}

bool isViewable(const QString& windowId) {
    return runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId})
        .contains(QLatin1String("Map State: IsViewable"));
}

bool settingsWindowShown() {
    return !runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("^Scourlet Preferences$")})
                .trimmed()
                .isEmpty();
}

// Creating the folders before any run lets the program and instanceFile rely on them.
ProgramHome::ProgramHome() {
    for (const char* sub : {"config", "data", "runtime", "tmp"}) {
        fs::create_directories(dir_ / sub);
    }
    // Replaces the mode with owner-only access (0700), which the XDG base directory rules ask of a
    // runtime folder.
    fs::permissions(dir_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The program must not reach out to the maker's host from a test.
    auto settings = std::make_shared<FileUserDefaults>(dir_ / "config" / "scourlet" /
                                                       "com.morrowgate.scourlet.json");
    // The setting goes into the file the program reads from config/scourlet before it ever starts;
    // synchronize writes it out, its result ignored.
    UpdateAwareness(settings, std::make_shared<SystemClock>()).setAutomaticChecks(false);
    (void)settings->synchronize();
}

QProcessEnvironment ProgramHome::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and each XDG folder point into this home, so nothing of the tester's own settings, data
    // or lock is read or changed.
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(path().string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString((dir_ / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((dir_ / "data").string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       QString::fromStdString((dir_ / "runtime").string()));
    // Where the program keeps its lock when the runtime folder cannot be used.
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString((dir_ / "tmp").string()));
    return environment;
}

// Adds the bus address and turns off the accessibility bridge on top of the plain home
// environment.
QProcessEnvironment ProgramHome::environment(const QString& busAddress) const {
    QProcessEnvironment onBus = environment();
    onBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    onBus.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return onBus;
}

bool ProgramHome::start(QProcess& process, const QProcessEnvironment& environment,
                        const QStringList& arguments) const {
    // Without the variable nothing is started and the call fails at once.
    const QString program = qEnvironmentVariable("SCOURLET_APP_PROGRAM");
    if (program.isEmpty()) {
        qWarning("SCOURLET_APP_PROGRAM names the program under test");
        return false;
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        return false;
    }
    // It holds the lock once it listens for later starts, on a socket named
    // by the display it opened (which "-display" may name).
    const auto listens = [this] {
        std::error_code error;
        // The error_code form yields no entries while the scourlet folder does not yet exist,
        // instead of throwing.
        for (const auto& entry : fs::directory_iterator(dir_ / "runtime" / "scourlet", error)) {
            if (entry.is_socket(error)) {
                return true;
            }
        }
        return false;
    };
    // Also stops polling when the program exits early; the final state check then turns that into
    // false, as does a 60 s timeout.
    return waitUntil([&] { return listens() || process.state() != QProcess::Running; }, 60000,
                     100) &&
           process.state() == QProcess::Running;
}

fs::path ProgramHome::instanceFile(const QProcessEnvironment& environment,
                                   const std::string& extension) const {
    // Built from "xcb" and the DISPLAY of the given environment, so a second display gives a
    // different lock and socket.
    const std::string name = app::InstancePlace::name(
        "xcb", environment.value(QStringLiteral("DISPLAY")).toStdString(), "");
    return dir_ / "runtime" / "scourlet" / (name + extension);
}

}  // namespace scourlet::testing
