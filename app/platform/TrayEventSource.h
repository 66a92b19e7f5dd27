// TrayEventSource: what the session's trays do, as TrayPolicy's events, and
// the questions TrayPolicy puts to the StatusNotifierWatcher. It decides
// nothing.
//
// On the session bus: the watcher's name (org.kde.StatusNotifierWatcher)
// gaining and losing its owner, and the watcher's StatusNotifierHostRegistered
// and StatusNotifierHostUnregistered signals. Not every watcher sends the
// latter (status-notifier-watcher does not), so the hosts' own bus names
// ("org.kde.StatusNotifierHost-<id>", see StatusNotifierNames.h) are looked
// up when the watcher appears and when a host registers, and each one found
// losing its owner is told as a host that left; a host that owns no such
// name is seen leaving only where the watcher says so. On request, whether a
// host is registered, whether the watcher lists this process's
// StatusNotifierItems (each on a bus connection of its own that Qt names
// "org.kde.StatusNotifierItem-<pid>-<n>"), and registering those it does not
// list, as Qt does. Nothing is sent to the watcher unless asked for, and
// nothing to the bus while nothing changes.
//
// On X, through Qt's own connection to the display Qt opened (whatever
// DISPLAY says): a tray taking the selection _NET_SYSTEM_TRAY_S<screen> (the
// MANAGER message it sends to the root window), and the owner's window being
// destroyed. Qt reads every event of its connection, those that arrive while
// a reply is awaited included, and hands each to the native event filter
// installed here, so no announcement is lost.
//
//   TrayEventSource source(QDBusConnection::sessionBus());
//   source.start(TrayEventSource::watchable(), [&](const TrayEvent& event) { ... });
//   source.askHost(7);   // later: a hostAnswered event with ask 7
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include "app/tray/TrayPolicy.h"

class QDBusServiceWatcher;

namespace scourlet::app {

class TrayEventSource final : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const TrayEvent&)>;

    explicit TrayEventSource(QDBusConnection bus, QObject* parent = nullptr);
    ~TrayEventSource() override;

    // What can be watched on this platform: the bus on X11 and Wayland, the
    // X display on X11.
    static TrayPolicy::Watched watchable();
    // Begins handing events to `listener`, an XEmbed tray that is there
    // already before returning. Without a bus connection only X is watched.
    void start(TrayPolicy::Watched watched, Listener listener);

    // Asks the watcher whether a host is registered: a hostAnswered event
    // with `ask` follows, failed when the watcher did not answer.
    void askHost(std::uint64_t ask);
    // Asks the watcher whether it lists every item of this process: an
    // itemsAnswered event with `ask` follows.
    void checkItems(std::uint64_t ask);
    // Registers with the watcher, as Qt does, the items its last answer to
    // checkItems did not list.
    void registerItems();
    // The protocol of the icon Qt made in this process: a StatusNotifierItem
    // when the bus connection of one is open, XEmbed otherwise.
    static TrayProtocol madeIconProtocol();

private Q_SLOTS:
    // The watcher's signals (only a string slot connects a bus signal).
    void hostRegistered();
    void hostUnregistered();

private:
    class XembedSelection;

    void tell(const TrayEvent& event);
    void watchBus();
    // The watcher's name is owned by `owner` now (none when empty).
    void watcherOwnedBy(const QString& owner);
    // Looks up the hosts' bus names and follows those not followed yet.
    void followHosts();
    // Tells a followed host's name losing its owner.
    void hostNameGone(const QString& name);

    QDBusConnection bus_;
    Listener listener_;
    QString watcherOwner_;
    QStringList unlisted_;
    QDBusServiceWatcher* hosts_ = nullptr;
    std::unique_ptr<XembedSelection> xembed_;
};

}  // namespace scourlet::app
