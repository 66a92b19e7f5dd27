/*
 * Posts desktop notifications to the freedesktop notification server on the session bus through
 * asynchronous D-Bus calls, and hands them to a caller-set fallback when no server will take them.
 * requestPermission() looks for the service, first asking whether its name has an owner and then
 * whether the bus can start it. While that look runs, looks_ counts it and deliver() holds new
 * notifications; serviceLookedFor() then releases them along whatever route() now picks. A
 * withdrawable notification is kept by identifier, first as its pending posting and then as the
 * server's id. Only the waiting variants block, and each is bounded by a deadline.
 */
#include "app/platform/FreedesktopNotificationPoster.h"

#include <utility>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>
#include <QVariantMap>

#include "app/platform/DBusAnswers.h"

namespace scourlet::app {

namespace {

// kAskLimit bounds the two bus queries of a permission look; kNotifyLimit bounds the Notify and
// CloseNotification calls that nothing waits on.
constexpr std::chrono::milliseconds kAskLimit{2000};
constexpr std::chrono::milliseconds kNotifyLimit{5000};

// Waits at most `limit` for `pending` to be answered; the bus's own thread
// takes the answer, so nothing here needs the event loop.
bool answeredWithin(const QDBusPendingCall& pending, std::chrono::milliseconds limit) {
    // A call that is already finished returns true even with a zero limit, because isFinished() is
    // checked before the deadline.
    const QDeadlineTimer deadline(limit);
    while (!pending.isFinished()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Polling every 5 ms means an answer is noticed up to about 5 ms late.
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

FreedesktopNotificationPoster::FreedesktopNotificationPoster(QObject* parent) : QObject(parent) {}

void FreedesktopNotificationPoster::setFallback(Fallback fallback, FallbackAvailable available) {
    fallback_ = std::move(fallback);
    fallbackAvailable_ = std::move(available);
}

QDBusPendingCall FreedesktopNotificationPoster::call(Peer peer, const char* method,
                                                     const QVariantList& arguments,
                                                     std::chrono::milliseconds limit) {
    // The server's well-known name also serves as its interface name; bus queries go to the bus
    // daemon itself.
    QDBusMessage message =
        peer == Peer::server
            ? QDBusMessage::createMethodCall(kService, kPath, kService, method)
            : QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().asyncCall(message, static_cast<int>(limit.count()));
}

QDBusPendingCall FreedesktopNotificationPoster::notify(const Notification& notification,
                                                       std::chrono::milliseconds limit) {
    QVariantMap hints;
    // The arguments follow Notify's order: app name, replaces-id 0 for a new notification, icon,
    // summary, body, no actions, hints, and an expiry of -1, which leaves it to the server.
    hints.insert("suppress-sound", true);
    hints.insert("desktop-entry", QStringLiteral("com.morrowgate.scourlet"));
    return call(Peer::server, "Notify",
                {QStringLiteral("Scourlet"), quint32(0), QStringLiteral("scourlet"),
                 QString::fromStdString(notification.title),
                 QString::fromStdString(notification.body), QStringList(), hints, qint32(-1)},
                limit);
}

QDBusPendingCall FreedesktopNotificationPoster::close(quint32 serverId,
                                                      std::chrono::milliseconds limit) {
    return call(Peer::server, "CloseNotification", {serverId}, limit);
}

FreedesktopNotificationPoster::Route FreedesktopNotificationPoster::route(
    std::optional<bool> serviceFound, bool looking, bool connected, bool fallbackAvailable) {
    // Example: before any look, serviceFound is empty, so a connected poster with a look running
    // gets held; once the look answers false, the notification goes to fallback or nowhere.
    if (connected && serviceFound.value_or(false)) {
        return Route::service;
    }
    if (connected && !serviceFound && looking) {
        return Route::held;
    }
    return fallbackAvailable ? Route::fallback : Route::nowhere;
}

void FreedesktopNotificationPoster::requestPermission(std::function<void(bool granted)> answer) {
    // Marking the service as not found also releases any held notifications to the fallback.
    if (!QDBusConnection::sessionBus().isConnected()) {
        serviceLookedFor(false);
        answer(fallbackAvailable());
        return;
    }
    // The count rises before the query is sent, so a post made in the meantime is held rather than
    // sent to the fallback.
    ++looks_;
    // Running now, or started by the bus on first use: either will show it.
    whenAnswered(this, call(Peer::bus, "NameHasOwner", {QString::fromLatin1(kService)}, kAskLimit),
                 [this, answer = std::move(answer)](const QDBusMessage& owned) {
                     if (firstArgument(owned).toBool()) {
                         --looks_;
                         serviceLookedFor(true);
                         answer(true);
                         return;
                     }
                     whenAnswered(this, call(Peer::bus, "ListActivatableNames", {}, kAskLimit),
                                  [this, answer](const QDBusMessage& names) {
                                      --looks_;
                                      serviceLookedFor(firstArgument(names).toStringList().contains(
                                          QString::fromLatin1(kService)));
                                      answer(serviceAvailable() || fallbackAvailable());
                                  });
                 });
}

void FreedesktopNotificationPoster::serviceLookedFor(bool found) {
    serviceFound_ = found;
    // held_ is emptied before delivering, so the loop does not run over a vector that deliver()
    // might append to.
    for (const Held& waiting : std::exchange(held_, {})) {
        deliver(waiting.notification, waiting.withdrawable);
    }
}

void FreedesktopNotificationPoster::post(const Notification& notification) {
    deliver(notification, false);
}

void FreedesktopNotificationPoster::postWithdrawable(const Notification& notification) {
    deliver(notification, true);
}

void FreedesktopNotificationPoster::deliver(const Notification& notification, bool withdrawable) {
    // The fallback counts only when it is both set and reports that it can show messages.
    switch (route(serviceFound_, looks_ > 0, QDBusConnection::sessionBus().isConnected(),
                  fallbackAvailable() && fallback_)) {
        case Route::service:
            break;
        case Route::held:
            held_.push_back({notification, withdrawable});
            return;
        case Route::fallback:
            fallback_(notification);
            return;
        case Route::nowhere:
            return;
    }
    const QDBusPendingCall posting = notify(notification, kNotifyLimit);
    if (withdrawable) {
        // The entry is registered before the answer comes, so a withdraw() in between can mark it
        // withdrawn.
        withdrawable_[notification.identifier] = {posting, std::nullopt, false};
    }
    whenAnswered(this, posting, [this, notification, withdrawable](const QDBusMessage& reply) {
        const QVariant serverId = firstArgument(reply);
        // When postingAnswered() returns true, the notification has already been closed, and it
        // must not reach the fallback.
        if (withdrawable && postingAnswered(notification.identifier, serverId)) {
            return;
        }
        // An answer without a valid id is treated as a failed posting.
        if (!serverId.isValid() && fallbackAvailable() && fallback_) {
            fallback_(notification);  // the service went away meanwhile
        }
    });
}

bool FreedesktopNotificationPoster::postingAnswered(const std::string& identifier,
                                                    const QVariant& serverId) {
    const auto entry = withdrawable_.find(identifier);
    if (entry == withdrawable_.end() || !entry->second.posting) {
        return false;  // answered already, while the program quit
    }
    const bool withdrawn = entry->second.withdrawn;
    // The id arrived after a withdraw, so the notification is closed now.
    if (withdrawn && serverId.isValid()) {
        close(serverId.toUInt(), kNotifyLimit);  // nothing waits for the answer
    }
    // A withdrawn or failed posting is forgotten; a shown one keeps its id so that a later
    // withdraw can close it.
    if (withdrawn || !serverId.isValid()) {
        withdrawable_.erase(entry);
    } else {
        entry->second.posting.reset();
        entry->second.serverId = serverId.toUInt();
    }
    return withdrawn;
}

void FreedesktopNotificationPoster::withdraw(const std::string& identifier) {
    dropHeld(identifier);
    const auto entry = withdrawable_.find(identifier);
    if (entry == withdrawable_.end()) {
        return;
    }
    if (entry->second.posting) {
        // No id exists yet to close with.
        entry->second.withdrawn = true;  // closed once the server answers
        return;
    }
    if (entry->second.serverId) {
        close(*entry->second.serverId, kNotifyLimit);  // nothing waits for the answer
    }
    withdrawable_.erase(entry);
}

void FreedesktopNotificationPoster::withdrawAndWait(const std::string& identifier,
                                                    std::chrono::milliseconds limit) {
    dropHeld(identifier);
    const auto entry = withdrawable_.find(identifier);
    if (entry == withdrawable_.end()) {
        return;
    }
    const QDeadlineTimer deadline(limit);
    Withdrawable& shown = entry->second;
    if (shown.posting) {
        // On timeout the entry stays withdrawn, so the asynchronous answer closes it if it ever
        // comes.
        if (!answeredWithin(*shown.posting, limit)) {
            shown.withdrawn = true;
            return;
        }
        const QVariant serverId = firstArgument(shown.posting->reply());
        if (serverId.isValid()) {
            shown.serverId = serverId.toUInt();
        }
    }
    if (shown.serverId) {
        // The close gets whatever remains of the same deadline, at least 1 ms, so that a deadline
        // already spent still gives a positive timeout.
        const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1));
        close(*shown.serverId, left).waitForFinished();
    }
    withdrawable_.erase(entry);
}

void FreedesktopNotificationPoster::dropHeld(const std::string& identifier) {
    // Only withdrawable held notifications are dropped; a plain post with the same identifier is
    // still delivered.
    std::erase_if(held_, [&](const Held& waiting) {
        return waiting.withdrawable && waiting.notification.identifier == identifier;
    });
}

FreedesktopNotificationPoster::Delivery FreedesktopNotificationPoster::postAndWait(
    const Notification& notification, std::chrono::milliseconds limit) {
    // Asked whether or not permission was: a service the bus starts on
    // demand is tried too, within the same limit.
    QDBusPendingCall pending = notify(notification, limit);
    // This blocks the calling thread for up to `limit`, and no event loop is needed.
    pending.waitForFinished();
    if (!pending.isError()) {
        return Delivery::taken;
    }
    // The bus ends a call nobody answered in time with NoReply.
    const QDBusError::ErrorType error = pending.error().type();
    // NoReply and Timeout mean the wait ran out; every other error, including a missing bus or
    // service, counts as refused.
    return error == QDBusError::NoReply || error == QDBusError::Timeout ? Delivery::unanswered
                                                                        : Delivery::refused;
}

}  // namespace scourlet::app
