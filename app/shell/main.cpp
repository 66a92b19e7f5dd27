// The tray application's entry: one instance per display, the core built once
// over the desktop's clipboard, timers and notifications, and a tray icon with
// its menu. Closing windows never ends the program; Quit, SIGTERM, SIGINT and
// SIGHUP, the display going away (a logout), another Scourlet taking its place
// and a start in place do, each through ApplicationEnding: both settings
// stores written within the quit's deadline, what could not be written told,
// the lock and socket released or carried, and one status. A signal before
// the event loop runs, a second signal, or one once the quit's deadline has
// passed ends the process at once (TerminationSignals.h). "--help",
// "--version" and a mistyped option are answered first, without a display
// (CommandLineOptions.h).
//
// Without a platform and display it can open, it says why in one line and
// exits with status 1. "scourlet-app --check-display" makes only that check
// (status 0 when the display opens), so that a launcher can choose what to
// start. Both judge the platform and the display Qt will open, Qt's
// "-platform" and "-display" included (PlatformChoice.h), and a display that
// does not answer within seconds as one that cannot be opened
// (DisplayProbe.h).
//
// A later start on the same display asks the running instance to show its
// settings and ends with status 0 once it answered that it will, or says that
// it could not reach it and ends with status 1; one that meets an instance
// that is quitting waits for it to end and takes its place
// (SingleInstanceGuard.h, InstancePlace.h).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

#include "ScourletCore/platform/DefaultsSuites.h"
#include "ScourletCore/platform/FileUserDefaults.h"
#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "ScourletCore/platform/PrintableText.h"
#include "ScourletCore/platform/ThreadExecutor.h"
#include "app/menu/TrayMenu.h"
#include "app/platform/DisplayProbe.h"
#include "app/platform/FreedesktopNotificationPoster.h"
#include "app/platform/QtMainQueue.h"
#include "app/platform/QtMessageFilter.h"
#include "app/platform/QtPasteboard.h"
#include "app/platform/QtTimerScheduler.h"
#include "app/platform/TrayEventSource.h"
#include "app/process/ApplicationEnding.h"
#include "app/process/InPlaceRestart.h"
#include "app/process/InstancePlace.h"
#include "app/process/SingleInstanceGuard.h"
#include "app/process/TerminationSignals.h"
#include "app/shell/AppState.h"
#include "app/shell/ApplicationWindows.h"
#include "app/shell/CommandLineOptions.h"
#include "app/shell/PlatformChoice.h"
#include "app/shell/WindowIds.h"
#include "app/shell/WindowManager.h"
#include "app/tray/NoTrayNotice.h"
#include "app/tray/TrayIcon.h"
#include "app/tray/TrayKeeper.h"

using namespace scourlet;
using namespace scourlet::app;

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// What Qt will open; when it can open nothing, says why in one line. Qt
// itself would end the program with SIGABRT, or wait on a display for ever.
std::optional<DisplayProbe::Found> openableDisplay(const PlatformChoice& platform,
                                                   const CommandLineOptions& options) {
    if (platform.source == PlatformChoice::Source::none) {
        std::fprintf(stderr,
                     "Scourlet needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is "
                     "set. The command-line tool scourlet cleans links without one.\n");
        return std::nullopt;
    }
    auto found = DisplayProbe::probe({platform, options.display(), options.platformPluginPath()});
    if (!found) {
        std::fprintf(stderr,
                     "Scourlet cannot start: %s. The command-line tool scourlet cleans links "
                     "without a display.\n",
                     found.error().c_str());
        return std::nullopt;
    }
    return std::move(*found);
}

// What a start that did not become the instance says, and its exit status.
int reportOtherInstance(SingleInstanceGuard::Outcome outcome) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::seconds>(InstanceStart::Limits{}.patience);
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
        case SingleInstanceGuard::Outcome::interrupted:  // not asked for: a signal ends the start
        case SingleInstanceGuard::Outcome::instance:
        case SingleInstanceGuard::Outcome::unguarded:
            break;
    }
    return 0;
}

// The folders for the instance's lock, from the environment.
std::vector<InstancePlace::Folder> instanceFolders() {
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        temporary.clear();
    }
    return InstancePlace::folders(environmentValue("XDG_RUNTIME_DIR"), temporary, ::getuid());
}

// The application, from its start to the end of its quit: nothing when it
// ran (`ending` knows why it quit), or the status of what it answered when it
// never did (an option, no display it can open, another instance reached).
std::optional<int> runApplication(int argc, char** argv, InPlaceRestart& restart,
                                  ApplicationEnding& ending) {
    const CommandLineOptions options = CommandLineOptions::parse(argc, argv);
    if (const auto status = options.answer(std::cout, std::cerr)) {
        return *status;
    }
    const bool checkOnly = options.action() == CommandLineOptions::Action::checkDisplay;
    // The check has nothing to lose: stopped by a signal, it ends as the
    // signal ends a program, so that a launcher that asked sees that it did
    // not answer.
    if (!checkOnly) {
        TerminationSignals::install();
    }
    const PlatformChoice platform =
        choosePlatform({options.platform(), options.display(), environmentValue("QT_QPA_PLATFORM"),
                        environmentValue("DISPLAY"), environmentValue("WAYLAND_DISPLAY")});
    auto display = openableDisplay(platform, options);
    if (!display) {
        return 1;
    }
    if (checkOnly) {
        return 0;
    }
    if (platform.source == PlatformChoice::Source::program) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform.platforms));
    }
    if (platform.waylandOnly) {
        std::fprintf(stderr,
                     "Warning: no X display (XWayland) found; under Wayland Scourlet sees copied "
                     "links only while one of its windows has focus.\n");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scourlet"));
    QApplication::setApplicationVersion(QStringLiteral(SCOURLET_APP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.morrowgate.scourlet"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's connection to the display is open: the check's may go now, and
    // not before (a bare X server resets when its last client leaves).
    display->connection.reset();
    ending.setDisplay(display->display);

    // Later starts are answered as soon as the lock is taken. Their requests
    // to show wait in the event loop's queue, which runs once the windows
    // exist; `showSelf` and `showWanted` are the main thread's.
    QObject showRequests;
    std::function<void()> showSelf;
    bool showWanted = false;
    // Made before everything that writes settings, and released by the
    // ending once they are written. A start in place holds the lock already;
    // any other start takes it or meets the instance that holds it. A signal
    // ends the process while it waits.
    SingleInstanceGuard& instance = ending.instance().emplace(
        instanceFolders(), InstancePlace::name(display->platform, display->display,
                                               environmentValue("XDG_RUNTIME_DIR")));
    const auto outcome = instance.adopt(restart.carriedLock())
                             ? SingleInstanceGuard::Outcome::instance
                             : instance.acquire({}, {});
    if (const auto notice = InstancePlace::notice(instance.passedOver(), instance.folder())) {
        std::fprintf(stderr, "%s\n", notice->c_str());
    }
    if (outcome != SingleInstanceGuard::Outcome::instance &&
        outcome != SingleInstanceGuard::Outcome::unguarded) {
        return reportOtherInstance(outcome);
    }
    if (outcome == SingleInstanceGuard::Outcome::instance) {
        const auto listening = instance.listen(
            [] {
                return !TerminationSignals::arrived();  // quitting, though the loop has not seen it
            },
            [&showRequests, &showSelf, &showWanted] {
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
            },
            [&showRequests, &ending] {
                QMetaObject::invokeMethod(
                    &showRequests,
                    [&ending] {
                        ending.ask(EndingPlan::Cause::replaced);
                        QCoreApplication::quit();
                    },
                    Qt::QueuedConnection);
            });
        if (!listening) {
            std::fprintf(stderr,
                         "Warning: Scourlet cannot answer later starts (%s): each will wait for "
                         "it, then say that it could not reach it.\n",
                         printable(listening.error().message).c_str());
        }
    }

    auto fileDefaults = FileUserDefaults::suite(kApplicationSuiteName);
    auto appGroupDefaults = FileUserDefaults::suite(kAppGroupSuiteName);
    ending.setStores({fileDefaults, appGroupDefaults});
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
    trayKeeper.start(TrayEventSource::watchable(), restart.restarts(),
                     [&restart, &windows, &ending] {
                         // Held while a dialog is open (InPlaceRestart::request()).
                         restart.request(windows, [&ending] {
                             ending.ask(EndingPlan::Cause::startAgain);
                             QCoreApplication::quit();
                         });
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

    // Every way the application quits ends in the ending: what asks for the
    // quit says why first (Quit from the menu does not: it is the cause
    // when none was given).
    ending.running({
        .keepForStartAgain =
            [&restart, &state](int lock) {
                restart.keep(state, *QGuiApplication::clipboard(), lock);
            },
        .stopWatching =
            [&state, &mainQueue] {
                state.stopMonitoring();
                mainQueue->close();
            },
        .withdrawTray = [&trayKeeper] { trayKeeper.quit(); },
        .poster = poster.get(),
    });
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &application, [&ending] {
        ending.ask(EndingPlan::Cause::signal);
        QCoreApplication::quit();
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&ending] { ending.quitting(); });
    // From the event loop's first turn, a signal asks it to quit.
    QTimer::singleShot(0, &application,
                       [] { TerminationSignals::enter(SignalReaction::Stage::running); });
    QApplication::exec();
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt may speak before the application exists.
    filterQtMessages();
    // The arguments as given, before Qt takes its own out of them, and what a
    // start in place carried over (InPlaceRestart.h).
    InPlaceRestart restart(argc, argv);
    ApplicationEnding ending(restart, stderr);
    return ending.finish(runApplication(argc, argv, restart, ending));
}
