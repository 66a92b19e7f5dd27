/*
 * Chooses the wording of clean and Command Guard notifications and posts them through the poster.
 * Two stored switches and the permission answer gate each post. The constructor reads each switch
 * from the store and subscribes to its key; an observer publishes a stored value only when it
 * differs from the held one. requestPermission carries the poster's answer onto the main queue and
 * writes `authorized` only while a weak lifetime token still resolves. The body builders are
 * static and need no instance.
 */
#include "ScourletCore/clipboard/NotificationManager.h"

#include <cassert>
#include <utility>
#include <vector>

#include "ScourletCore/clipboard/internal/RandomUUID.h"
#include "ScourletCore/config/ServiceConfiguration.h"
#include "ScourletCore/platform/Text.h"

namespace scourlet {

namespace {

// An absent key counts as on, so only a stored false turns a switch off.
bool storedSwitch(const UserDefaults& defaults, std::string_view key) {
    return !defaults.contains(key) || defaults.boolForKey(key);
}

// Picks the wording from the host the resolution contacted, lower-cased: an exact match of the
// Amazon short-link host, then any host containing "threads", and every other host, or none at
// all, is reported as Instagram.
std::string resolvedShareLinkBody(const CleanOperation& resolution) {
    const std::string host = lowercased(resolution.contactedHost.value_or(std::string()));
    if (host == config::kAmazonShortLinkHost) {
        return "Resolved direct Amazon product link";
    }
    if (host.find("threads") != std::string::npos) {
        return "Resolved direct Threads link";
    }
    return "Resolved direct Instagram link";
}

// Only "Removed 1 tracker" is singular; 0 reads "Removed 0 trackers". At most two names are
// listed: paramsRemoved 4 with names a, b, c, d gives "Removed 4 trackers: a, b, +2 more".
std::string removedTrackersBody(const CleanResult& result) {
    std::string body = "Removed " + std::to_string(result.paramsRemoved) +
                       (result.paramsRemoved == 1 ? " tracker" : " trackers");
    const std::vector<std::string>& names = result.removedQueryParameters;
    // With no names the body ends at the count, without a colon.
    if (names.empty()) {
        return body;
    }
    body += ": ";
    body += names[0];
    if (names.size() >= 2) {
        body += ", ";
        body += names[1];
    }
    if (names.size() > 2) {
        body += ", +" + std::to_string(names.size() - 2) + " more";
    }
    return body;
}

}  // namespace

NotificationManager::NotificationManager(std::shared_ptr<UserDefaults> defaults,
                                         std::shared_ptr<NotificationPoster> poster,
                                         std::shared_ptr<MainQueue> mainQueue)
    : defaults_(std::move(defaults)),
      poster_(std::move(poster)),
      mainQueue_(std::move(mainQueue)),
      isEnabled_(*this, storedSwitch(*defaults_, kEnabledKey)),
      areCommandWarningsEnabled_(*this, storedSwitch(*defaults_, kCommandWarningsEnabledKey)) {
    // `poster` may be null; `defaults` and `mainQueue` may not.
    assert(defaults_ && mainQueue_);
    // The setters publish before they store: what they store is held already.
    const auto follow = [this](Published<bool>& field, std::string_view key) {
        return defaults_->observe(std::string(key), [this, &field, key] {
            // Any write to the key fires the observer, so the comparison keeps equal values from
            // reaching subscribers.
            if (const bool stored = storedSwitch(*defaults_, key); stored != field.get()) {
                field.set(stored);
            }
        });
    };
    // The observers connect only after both fields hold their first values, so a first
    // notification compares against what was read.
    enabledObserver_ = follow(isEnabled_, kEnabledKey);
    commandWarningsObserver_ = follow(areCommandWarningsEnabled_, kCommandWarningsEnabledKey);
}

// Publishes on every call, even with an unchanged value; the store observer that follows then
// finds it equal and stays quiet.
void NotificationManager::setIsEnabled(bool enabled) {
    isEnabled_.set(enabled);
    defaults_->setBool(kEnabledKey, enabled);
}

void NotificationManager::setAreCommandWarningsEnabled(bool enabled) {
    areCommandWarningsEnabled_.set(enabled);
    defaults_->setBool(kCommandWarningsEnabledKey, enabled);
}

void NotificationManager::requestPermission() {
    if (!poster_) {
        return;
    }
    // The callback holds `this` as a raw pointer, so this weak copy of lifetime_ is what lets it
    // drop a late answer. The queue is a shared copy, so posting still works after the manager is
    // gone.
    std::weak_ptr<int> alive = lifetime_;
    std::shared_ptr<MainQueue> queue = mainQueue_;
    poster_->requestPermission([this, alive, queue](bool granted) {
        queue->post([this, alive, granted] {
            // The manager lives and dies on the main thread, where this runs,
            // so it cannot go away between the check and the write.
            if (alive.lock()) {
                authorized_.set(granted);
            }
        });
    });
}

void NotificationManager::sendCleanNotification(const CleanResult& result) {
    if (!isEnabled() || !canPostNotifications()) {
        return;
    }
    post(kCleanTitle, notificationBody(result));
}

void NotificationManager::sendCommandWarningNotification(const CommandRiskResult& result,
                                                         bool neutralized) {
    if (!areCommandWarningsEnabled() || !canPostNotifications()) {
        return;
    }
    post(neutralized ? kCommandNeutralizedTitle : kCommandCopiedTitle,
         commandWarningBody(result, neutralized));
}

// The first network resolution among the operations wins outright. Removed trackers come next
// whenever there is no privacy redirect or at least one parameter went. Only a redirect with zero
// removed parameters gives "Rewritten for privacy: <original> → <frontend>".
std::string NotificationManager::notificationBody(const CleanResult& result) {
    for (const CleanOperation& operation : result.operations) {
        if (operation.kind == CleanOperationKind::networkResolution) {
            return resolvedShareLinkBody(operation);
        }
    }
    if (!result.privacyRedirect || result.paramsRemoved != 0) {
        return removedTrackersBody(result);
    }
    return "Rewritten for privacy: " + result.privacyRedirect->originalHost + " \u2192 " +
           result.privacyRedirect->frontendHost;
}

std::string NotificationManager::commandWarningBody(const CommandRiskResult& result,
                                                    bool neutralized) {
    const auto primary = result.primaryFinding();
    std::string body = primary ? primary->summary
                               : std::string("Scourlet found a risky terminal command pattern.");
    // Without neutralizing, the summary is returned exactly as it is, untrimmed.
    if (!neutralized) {
        return body;
    }
    // A finding's summary is a phrase without a closing stop, the fallback a
    // whole sentence: the note follows as a sentence of its own either way.
    constexpr std::string_view kNeutralizedNote = "Clipboard replaced with commented text.";
    std::string sentence(trimmingWhitespaceAndNewlines(body));
    if (sentence.empty()) {
        return std::string(kNeutralizedNote);
    }
    // "Pipes a download into a shell" becomes "Pipes a download into a shell. Clipboard replaced
    // with commented text."; a summary already ending in ".", "!" or "?" gets no second stop.
    if (sentence.back() != '.' && sentence.back() != '!' && sentence.back() != '?') {
        sentence += '.';
    }
    return sentence + ' ' + std::string(kNeutralizedNote);
}

// Each notification gets a fresh random UUID as its identifier. poster_ is used without a check,
// so callers go through canPostNotifications() first.
void NotificationManager::post(std::string_view title, std::string body) {
    poster_->post(NotificationPoster::Notification{internal::randomUUIDString(), std::string(title),
                                                   std::move(body)});
}

}  // namespace scourlet
