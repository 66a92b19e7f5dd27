// TrayKeeper: the tray icon over the application's whole life. It carries
// out TrayPolicy's decisions and nothing else: what TrayEventSource sees goes
// in with the time of the application's monotonic clock; Qt's icon is made,
// the watcher asked and the no-tray notice posted and withdrawn as the policy
// says; one timer of the application's scheduler wakes the policy when it
// asked to be woken, and none runs while it did not. When the policy says to
// start the application again, the function given to start() does it.
//
//   TrayKeeper keeper(tray, notice, source, *timers, *monotonicClock);
//   keeper.start(TrayEventSource::watchable(), TrayPolicy::Restarts::available, [] { ... });
//   QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { keeper.quit(); });
//
// Main thread only.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "ScourletCore/platform/MonotonicClock.h"
#include "ScourletCore/platform/TimerScheduler.h"
#include "app/tray/TrayPolicy.h"

namespace scourlet::app {

class NoTrayNotice;
class TrayEventSource;
class TrayIcon;

class TrayKeeper {
public:
    // How long a notice still standing at quit may hold the quit for the
    // notification service.
    static constexpr std::chrono::milliseconds kWithdrawalAtQuit{1000};

    TrayKeeper(TrayIcon& icon, NoTrayNotice& notice, TrayEventSource& source,
               TimerScheduler& timers, const MonotonicClock& clock);
    TrayKeeper(const TrayKeeper&) = delete;
    TrayKeeper& operator=(const TrayKeeper&) = delete;

    // Begins watching what `watched` names; the icon comes once a tray is
    // there to take it (at once where nothing is watched). `startAgain` ends
    // this process to start the application again in place; called at most
    // once, and only where `restarts` says that it can.
    void start(TrayPolicy::Watched watched, TrayPolicy::Restarts restarts,
               std::function<void()> startAgain);
    // The application is quitting: a notice still standing is withdrawn, and
    // nothing more is done.
    void quit();

private:
    void handle(const TrayEvent& event);
    void carryOut(const TrayAction& action);
    // Sets the one timer to the policy's next wake-up, or none.
    void wakeWhenDue();

    TrayIcon& icon_;
    NoTrayNotice& notice_;
    TrayEventSource& source_;
    TimerScheduler& timers_;
    const MonotonicClock& clock_;
    TrayPolicy policy_{{}};
    std::function<void()> startAgain_;
    // Events that came while one was being handled, taken in turn.
    std::deque<TrayEvent> events_;
    bool handling_ = false;
    Connection wake_;
    std::optional<TrayPolicy::Time> wakeAt_;
};

}  // namespace scourlet::app
