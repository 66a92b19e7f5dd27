// FreedesktopNotificationPoster: desktop notifications over the freedesktop
// notification service (org.freedesktop.Notifications on the session bus),
// with a fallback for desktops without one.
//
// Permission means "something will show the notification": the service is on
// the bus, or a fallback (the tray icon's own message balloon) is set and says
// it can show messages. Every D-Bus call is asynchronous, so a missing or slow
// service never blocks the event loop.
//
//   auto poster = std::make_shared<FreedesktopNotificationPoster>();
//   poster->setFallback([tray](const auto& n) { tray->showMessage(n.title, n.body); return true;
//   });
//
// Main thread only (the permission answer comes on the main thread).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>

#include "ScourletCore/clipboard/NotificationPoster.h"

namespace scourlet::app {

class FreedesktopNotificationPoster final : public QObject, public NotificationPoster {
    Q_OBJECT
public:
    // Shows a notification another way; false when it cannot.
    using Fallback = std::function<bool(const Notification&)>;
    // Whether the fallback can show anything now.
    using FallbackAvailable = std::function<bool()>;

    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    explicit FreedesktopNotificationPoster(QObject* parent = nullptr);

    void setFallback(Fallback fallback, FallbackAvailable available);

    void requestPermission(std::function<void(bool granted)> answer) override;
    void post(const Notification& notification) override;
    // Posts a notification that withdraw() can take back later.
    void postWithdrawable(const Notification& notification);
    // Closes a notification posted with postWithdrawable(), where the server
    // still shows it; one whose posting is still under way is closed once the
    // server answers. Nothing happens for one shown by the fallback.
    void withdraw(const std::string& identifier);

    // Hands `notification` to the notification service and waits for it to
    // take it, at most `limit`: for the last words of a program that is
    // quitting, which an asynchronous call would not outlive. No fallback
    // (the tray icon goes with the program). True when the service took it.
    bool postAndWait(const Notification& notification, std::chrono::milliseconds limit);

    // Whether the last permission check found the service on the bus.
    bool serviceAvailable() const { return serviceAvailable_; }

private:
    static QDBusMessage notifyMessage(const Notification& notification);
    void askBus(QDBusConnection bus, const char* method,
                std::function<void(const QVariant&)> handle);
    bool fallbackAvailable() const { return fallbackAvailable_ && fallbackAvailable_(); }
    void deliver(const Notification& notification, bool withdrawable);
    void close(quint32 serverId);

    Fallback fallback_;
    FallbackAvailable fallbackAvailable_;
    bool serviceAvailable_ = false;
    // The server's ids of withdrawable notifications it showed, and those
    // whose posting is under way.
    std::map<std::string, quint32> withdrawable_;
    std::set<std::string> posting_;
    std::set<std::string> withdrawnWhilePosting_;
};

}  // namespace scourlet::app
