/*
 * Runs TrayPolicy as a state machine fed by handle(): each event updates the flags for watcher,
 * host, XEmbed tray and icon, then decide() turns that state into actions, and nextWake() gives
 * the next moment decide() would act on time alone. The two Question records schedule asks to the
 * watcher: want() opens one, decide() sends it when due with a fresh nonzero id, and take()
 * matches the answer by that id and either closes the question or schedules a retry. Resetting a
 * Question drops its in-flight id, so a late answer finds no match.
 */
#include "app/shell/TrayPolicy.h"

#include <algorithm>

namespace scourlet::app {

namespace {

// Doubles from kFirstRetry for each failure after the first, capped at kLongestRetry: 1 failure
// gives 250 ms, 2 give 500, 3 give 1000, 4 give 2000, and 5 or more give 4000; 0 also gives 250.
std::chrono::milliseconds retryDelay(int failures) {
    std::chrono::milliseconds delay = TrayPolicy::kFirstRetry;
    for (int i = 1; i < failures && delay < TrayPolicy::kLongestRetry; ++i) {
        delay *= 2;
    }
    return std::min(delay, TrayPolicy::kLongestRetry);
}

}  // namespace

void TrayPolicy::Question::want(Time since) {
    // Keeps the later of the two times, so a want never moves an open question's start earlier.
    wantedSince = wantedSince ? std::max(*wantedSince, since) : since;
}

std::optional<TrayPolicy::Time> TrayPolicy::Question::dueAt() const {
    if (!open() || inFlight != 0) {
        return std::nullopt;
    }
    // A failed ask waits for its retry even when the want is older: wanted at 1000 with a retry at
    // 1250 gives 1250.
    return retryAt ? std::max(*wantedSince, *retryAt) : *wantedSince;
}

bool TrayPolicy::Question::due(Time now) const {
    const std::optional<Time> at = dueAt();
    return at && now >= *at;
}

bool TrayPolicy::Question::take(std::uint64_t ask, bool tryAgain, Time now) {
    // Id 0 is never handed out, and a reset Question has inFlight 0, so stale or unknown answers
    // return false here.
    if (ask == 0 || ask != inFlight) {
        return false;
    }
    inFlight = 0;
    if (tryAgain) {
        ++failures;
        retryAt = now + retryDelay(failures);
        return true;
    }
    failures = 0;
    retryAt.reset();
    // The answer closes the question only when its ask went out at or after the want; a want that
    // came while the ask was in flight stays open and is asked again.
    if (wantedSince && sentAt >= *wantedSince) {
        wantedSince.reset();
    }
    return true;
}

std::vector<TrayAction> TrayPolicy::handle(const TrayEvent& event, Time now) {
    std::vector<TrayAction> actions;
    if (quitting_) {
        return actions;
    }
    now_ = now;
    using Kind = TrayEvent::Kind;
    using Answer = TrayEvent::Answer;
    switch (event.kind) {
        case Kind::started:
            started_ = true;
            start_ = now;
            break;
        case Kind::watcherAppeared:
            // Everything known about a watcher that was there before is void.
            lostWatcher();
            watcher_ = true;
            hostQuestion_.want(now);
            if (icon_ == Icon::statusNotifier) {
                itemsQuestion_.want(now + kItemCheckDelay);
            }
            break;
        case Kind::watcherVanished:
            lostWatcher();
            break;
        case Kind::hostRegistered:
            if (!watcher_) {
                break;
            }
            hostQuestion_.failures = 0;  // the watcher serves its object
            hostQuestion_.retryAt.reset();
            // hostSince_ is set only on the first registration, so repeated signals do not restart
            // the settle time.
            if (!host_) {
                host_ = true;
                hostSince_ = now;
            }
            if (icon_ == Icon::statusNotifier) {
                itemsQuestion_.failures = 0;
                itemsQuestion_.retryAt.reset();
                itemsQuestion_.want(now + kItemCheckDelay);
            }
            break;
        case Kind::hostUnregistered:
            // Another host may remain: asked.
            if (watcher_) {
                hostQuestion_.failures = 0;
                hostQuestion_.retryAt.reset();
                hostQuestion_.want(now);
            }
            break;
        case Kind::hostAnswered:
            // A failed answer schedules a retry but still clears host_ below, as every answer
            // other than yes does.
            if (!hostQuestion_.take(event.ask, event.answer == Answer::failed, now)) {
                break;
            }
            if (event.answer != Answer::yes) {
                // A host that cannot be confirmed is no host.
                host_ = false;
                hostConfirmed_ = false;
            } else {
                if (!host_) {
                    host_ = true;
                    hostSince_ = now;
                }
                // Example: a host registered at t=1000 ms and an ask sent at 1200 answered yes
                // leave hostConfirmed_ false; decide() then asks again from 1500, and a yes to
                // that ask confirms the host.
                hostConfirmed_ = hostQuestion_.sentAt >= hostSince_ + kHostSettle;
            }
            break;
        case Kind::itemsAnswered:
            // Both no and failed count as failures, so a missing item is checked again after the
            // retry delay until open() turns false.
            if (!itemsQuestion_.take(event.ask, event.answer != Answer::yes, now)) {
                break;
            }
            itemsListed_ = event.answer == Answer::yes;
            if (event.answer == Answer::no) {
                actions.push_back({TrayAction::Kind::registerItems});
            }
            break;
        case Kind::xembedAnnounced:
            xembed_ = true;
            break;
        case Kind::xembedGone:
            xembed_ = false;
            break;
        case Kind::iconMade:
            if (icon_ != Icon::requested) {
                break;
            }
            if (event.protocol == TrayProtocol::statusNotifier) {
                icon_ = Icon::statusNotifier;
                itemsQuestion_ = {};
                itemsQuestion_.want(now + kItemCheckDelay);
            } else {
                // Qt docks an XEmbed icon by itself: the bus is asked nothing
                // more, and what is in flight is dropped.
                icon_ = Icon::xembed;
                hostQuestion_ = {};
                itemsQuestion_ = {};
            }
            break;
        case Kind::timePassed:
            break;
        case Kind::quit:
            quitting_ = true;
            if (notice_ == Notice::posted) {
                actions.push_back({TrayAction::Kind::withdrawNoticeAtQuit});
            }
            // Returns before decide(), so once quitting, nothing more is asked and no notice is
            // posted.
            return actions;
    }
    decide(now, actions);
    return actions;
}

void TrayPolicy::lostWatcher() {
    watcher_ = false;
    host_ = false;
    hostConfirmed_ = false;
    itemsListed_ = false;
    hostQuestion_ = {};
    itemsQuestion_ = {};
}

void TrayPolicy::decide(Time now, std::vector<TrayAction>& actions) {
    if (!started_) {
        return;
    }
    const bool watchesNothing = !watched_.statusNotifier && !watched_.xembed;
    if (icon_ == Icon::none) {
        const bool xembedTakes =
            xembed_ && !host_ && (!watcher_ || now >= start_ + kPreferStatusNotifier);
        if (watchesNothing || hostConfirmed_ || xembedTakes) {
            icon_ = Icon::requested;
            actions.push_back({TrayAction::Kind::makeIcon});
        } else if (host_ && !hostConfirmed_ && now >= hostSince_ + kHostSettle) {
            // The settle time is over: is the host still there?
            hostQuestion_.want(hostSince_ + kHostSettle);
        }
    }
    if (watcher_ && icon_ != Icon::xembed && hostQuestion_.due(now)) {
        hostQuestion_.inFlight = ++lastAsk_;
        hostQuestion_.sentAt = now;
        actions.push_back({TrayAction::Kind::askHost, lastAsk_});
    }
    if (watcher_ && icon_ == Icon::statusNotifier && itemsQuestion_.due(now)) {
        itemsQuestion_.inFlight = ++lastAsk_;
        itemsQuestion_.sentAt = now;
        actions.push_back({TrayAction::Kind::checkItems, lastAsk_});
    }
    if (iconUp()) {
        if (notice_ == Notice::posted) {
            actions.push_back({TrayAction::Kind::withdrawNotice});
        }
        // Settled is final: a tray that restarts later does not bring the notice back.
        notice_ = Notice::settled;
    } else if (notice_ == Notice::owed && now >= start_ + kNoticeGrace && !trayComing()) {
        notice_ = Notice::posted;
        actions.push_back({TrayAction::Kind::postNotice});
    }
}

bool TrayPolicy::trayComing() const {
    switch (icon_) {
        case Icon::none:
            return host_;
        case Icon::requested:
            return true;
        case Icon::statusNotifier:
            // An item still being checked counts as coming only while a host is there; once the
            // checks give up, open() is false and the notice may go out.
            return watcher_ && host_ && itemsQuestion_.open();
        case Icon::xembed:
            return false;
    }
    return false;
}

bool TrayPolicy::iconUp() const {
    if (!watched_.statusNotifier && !watched_.xembed) {
        // Nothing tells otherwise.
        return icon_ == Icon::statusNotifier || icon_ == Icon::xembed;
    }
    switch (icon_) {
        case Icon::none:
        case Icon::requested:
            return false;
        case Icon::statusNotifier:
            return watcher_ && host_ && itemsListed_;
        case Icon::xembed:
            return xembed_;
    }
    return false;
}

std::optional<TrayPolicy::Time> TrayPolicy::nextWake() const {
    if (!started_ || quitting_) {
        return std::nullopt;
    }
    std::optional<Time> next;
    const auto consider = [&](std::optional<Time> at) {
        // Only times after the last event's time count, and the earliest of them wins.
        if (at && *at > now_ && (!next || *at < *next)) {
            next = at;
        }
    };
    if (icon_ == Icon::none) {
        if (xembed_ && watcher_ && !host_) {
            consider(start_ + kPreferStatusNotifier);
        }
        if (host_ && !hostConfirmed_) {
            consider(hostSince_ + kHostSettle);
        }
    }
    if (watcher_ && icon_ != Icon::xembed) {
        consider(hostQuestion_.dueAt());
    }
    if (watcher_ && icon_ == Icon::statusNotifier) {
        consider(itemsQuestion_.dueAt());
    }
    if (notice_ == Notice::owed) {
        consider(start_ + kNoticeGrace);
    }
    return next;
}

}  // namespace scourlet::app
