// FreedesktopNotificationPoster: desktop notifications over the freedesktop
// notification service (org.freedesktop.Notifications on the session bus),
// with a fallback for desktops without one.
//
// Permission means "something will show the notification": the service is on
// the bus, or a fallback (the tray icon's own message balloon) is set and says
// it can show messages. Calls are asynchronous, so a missing or slow service
// never blocks the event loop; only the calls for a program that is quitting
// wait, each for at most the limit it is given. A notification posted while
// the first look for the service is under way waits for its answer, then
// goes where the answer says (route()).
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
#include <optional>
#include <string>
#include <vector>

#include <QDBusPendingCall>
#include <QObject>
#include <QVariantList>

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
    // As withdraw(), for a program that is quitting: waits at most `limit`,
    // for the server's answer to a posting still under way and for the
    // closing to be sent.
    void withdrawAndWait(const std::string& identifier, std::chrono::milliseconds limit);

    // Hands `notification` to the notification service and waits for it to
    // take it, at most `limit`: for the last words of a program that is
    // quitting, which an asynchronous call would not outlive. No fallback
    // (the tray icon goes with the program).
    enum class Delivery {
        taken,       // the service took it
        refused,     // no service, no session bus, or an error answer
        unanswered,  // no answer within `limit`
    };
    Delivery postAndWait(const Notification& notification, std::chrono::milliseconds limit);

    // Whether the last permission check found the service on the bus.
    bool serviceAvailable() const { return serviceFound_.value_or(false); }

    // Where a notification posted now goes: to the service, held until the
    // look for the service under way answers, to the fallback, or nowhere.
    // `serviceFound` is the last look's answer, none before the first;
    // `connected` whether the program is on a session bus.
    enum class Route { service, held, fallback, nowhere };
    static Route route(std::optional<bool> serviceFound, bool looking, bool connected,
                       bool fallbackAvailable);

private:
    // A withdrawable notification: its posting while under way, then the
    // server's id for it; withdrawn while its posting was under way.
    struct Withdrawable {
        std::optional<QDBusPendingCall> posting;
        std::optional<quint32> serverId;
        bool withdrawn = false;
    };

    // Whom a call goes to: the bus itself, or the notification server.
    enum class Peer { bus, server };
    // Every call this poster makes goes through here: `method` of `peer`,
    // answered within `limit`. Without a session bus the call has failed
    // already.
    static QDBusPendingCall call(Peer peer, const char* method, const QVariantList& arguments,
                                 std::chrono::milliseconds limit);
    static QDBusPendingCall notify(const Notification& notification,
                                   std::chrono::milliseconds limit);
    static QDBusPendingCall close(quint32 serverId, std::chrono::milliseconds limit);
    bool fallbackAvailable() const { return fallbackAvailable_ && fallbackAvailable_(); }
    void deliver(const Notification& notification, bool withdrawable);
    // Takes the server's answer to the posting of a withdrawable notification
    // (its id, or nothing when it failed); true when the notification was
    // withdrawn meanwhile, and is closed now.
    bool postingAnswered(const std::string& identifier, const QVariant& serverId);

    // The answer of a look for the service: delivers what waited for it.
    void serviceLookedFor(bool found);
    // A withdrawable notification still held is not shown at all.
    void dropHeld(const std::string& identifier);

    struct Held {
        Notification notification;
        bool withdrawable;
    };

    Fallback fallback_;
    FallbackAvailable fallbackAvailable_;
    std::optional<bool> serviceFound_;
    int looks_ = 0;  // looks for the service under way
    std::vector<Held> held_;
    std::map<std::string, Withdrawable> withdrawable_;
};

}  // namespace scourlet::app
