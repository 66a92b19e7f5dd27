#include "app/platform/FreedesktopNotificationPoster.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace scourlet::app {

FreedesktopNotificationPoster::FreedesktopNotificationPoster(QObject* parent) : QObject(parent) {}

void FreedesktopNotificationPoster::setFallback(Fallback fallback, FallbackAvailable available) {
    fallback_ = std::move(fallback);
    fallbackAvailable_ = std::move(available);
}

void FreedesktopNotificationPoster::requestPermission(std::function<void(bool granted)> answer) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        serviceAvailable_ = false;
        answer(fallbackAvailable());
        return;
    }
    // Running now, or started by the bus on first use: either will show it.
    askBus(bus, "NameHasOwner", [this, bus, answer = std::move(answer)](const QVariant& owned) {
        if (owned.toBool()) {
            serviceAvailable_ = true;
            answer(true);
            return;
        }
        askBus(bus, "ListActivatableNames", [this, answer](const QVariant& names) {
            serviceAvailable_ = names.toStringList().contains(QString::fromLatin1(kService));
            answer(serviceAvailable_ || fallbackAvailable());
        });
    });
}

void FreedesktopNotificationPoster::askBus(QDBusConnection bus, const char* method,
                                           std::function<void(const QVariant&)> handle) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method);
    if (qstrcmp(method, "NameHasOwner") == 0) {
        ask << QString::fromLatin1(kService);
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [handle = std::move(handle)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                const bool answered =
                    reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
                handle(answered ? reply.arguments().constFirst() : QVariant());
            });
}

QDBusMessage FreedesktopNotificationPoster::notifyMessage(const Notification& notification) {
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    QVariantMap hints;
    hints.insert("suppress-sound", true);
    hints.insert("desktop-entry", QStringLiteral("com.morrowgate.scourlet"));
    notify << QStringLiteral("Scourlet") << quint32(0) << QStringLiteral("scourlet")
           << QString::fromStdString(notification.title)
           << QString::fromStdString(notification.body) << QStringList() << hints << qint32(-1);
    return notify;
}

void FreedesktopNotificationPoster::post(const Notification& notification) {
    deliver(notification, false);
}

void FreedesktopNotificationPoster::postWithdrawable(const Notification& notification) {
    deliver(notification, true);
}

void FreedesktopNotificationPoster::deliver(const Notification& notification, bool withdrawable) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!serviceAvailable_ || !bus.isConnected()) {
        if (fallbackAvailable() && fallback_) {
            fallback_(notification);
        }
        return;
    }
    if (withdrawable) {
        posting_.insert(notification.identifier);
    }
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(notifyMessage(notification), 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification, withdrawable](QDBusPendingCallWatcher* call) {
                const bool failed = call->isError();
                const QDBusMessage reply = call->reply();
                call->deleteLater();
                if (withdrawable) {
                    posting_.erase(notification.identifier);
                    const bool withdrawn =
                        withdrawnWhilePosting_.erase(notification.identifier) > 0;
                    if (!failed && !reply.arguments().isEmpty()) {
                        const quint32 serverId = reply.arguments().constFirst().toUInt();
                        if (withdrawn) {
                            close(serverId);
                        } else {
                            withdrawable_[notification.identifier] = serverId;
                        }
                    }
                    if (withdrawn) {
                        return;
                    }
                }
                if (failed && fallbackAvailable() && fallback_) {
                    fallback_(notification);  // the service went away meanwhile
                }
            });
}

void FreedesktopNotificationPoster::withdraw(const std::string& identifier) {
    if (posting_.count(identifier) > 0) {
        withdrawnWhilePosting_.insert(identifier);
        return;
    }
    const auto shown = withdrawable_.find(identifier);
    if (shown == withdrawable_.end()) {
        return;
    }
    close(shown->second);
    withdrawable_.erase(shown);
}

void FreedesktopNotificationPoster::close(quint32 serverId) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage closing =
        QDBusMessage::createMethodCall(kService, kPath, kService, "CloseNotification");
    closing << serverId;
    bus.asyncCall(closing, 5000);  // a courtesy: nothing waits for the answer
}

bool FreedesktopNotificationPoster::postAndWait(const Notification& notification,
                                                std::chrono::milliseconds limit) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // Asked whether or not permission was: a service the bus starts on
    // demand is tried too, within the same limit.
    const QDBusMessage reply =
        bus.call(notifyMessage(notification), QDBus::Block, static_cast<int>(limit.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace scourlet::app
