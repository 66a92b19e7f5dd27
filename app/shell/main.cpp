// The tray application's entry: one instance per session, the core built once
// over the desktop's clipboard, timers and notifications, and a tray icon with
// its menu. Closing windows never ends the program; Quit, SIGTERM and SIGINT
// do, after both settings stores are written (SettingsWriteAtQuit.h tells
// the user when that fails); the signals do so from the first moment
// (TerminationSignals.h). "--help", "--version" and a mistyped option are
// answered first, without a display (CommandLineOptions.h).
//
// Without a display it can open, it says why in one line and exits with
// status 1. "scourlet-app --check-display" makes only that check (status 0
// when the display opens), so that a launcher can choose what to start. Both
// judge the display Qt will open, Qt's "-platform" and "-display" included
// (PlatformChoice.h).
//
// A later start asks the running instance to show its settings and ends with
// status 0 once it answered that it will, or says that it could not reach it
// and ends with status 1; one that meets an instance that is quitting waits
// for it to end and takes its place (SingleInstanceGuard.h).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QDBusConnection>

#include "ScourletCore/platform/DefaultsSuites.h"
#include "ScourletCore/platform/FileUserDefaults.h"
#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "ScourletCore/platform/ThreadExecutor.h"
#include "app/menu/TrayMenu.h"
#include "app/platform/DisplayProbe.h"
#include "app/platform/FreedesktopNotificationPoster.h"
#include "app/platform/LinkLaunchWarnings.h"
#include "app/platform/QtMainQueue.h"
#include "app/platform/QtPasteboard.h"
#include "app/platform/QtTimerScheduler.h"
#include "app/platform/TrayEventSource.h"
#include "app/shell/AppState.h"
#include "app/shell/ApplicationWindows.h"
#include "app/shell/CommandLineOptions.h"
#include "app/shell/InPlaceRestart.h"
#include "app/shell/NoTrayNotice.h"
#include "app/shell/PlatformChoice.h"
#include "app/shell/SettingsWriteAtQuit.h"
#include "app/shell/SingleInstanceGuard.h"
#include "app/shell/TerminationSignals.h"
#include "app/shell/TrayIcon.h"
#include "app/shell/TrayKeeper.h"
#include "app/shell/WindowIds.h"
#include "app/shell/WindowManager.h"

using namespace scourlet;
using namespace scourlet::app;

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Whether the display can be opened; when not, says why in one line. Qt
// itself would end the program with SIGABRT.
bool displayOpens(const PlatformChoice& platform, const CommandLineOptions& options) {
    if (platform.platforms.empty()) {
        std::fprintf(stderr,
                     "Scourlet needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is "
                     "set. The command-line tool scourlet cleans links without one.\n");
        return false;
    }
    if (const auto problem = DisplayProbe::problem(platform.platforms, options.display())) {
        std::fprintf(stderr,
                     "Scourlet cannot start: %s. The command-line tool scourlet cleans links "
                     "without a display.\n",
                     problem->c_str());
        return false;
    }
    return true;
}

// What a start that did not become the instance says, and its exit status.
int reportOtherInstance(SingleInstanceGuard::Outcome outcome) {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(
        InstanceStart::Limits{}.patience);
    switch (outcome) {
        case SingleInstanceGuard::Outcome::shown:
            std::fprintf(stderr, "Scourlet is already running; it was asked to show itself.\n");
            return 0;
        case SingleInstanceGuard::Outcome::unreachable:
            std::fprintf(stderr,
                         "Scourlet could not reach the running Scourlet: it did not answer "
                         "within %lld seconds.\n",
                         static_cast<long long>(waited.count()));
            return 1;
        case SingleInstanceGuard::Outcome::stillQuitting:
            std::fprintf(stderr,
                         "Scourlet could not start: the running Scourlet is quitting and did not "
                         "end within %lld seconds.\n",
                         static_cast<long long>(waited.count()));
            return 1;
        case SingleInstanceGuard::Outcome::interrupted:  // SIGTERM or SIGINT while it waited
        case SingleInstanceGuard::Outcome::instance:
        case SingleInstanceGuard::Outcome::unguarded:
            break;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments as given, before Qt takes its own out of them, and what a
    // start in place carried over (InPlaceRestart.h).
    InPlaceRestart restart(argc, argv);
    const CommandLineOptions options = CommandLineOptions::parse(argc, argv);
    if (const auto status = options.answer(std::cout, std::cerr)) {
        return *status;
    }
    TerminationSignals::install();
    const bool checkOnly = options.action() == CommandLineOptions::Action::checkDisplay;
    const PlatformChoice platform =
        choosePlatform({options.platform(), options.display(), environmentValue("QT_QPA_PLATFORM"),
                        environmentValue("DISPLAY"), environmentValue("WAYLAND_DISPLAY")});
    if (!displayOpens(platform, options)) {
        return 1;
    }
    if (checkOnly || TerminationSignals::arrived()) {
        return 0;
    }
    if (platform.setQtPlatform) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform.platforms));
    }
    if (platform.waylandOnly) {
        std::fprintf(stderr,
                     "Warning: no X display (XWayland) found; under Wayland Scourlet sees copied "
                     "links only while one of its windows has focus.\n");
    }
    QApplication application(argc, argv);
    // The application opens links through openLink(); should Qt itself be
    // asked to open one, its warnings leave the link out too.
    keepLinksOutOfLaunchWarnings();
    QApplication::setApplicationName(QStringLiteral("Scourlet"));
    QApplication::setApplicationVersion(QStringLiteral(SCOURLET_APP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.morrowgate.scourlet"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Later starts are answered as soon as the lock is taken. Their requests
    // to show wait in the event loop's queue, which runs once the windows
    // exist; `showSelf` and `showWanted` are the main thread's.
    QObject showRequests;
    std::function<void()> showSelf;
    bool showWanted = false;
    // Made before, and so gone after, everything that writes settings: the
    // lock goes with it.
    SingleInstanceGuard instance(SingleInstanceGuard::defaultFolder());
    const auto outcome = instance.adopt(restart.carriedLock())
                             ? SingleInstanceGuard::Outcome::instance
                             : instance.acquire({}, &TerminationSignals::arrived);
    if (outcome != SingleInstanceGuard::Outcome::instance &&
        outcome != SingleInstanceGuard::Outcome::unguarded) {
        return reportOtherInstance(outcome);
    }
    instance.listen(
        [&showRequests, &showSelf, &showWanted] {
            if (TerminationSignals::arrived()) {
                return false;  // quitting, though the event loop has not turned yet
            }
            QMetaObject::invokeMethod(
                &showRequests,
                [&showSelf, &showWanted] {
                    if (showSelf) {
                        showSelf();
                    } else {
                        showWanted = true;
                    }
                },
                Qt::QueuedConnection);
            return true;
        },
        [&showRequests] {
            QMetaObject::invokeMethod(
                &showRequests,
                [] {
                    std::fprintf(stderr,
                                 "Scourlet quits: its lock in the runtime folder was removed, "
                                 "and another Scourlet started since runs in its place.\n");
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        });
    // The application starts again in place, when it is to, once everything
    // below is gone and written, with the lock still held.
    struct StartAgainLast {
        InPlaceRestart& restart;
        ~StartAgainLast() { restart.execIfRequested(); }
    } startAgainLast{restart};
    // What the application's parts write as they go away is on disk before
    // the lock is released, for the next instance to read.
    struct SettingsWrittenLast {
        ~SettingsWrittenLast() {
            for (const std::string_view suite : {kApplicationSuiteName, kAppGroupSuiteName}) {
                if (const auto store = FileUserDefaults::suite(suite)) {
                    (void)store->synchronize();
                }
            }
        }
    } settingsWrittenLast;

    auto fileDefaults = FileUserDefaults::suite(kApplicationSuiteName);
    auto appGroupDefaults = FileUserDefaults::suite(kAppGroupSuiteName);
    std::shared_ptr<UserDefaults> standardDefaults = fileDefaults;
    if (!standardDefaults) {
        std::fprintf(stderr,
                     "Warning: no settings folder (HOME and XDG_CONFIG_HOME are unusable); "
                     "settings last until Scourlet quits.\n");
        standardDefaults = std::make_shared<InMemoryUserDefaults>();
    }

    auto mainQueue = std::make_shared<QtMainQueue>();
    auto poster = std::make_shared<FreedesktopNotificationPoster>();
    auto timers = std::make_shared<QtTimerScheduler>();
    auto monotonicClock = std::make_shared<SteadyMonotonicClock>();
    AppState::Services services;
    services.standardDefaults = standardDefaults;
    services.appGroupDefaults = appGroupDefaults;
    services.pasteboard = std::make_shared<QtPasteboard>(QGuiApplication::clipboard());
    services.timers = timers;
    services.mainQueue = mainQueue;
    services.executor = std::make_shared<ThreadExecutor>();
    services.poster = poster;
    services.clock = std::make_shared<SystemClock>();
    services.monotonicClock = monotonicClock;
    restart.restoreClipboard(*QGuiApplication::clipboard());
    AppState state(std::move(services));

    WindowManager windows(standardDefaults);
    registerApplicationWindows(windows, state);
    restart.restore(state, windows);
    TrayMenu menu(state, windows);
    TrayIcon tray(state, menu);
    poster->setFallback(
        [&tray](const NotificationPoster::Notification& notification) {
            return tray.showMessage(QString::fromStdString(notification.title),
                                    QString::fromStdString(notification.body));
        },
        [&tray] { return tray.canShowMessages(); });
    // The icon goes up once a tray is there to take it, whenever that is; a
    // tray that restarts under the application gets it back.
    TrayEventSource traySource(QDBusConnection::sessionBus());
    NoTrayNotice noTrayNotice(*poster, stderr);
    TrayKeeper trayKeeper(tray, noTrayNotice, traySource, *timers, *monotonicClock);
    trayKeeper.start(TrayEventSource::watchable(), restart.restarts(), [&restart] {
        restart.request();
        QCoreApplication::quit();
    });

    showSelf = [&] {
        if (windows.showWindow(kSettingsWindowId)) {
            return;
        }
        if (!tray.showMessage(QStringLiteral("Scourlet is running"),
                              QStringLiteral("Scourlet is already cleaning copied links."))) {
            std::fprintf(stderr, "Scourlet: another start asked to show Scourlet.\n");
        }
    };
    if (std::exchange(showWanted, false)) {
        showSelf();
    }
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &state,
                     [&state](Qt::ApplicationState applicationState) {
                         if (applicationState == Qt::ApplicationActive) {
                             state.applicationBecameActive();
                         }
                     });

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &application,
                     &QCoreApplication::quit);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&] {
        // A start from now on is told so, and waits for the lock; when the
        // application starts again in place, it asks on until that answers.
        if (restart.requested()) {
            restart.keep(state, windows, *QGuiApplication::clipboard(), instance.suspendForExec());
        } else {
            instance.stopAnswering();
        }
        state.stopMonitoring();
        mainQueue->close();
        writeSettingsAtQuit({fileDefaults, appGroupDefaults}, *poster, stderr);
        trayKeeper.quit();
    });
    return QApplication::exec();
}
