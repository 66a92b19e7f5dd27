// TrayAvailability: watches the session for a system tray that could show
// the application's icon, before the icon is made.
//
// Two kinds of tray are watched:
// - a StatusNotifierItem tray: the org.kde.StatusNotifierWatcher name on the
//   session bus, and whether a StatusNotifierHost is registered with it (asked
//   when the name appears and on its StatusNotifierHostRegistered signal, and
//   asked again, less and less often, while a watcher has no host);
// - an XEmbed tray: the owner of the X selection _NET_SYSTEM_TRAY_S<screen>,
//   on a connection of its own, told by the MANAGER message a tray sends to
//   the root window when it takes the selection.
// A host counts a moment after it registered, once it has read the watcher's
// items. changed() follows every change; the getters say what is there now. Nothing
// here makes a tray call of Qt's, so Qt's choice of protocol is still open.
//
//   TrayAvailability availability(QDBusConnection::sessionBus());
//   connect(&availability, &TrayAvailability::changed, ...);
//   availability.start();
//
// Main thread only.
#pragma once

#include <memory>

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

namespace scourlet::app {

class TrayAvailability final : public QObject {
    Q_OBJECT
public:
    explicit TrayAvailability(QDBusConnection bus, QObject* parent = nullptr);
    ~TrayAvailability() override;

    // Begins watching; the first answers come through changed().
    void start();
    // Ends every watch and closes the X connection.
    void stop();

    bool statusNotifierWatcher() const { return watcherPresent_; }
    // A host counts once it has been registered for a moment: a host that is
    // still reading the watcher's items when one registers may show that
    // item twice.
    bool statusNotifierHost() const { return watcherPresent_ && hostSettled_; }
    // Asks the X server now; false without an X display.
    bool xembedTray() const;

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    // The watcher's StatusNotifierHostRegistered signal.
    void hostRegistered();

private:
    class XembedSelection;

    void watcherOwnerChanged(const QString& newOwner);
    void askHost();
    void hostAnswered(bool answered, bool registered);

    QDBusConnection bus_;
    bool watching_ = false;
    bool watcherPresent_ = false;
    bool hostRegistered_ = false;
    bool hostSettled_ = false;
    bool askInFlight_ = false;
    bool askAgain_ = false;
    int nextAskMs_ = 0;
    QTimer askTimer_;
    QTimer settleTimer_;
    std::unique_ptr<XembedSelection> xembed_;
};

}  // namespace scourlet::app
