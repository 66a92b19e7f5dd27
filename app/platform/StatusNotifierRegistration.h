// StatusNotifierRegistration: keeps this process's StatusNotifierItems
// registered with the session's watcher when the watcher restarts.
//
// A tray that restarts takes the watcher's name again, and Qt registers its
// item with it at once, once: a watcher that has taken its name before it
// serves its object answers that call with an error, and Qt never tries
// again, so the icon stays away. This looks a moment after the watcher's name
// appears, and after each StatusNotifierHostRegistered signal, whether the
// watcher lists each item of this process (each on a bus connection of its
// own that Qt names "org.kde.StatusNotifierItem-<pid>-<n>"), registers those
// it does not list as Qt does, and looks again until the watcher lists them
// all or the retries run out. A process without such an item (an XEmbed
// icon) is left alone.
//
//   StatusNotifierRegistration registration(QDBusConnection::sessionBus());
//   registration.start();  // once the icon is shown
//
// Main thread only.
#pragma once

#include <functional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace scourlet::app {

class StatusNotifierRegistration final : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierRegistration(QDBusConnection bus, QObject* parent = nullptr);

    // Begins watching the watcher, and checks the items a moment later.
    void start();

private Q_SLOTS:
    // The watcher's StatusNotifierHostRegistered signal.
    void hostRegistered();

private:
    using Reply = std::function<void(const QDBusMessage&)>;

    // Checks again from the first retry on.
    void checkSoon();
    void check();
    void checked(bool allListed);
    // The connections of this process's StatusNotifierItems.
    static QList<QDBusConnection> itemConnections();
    void ask(const QDBusMessage& message, Reply reply);

    QDBusConnection bus_;
    bool started_ = false;
    bool checking_ = false;
    bool checkAgain_ = false;
    int retriesLeft_ = 0;
    QTimer retry_;
};

}  // namespace scourlet::app
