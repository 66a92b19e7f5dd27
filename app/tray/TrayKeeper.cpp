/*
 * Feeds TrayPolicy one event at a time and carries out each returned action in order. handle()
 * queues every event and drains the queue in a single loop that does not run twice at once. Events
 * raised while actions run are handled after the current action list, in arrival order. These
 * include the source's callbacks and the iconMade that follows makeIcon. After each drain,
 * wakeWhenDue() matches the one timer to policy_.nextWake().
 */
#include "app/tray/TrayKeeper.h"

#include <algorithm>
#include <utility>

#include "app/platform/TrayEventSource.h"
#include "app/tray/NoTrayNotice.h"
#include "app/tray/TrayIcon.h"

namespace scourlet::app {

TrayKeeper::TrayKeeper(TrayIcon& icon, NoTrayNotice& notice, TrayEventSource& source,
                       TimerScheduler& timers, const MonotonicClock& clock)
    : icon_(icon), notice_(notice), source_(source), timers_(timers), clock_(clock) {}

void TrayKeeper::start(TrayPolicy::Watched watched, TrayPolicy::Restarts restarts,
                       std::function<void()> startAgain) {
    startAgain_ = std::move(startAgain);
    // With no startAgain function the policy is told that restarts are unavailable, so it never
    // returns a startAgain action that could not be carried out.
    policy_ = TrayPolicy(watched, startAgain_ ? restarts : TrayPolicy::Restarts::unavailable);
    // started goes in before the source starts, so the policy has its start time before any
    // watcher or tray event arrives.
    handle({TrayEvent::Kind::started});
    source_.start(watched, [this](const TrayEvent& event) { handle(event); });
}

void TrayKeeper::quit() {
    handle({TrayEvent::Kind::quit});
}

void TrayKeeper::handle(const TrayEvent& event) {
    events_.push_back(event);
    if (handling_) {
        return;  // the loop below, further up the stack, takes it in turn
    }
    handling_ = true;
    while (!events_.empty()) {
        // Copied before pop_front, since a reference to the front would dangle.
        const TrayEvent next = events_.front();
        events_.pop_front();
        // The clock is read as each event is handled, not when it was queued.
        for (const TrayAction& action : policy_.handle(next, clock_.now())) {
            carryOut(action);
        }
    }
    handling_ = false;
    wakeWhenDue();
}

void TrayKeeper::carryOut(const TrayAction& action) {
    switch (action.kind) {
        case TrayAction::Kind::askHost:
            source_.askHost(action.ask);
            break;
        case TrayAction::Kind::checkItems:
            source_.checkItems(action.ask);
            break;
        case TrayAction::Kind::registerItems:
            source_.registerItems();
            break;
        case TrayAction::Kind::makeIcon:
            icon_.show();
            // Queued rather than handled at once, so the rest of this action list runs first. Only
            // the protocol field matters for iconMade.
            events_.push_back({TrayEvent::Kind::iconMade, 0, TrayEvent::Answer::failed,
                               TrayEventSource::madeIconProtocol()});
            break;
        case TrayAction::Kind::startAgain:
            if (startAgain_) {
                startAgain_();
            }
            break;
        case TrayAction::Kind::postNotice:
            notice_.post();
            break;
        case TrayAction::Kind::withdrawNotice:
            notice_.withdraw();
            break;
        case TrayAction::Kind::withdrawNoticeAtQuit:
            notice_.withdrawAtQuit(kWithdrawalAtQuit);
            break;
    }
}

void TrayKeeper::wakeWhenDue() {
    const std::optional<TrayPolicy::Time> next = policy_.nextWake();
    // Nothing changes when the wake time is the same and either a timer is still connected for it
    // or no wake is wanted.
    if (next == wakeAt_ && (wake_.connected() || !next)) {
        return;
    }
    // Dropping the old connection keeps at most one timer alive.
    wake_.reset();
    wakeAt_ = next;
    if (!next) {
        return;
    }
    // A timer that fires early finds nothing due, and is set again for what
    // is left.
    const auto in = std::max(std::chrono::ceil<std::chrono::milliseconds>(*next - clock_.now()),
                             std::chrono::milliseconds(1));
    wake_ = timers_.scheduleRepeating(in, [this] {
        // The repeating timer is dropped on its first firing. Clearing wakeAt_ makes the
        // wakeWhenDue() at the end of handle() set a fresh timer even for the same time.
        wake_.reset();
        wakeAt_.reset();
        handle({TrayEvent::Kind::timePassed});
    });
}

}  // namespace scourlet::app
