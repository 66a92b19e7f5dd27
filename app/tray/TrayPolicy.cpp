#include "app/tray/TrayPolicy.h"

#include <algorithm>
#include <utility>

namespace scourlet::app {

namespace {

// Failures beyond this many wait the longest time anyway.
constexpr int kFailuresCounted = 64;

std::chrono::milliseconds retryDelay(int failures) {
    std::chrono::milliseconds delay = TrayPolicy::kFirstRetry;
    for (int i = 1; i < failures && delay < TrayPolicy::kLongestRetry; ++i) {
        delay *= 2;
    }
    return std::min(delay, TrayPolicy::kLongestRetry);
}

}  // namespace

void TrayPolicy::Question::want(Time since) {
    wantedSince = wantedSince ? std::max(*wantedSince, since) : since;
}

void TrayPolicy::Question::retryNow() {
    failures = 0;
    retryAt.reset();
}

std::optional<TrayPolicy::Time> TrayPolicy::Question::dueAt() const {
    if (!wantedSince || inFlight != 0) {
        return std::nullopt;
    }
    return retryAt ? std::max(*wantedSince, *retryAt) : *wantedSince;
}

bool TrayPolicy::Question::due(Time now) const {
    const std::optional<Time> at = dueAt();
    return at && now >= *at;
}

bool TrayPolicy::Question::take(std::uint64_t ask, bool tryAgain, Time now) {
    if (ask == 0 || ask != inFlight) {
        return false;
    }
    inFlight = 0;
    if (tryAgain) {
        failures = std::min(failures + 1, kFailuresCounted);
        retryAt = now + retryDelay(failures);
        return true;
    }
    retryNow();
    if (wantedSince && sentAt >= *wantedSince) {
        wantedSince.reset();
    }
    return true;
}

std::vector<TrayAction> TrayPolicy::handle(const TrayEvent& event, Time now) {
    std::vector<TrayAction> actions;
    if (life_ == Life::quitting) {
        return actions;
    }
    now_ = now;
    using Kind = TrayEvent::Kind;
    using Answer = TrayEvent::Answer;
    if (life_ == Life::startingAgain && event.kind != Kind::quit) {
        return actions;  // this process ends: nothing is asked or made any more
    }
    switch (event.kind) {
        case Kind::started:
            started_ = true;
            start_ = now;
            break;
        case Kind::watcherAppeared:
            // Everything known about a watcher that was there before is void.
            lostWatcher(now);
            watcher_ = true;
            hostQuestion_.want(now);
            if (icon_ == Icon::statusNotifier) {
                itemsQuestion_.want(now + kItemCheckDelay);
            }
            break;
        case Kind::watcherVanished:
            lostWatcher(now);
            break;
        case Kind::hostRegistered:
            if (!watcher_) {
                break;
            }
            ++hostChanges_;
            hostQuestion_.retryNow();  // the watcher serves its object
            if (icon_ == Icon::xembed || (icon_ == Icon::statusNotifier && xembed_)) {
                // This host is confirmed on its own: for starting again, or
                // for keeping the item from the XEmbed tray (a panel that
                // crashes at start leaves no word with every watcher).
                hostConfirmed_ = false;
                hostSince_ = now;
            } else if (!host_) {
                hostSince_ = now;
            }
            host_ = true;
            hostlessSince_.reset();
            if (icon_ == Icon::statusNotifier) {
                itemsQuestion_.retryNow();
                itemsQuestion_.want(now + kItemCheckDelay);
            }
            break;
        case Kind::hostUnregistered:
            // The host that was confirmed may be the one that left, and
            // another may remain: asked.
            if (watcher_) {
                ++hostChanges_;
                hostConfirmed_ = false;
                hostlessSince_ = now;  // unless the answer names another host
                hostQuestion_.retryNow();
                hostQuestion_.want(now);
            }
            break;
        case Kind::hostAnswered:
            if (!hostQuestion_.take(event.ask, event.answer == Answer::failed, now)) {
                break;
            }
            if (event.answer != Answer::yes) {
                // A host that cannot be confirmed is no host.
                host_ = false;
                hostConfirmed_ = false;
                hostSettledBefore_ = false;
                if (!hostlessSince_) {
                    hostlessSince_ = now;
                }
            } else {
                hostlessSince_.reset();
                if (std::exchange(hostSettledBefore_, false)) {
                    hostSince_ = std::min(hostSince_, hostQuestion_.sentAt - kHostSettle);
                } else if (!host_) {
                    hostSince_ = now;
                }
                host_ = true;
                hostConfirmed_ = hostQuestion_.sentAt >= hostSince_ + kHostSettle;
            }
            break;
        case Kind::itemsAnswered:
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
            if (icon_ == Icon::statusNotifier && watcher_) {
                // Not every watcher says that a host left: asked now, when
                // the answer decides where the icon goes.
                hostQuestion_.want(now);
            }
            break;
        case Kind::xembedGone:
            xembed_ = false;
            if (icon_ == Icon::xembed && watcher_) {
                hostQuestion_.want(now);  // a host may have come while the tray was there
            }
            break;
        case Kind::iconMade:
            if (icon_ != Icon::requested) {
                break;
            }
            itemsQuestion_ = {};
            if (event.protocol == TrayProtocol::statusNotifier) {
                // Qt found a host just now: only a later departure counts.
                icon_ = Icon::statusNotifier;
                hostlessSince_.reset();
                itemsQuestion_.want(now + kItemCheckDelay);
            } else {
                // Qt docks an XEmbed icon by itself. When Qt found no host
                // where one was confirmed, that host does not count for
                // starting again: Qt may never take it.
                icon_ = Icon::xembed;
                if (hostConfirmed_) {
                    hostTurnedDownAt_ = hostChanges_;
                }
            }
            break;
        case Kind::timePassed:
            break;
        case Kind::quit:
            life_ = Life::quitting;
            if (notice_ == Notice::posted) {
                actions.push_back({TrayAction::Kind::withdrawNoticeAtQuit});
            }
            return actions;
    }
    decide(now, actions);
    return actions;
}

void TrayPolicy::lostWatcher(Time now) {
    ++hostChanges_;
    hostlessSince_ = now;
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
        const bool preferStatusNotifier =
            watcher_ && restarts_ != Restarts::thisIsOne && now < start_ + kPreferStatusNotifier;
        const bool xembedTakes = xembed_ && !host_ && !preferStatusNotifier;
        if (watchesNothing || hostConfirmed_ || xembedTakes) {
            icon_ = Icon::requested;
            actions.push_back({TrayAction::Kind::makeIcon});
        }
    }
    if ((startAgainForHost() && hostConfirmed_) || startAgainForXembed(now)) {
        life_ = Life::startingAgain;
        actions.push_back({TrayAction::Kind::startAgain});
        return;
    }
    if (confirmingHost() && now >= hostSince_ + kHostSettle) {
        // The settle time is over: is the host still there?
        hostQuestion_.want(hostSince_ + kHostSettle);
    }
    if (mayAskHost() && hostQuestion_.due(now)) {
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
        notice_ = Notice::settled;
    } else if (notice_ != Notice::posted && !trayComing() &&
               (notice_ == Notice::owed ? now >= start_ + kNoticeGrace : stranded(now))) {
        notice_ = Notice::posted;
        actions.push_back({TrayAction::Kind::postNotice});
    }
}

bool TrayPolicy::hostForXembedIcon() const {
    return icon_ == Icon::xembed && !xembed_ && host_ && hostTurnedDownAt_ != hostChanges_;
}

bool TrayPolicy::startAgainForHost() const {
    return restarts_ != Restarts::unavailable && hostForXembedIcon();
}

bool TrayPolicy::xembedForItem() const {
    // A host that a pending answer may still name is not known to be gone.
    return icon_ == Icon::statusNotifier && xembed_ && !host_ && hostlessSince_ &&
           !(watcher_ && hostQuestion_.open());
}

bool TrayPolicy::startAgainForXembed(Time now) const {
    return restarts_ != Restarts::unavailable && xembedForItem() &&
           now >= *hostlessSince_ + kHostGoneSettle;
}

bool TrayPolicy::stranded(Time now) const {
    switch (icon_) {
        case Icon::statusNotifier:
            return restarts_ == Restarts::unavailable && xembedForItem() &&
                   now >= *hostlessSince_ + kHostGoneSettle;
        case Icon::xembed:
            return !xembed_ && host_ && hostConfirmed_ && !startAgainForHost();
        case Icon::none:
        case Icon::requested:
            break;
    }
    return false;
}

bool TrayPolicy::confirmingHost() const {
    // Where the application cannot start again, a host beside an XEmbed icon
    // that was up once is confirmed only to say that no tray shows the icon.
    return host_ && !hostConfirmed_ &&
           (icon_ == Icon::none || startAgainForHost() ||
            (hostForXembedIcon() && notice_ == Notice::settled) ||
            (icon_ == Icon::statusNotifier && xembed_));
}

bool TrayPolicy::mayAskHost() const {
    if (!watcher_) {
        return false;
    }
    // An XEmbed icon in an XEmbed tray is up, and one without a tray comes
    // with the next XEmbed tray unless the application can start again or
    // owes the notice: the bus is asked nothing then.
    return icon_ != Icon::xembed ||
           (!xembed_ && (restarts_ != Restarts::unavailable || notice_ == Notice::settled));
}

bool TrayPolicy::trayComing() const {
    switch (icon_) {
        case Icon::none:
            return host_;
        case Icon::requested:
            return true;
        case Icon::statusNotifier:
            return (watcher_ && host_) || (restarts_ != Restarts::unavailable && xembedForItem());
        case Icon::xembed:
            return startAgainForHost();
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
    if (!started_ || life_ != Life::running) {
        return std::nullopt;
    }
    std::optional<Time> next;
    const auto consider = [&](std::optional<Time> at) {
        if (at && *at > now_ && (!next || *at < *next)) {
            next = at;
        }
    };
    if (icon_ == Icon::none && xembed_ && watcher_ && !host_ && restarts_ != Restarts::thisIsOne) {
        consider(start_ + kPreferStatusNotifier);
    }
    if (confirmingHost()) {
        consider(hostSince_ + kHostSettle);
    }
    if (xembedForItem()) {
        consider(*hostlessSince_ + kHostGoneSettle);
    }
    if (mayAskHost()) {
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
