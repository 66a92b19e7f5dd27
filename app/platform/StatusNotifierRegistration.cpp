#include "app/platform/StatusNotifierRegistration.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "app/platform/StatusNotifierNames.h"

namespace scourlet::app {

namespace {

constexpr int kCallTimeoutMs = 2000;
// Quick retries for a watcher that is starting, then slow ones for one that
// takes long to serve its object.
constexpr int kQuickRetries = 20;
constexpr int kQuickRetryMs = 250;
constexpr int kSlowRetries = 25;
constexpr int kSlowRetryMs = 1000;
// The application makes one icon; a few more names are looked at in case.
constexpr int kItemsLookedFor = 4;

QDBusMessage watcherCall(const QString& interface, const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(kStatusNotifierWatcherService),
                                          QString::fromLatin1(kStatusNotifierWatcherPath),
                                          interface, QString::fromLatin1(method));
}

// Whether an entry of the watcher's list ("<bus name>" or "<bus name>/<path>")
// names one of `names`.
bool lists(const QStringList& listed, const QStringList& names) {
    for (const QString& entry : listed) {
        if (names.contains(entry.section(u'/', 0, 0))) {
            return true;
        }
    }
    return false;
}

}  // namespace

StatusNotifierRegistration::StatusNotifierRegistration(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &StatusNotifierRegistration::check);
}

void StatusNotifierRegistration::start() {
    if (started_ || !bus_.isConnected()) {
        return;
    }
    started_ = true;
    auto* names = new QDBusServiceWatcher(QString::fromLatin1(kStatusNotifierWatcherService), bus_,
                                          QDBusServiceWatcher::WatchForRegistration, this);
    connect(names, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierRegistration::checkSoon);
    // Only a string slot connects a bus signal.
    bus_.connect(QString::fromLatin1(kStatusNotifierWatcherService),
                 QString::fromLatin1(kStatusNotifierWatcherPath),
                 QString::fromLatin1(kStatusNotifierWatcherService),
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    checkSoon();
}

void StatusNotifierRegistration::hostRegistered() {
    checkSoon();
}

void StatusNotifierRegistration::checkSoon() {
    // Qt's own registration goes first; this only mends what it missed.
    retriesLeft_ = kQuickRetries + kSlowRetries;
    retry_.start(kQuickRetryMs);
}

void StatusNotifierRegistration::check() {
    if (checking_) {
        checkAgain_ = true;
        return;
    }
    checking_ = true;
    QDBusMessage get = watcherCall(QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
    get << QString::fromLatin1(kStatusNotifierWatcherService)
        << QStringLiteral("RegisteredStatusNotifierItems");
    ask(get, [this](const QDBusMessage& items) {
        if (items.type() != QDBusMessage::ReplyMessage) {
            checked(false);  // no watcher yet, or not serving its object yet
            return;
        }
        const QStringList listed =
            items.arguments().value(0).value<QDBusVariant>().variant().toStringList();
        bool allListed = true;
        for (QDBusConnection& item : itemConnections()) {
            // As Qt registers its item: from the item's own connection, by
            // that connection's unique name.
            if (!lists(listed, {item.baseService(), item.name()})) {
                allListed = false;
                QDBusMessage add = watcherCall(QString::fromLatin1(kStatusNotifierWatcherService),
                                               "RegisterStatusNotifierItem");
                add << item.baseService();
                item.asyncCall(add, kCallTimeoutMs);  // the next check sees whether it took
            }
        }
        checked(allListed);
    });
}

QList<QDBusConnection> StatusNotifierRegistration::itemConnections() {
    // Qt gives each tray icon a bus connection of its own, named
    // "org.kde.StatusNotifierItem-<pid>-<n>", n counting the icons made in
    // the process.
    QList<QDBusConnection> connections;
    for (int n = 1; n <= kItemsLookedFor; ++n) {
        QDBusConnection item(QString::fromLatin1(kStatusNotifierItemConnectionPrefix) +
                             QString::number(QCoreApplication::applicationPid()) + u'-' +
                             QString::number(n));
        if (item.isConnected()) {
            connections.append(item);
        }
    }
    return connections;
}

void StatusNotifierRegistration::checked(bool allListed) {
    checking_ = false;
    if (checkAgain_) {
        checkAgain_ = false;
        check();
        return;
    }
    if (allListed || retriesLeft_ <= 0) {
        return;
    }
    --retriesLeft_;
    retry_.start(retriesLeft_ >= kSlowRetries ? kQuickRetryMs : kSlowRetryMs);
}

void StatusNotifierRegistration::ask(const QDBusMessage& message, Reply reply) {
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [reply = std::move(reply)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                reply(done->reply());
            });
}

}  // namespace scourlet::app
