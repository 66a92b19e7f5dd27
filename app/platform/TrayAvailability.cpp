/*
 * Tracks whether a tray can take an icon, by two routes at once: on X11, its own xcb connection
 * watches the screen's system tray selection, and on the session bus, the StatusNotifierWatcher's
 * owner and its IsStatusNotifierHostRegistered property are followed. start() sets both up and
 * stop() takes them down; replies, timers and signals that arrive after stop() are dropped by
 * checking watching_. Host state moves from unregistered to registered to settled, the last only
 * after kHostSettleMs without a change. Every change that matters is announced through changed(),
 * which listeners answer by reading the state again.
 */
#include "app/platform/TrayAvailability.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSocketNotifier>

#include "app/platform/StatusNotifierNames.h"

namespace scourlet::app {

namespace {

// While a watcher has no host, it is asked again after these waits, doubling:
// some watchers are slow to publish their object after taking their name,
// and a host that registers without the signal is still seen.
constexpr int kFirstAskAgainMs = 250;
// A watcher without a host is asked again after 250, 500, 1000, 2000, 4000 and then 8000 ms each
// time, until a host registers or the watcher changes.
constexpr int kLongestAskAgainMs = 8000;
constexpr int kAskTimeoutMs = 2000;
// How long a host that has just registered is given to read the watcher's
// items before one registers.
constexpr int kHostSettleMs = 500;

}  // namespace

// The X side: a connection of its own that hears a tray take the selection.
class TrayAvailability::XembedSelection {
public:
    // Any failed step returns with usable_ still false, so owned() answers false from then on; the
    // destructor still disconnects whatever connection was opened.
    explicit XembedSelection(TrayAvailability& owner) {
        int screenNumber = 0;
        // xcb_connect fills screenNumber with the default screen that the display name asks for.
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // Walks the root list to that screen; when the server lists fewer screens, rem reaches 0
        // and the constructor gives up.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        if (screens.rem == 0) {
            return;
        }
        root_ = screens.data->root;
        // The selection is per screen, so screen 0 gives "_NET_SYSTEM_TRAY_S0" and screen 1 gives
        // "_NET_SYSTEM_TRAY_S1".
        selection_ = internAtom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
        manager_ = internAtom("MANAGER");
        if (selection_ == XCB_ATOM_NONE || manager_ == XCB_ATOM_NONE) {
            return;
        }
        // A tray that takes the selection says so to the root window's
        // structure listeners.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        // Qt's event loop watches the xcb socket, so that the server's events are read without a
        // thread of their own.
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                      QSocketNotifier::Read);
        // The lambda captures this, and the notifier it hangs on belongs to this object, so the
        // connection ends together with the XembedSelection.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &owner, [this, &owner] {
            if (readEvents()) {
                Q_EMIT owner.changed();
            }
        });
        usable_ = true;
    }

    ~XembedSelection() {
        // The notifier goes first, so that it never wakes on a socket that xcb_disconnect has
        // closed.
        notifier_.reset();
        xcb_disconnect(connection_);
    }

    XembedSelection(const XembedSelection&) = delete;
    XembedSelection& operator=(const XembedSelection&) = delete;

    bool owned() const {
        if (!usable_ || xcb_connection_has_error(connection_) != 0) {
            return false;
        }
        // Each call is a blocking round trip to the X server, made on the thread that asks.
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
        const bool owned = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return owned;
    }

private:
    xcb_atom_t internAtom(const std::string& name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    // Reads what the server sent; true when a tray announced itself.
    bool readEvents() {
        bool announced = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // Masking off the high bit also matches events that another client sent, which is how
            // a tray's MANAGER announcement arrives.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                // Only a MANAGER message naming this screen's selection counts. The loop runs on
                // regardless, so that every queued event is drained and freed.
                announced = announced || (message->type == manager_ && message->format == 32 &&
                                          message->data.data32[1] == selection_);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection_) != 0) {
            notifier_->setEnabled(false);  // the display went away: nothing more to hear
        }
        return announced;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool usable_ = false;
};

TrayAvailability::TrayAvailability(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Single shot, because each answer decides whether and when to ask again.
    askTimer_.setSingleShot(true);
    connect(&askTimer_, &QTimer::timeout, this, &TrayAvailability::askHost);
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        // Copies the registration as it stands when the wait ends; an unregistration during the
        // wait stops this timer in hostAnswered().
        hostSettled_ = hostRegistered_;
        Q_EMIT changed();
    });
}

TrayAvailability::~TrayAvailability() = default;

void TrayAvailability::start() {
    if (watching_) {
        return;
    }
    watching_ = true;
    // XEmbed trays exist only on X11; on other platforms xembedTray() answers false.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        xembed_ = std::make_unique<XembedSelection>(*this);
    }
    // Without a bus only the X side can answer, and one changed() lets listeners read that first
    // state.
    if (!bus_.isConnected()) {
        Q_EMIT changed();
        return;
    }
    auto* names = new QDBusServiceWatcher(QString::fromLatin1(kStatusNotifierWatcherService), bus_,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                watcherOwnerChanged(newOwner);
            });
    // Only a string slot connects a bus signal.
    bus_.connect(QString::fromLatin1(kStatusNotifierWatcherService),
                 QString::fromLatin1(kStatusNotifierWatcherPath),
                 QString::fromLatin1(kStatusNotifierWatcherService),
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    // The watcher may be there already.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << QString::fromLatin1(kStatusNotifierWatcherService);
    // GetNameOwner fails when nobody owns the name, and that failure takes the else branch:
    // changed() with no watcher.
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kAskTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        // The owner-change signal may have arrived before this reply, and in that case it has
        // already set the state up.
        if (watching_ && !watcherPresent_ && reply.type() == QDBusMessage::ReplyMessage) {
            watcherOwnerChanged(reply.arguments().value(0).toString());
        } else {
            Q_EMIT changed();
        }
    });
}

void TrayAvailability::stop() {
    // From here on, pending replies and the owner-change callback find watching_ false and do
    // nothing.
    watching_ = false;
    askTimer_.stop();
    settleTimer_.stop();
    bus_.disconnect(QString::fromLatin1(kStatusNotifierWatcherService),
                    QString::fromLatin1(kStatusNotifierWatcherPath),
                    QString::fromLatin1(kStatusNotifierWatcherService),
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    // Often called from a handler of changed(), which the watchers below may
    // be emitting: they go once control is back in the event loop.
    for (QDBusServiceWatcher* names : findChildren<QDBusServiceWatcher*>()) {
        names->disconnect(this);
        names->deleteLater();
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // start() may run again before this queued call; in that case watching_ is true and
            // the new X side stays.
            if (!watching_) {
                xembed_.reset();
            }
        },
        Qt::QueuedConnection);
}

bool TrayAvailability::xembedTray() const {
    return xembed_ && xembed_->owned();
}

void TrayAvailability::watcherOwnerChanged(const QString& newOwner) {
    if (!watching_) {
        return;
    }
    // An empty owner means the watcher left. Host state is cleared either way, because a new
    // watcher starts with no hosts.
    watcherPresent_ = !newOwner.isEmpty();
    hostRegistered_ = false;
    hostSettled_ = false;
    askTimer_.stop();
    settleTimer_.stop();
    if (watcherPresent_) {
        nextAskMs_ = kFirstAskAgainMs;
        askHost();
    }
    Q_EMIT changed();
}

void TrayAvailability::hostRegistered() {
    if (!watching_) {
        return;
    }
    // A host that has just registered resets the wait, so it is seen at once rather than after the
    // longest back-off.
    nextAskMs_ = kFirstAskAgainMs;
    askHost();
}

void TrayAvailability::askHost() {
    if (!watching_ || !watcherPresent_) {
        return;
    }
    // Only one Get is outstanding at a time. A request made meanwhile sets askAgain_, and the
    // reply then asks again, so no signal is lost.
    if (askInFlight_) {
        askAgain_ = true;
        return;
    }
    askInFlight_ = true;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kStatusNotifierWatcherService),
        QString::fromLatin1(kStatusNotifierWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kStatusNotifierWatcherService)
        << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get, kAskTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        // An error, a timeout or an empty reply counts as no host, and leads to another ask after
        // the back-off.
        const bool answered =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        hostAnswered(
            answered,
            answered && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool());
    });
}

void TrayAvailability::hostAnswered(bool answered, bool registered) {
    askInFlight_ = false;
    if (!watching_ || !watcherPresent_) {
        return;
    }
    if (askAgain_) {
        askAgain_ = false;
        askHost();
        return;
    }
    const bool was = hostRegistered_;
    // For example, false then true starts the settle timer and emits changed(); true then false
    // clears hostSettled_ and schedules another ask.
    hostRegistered_ = answered && registered;
    if (!hostRegistered_) {
        hostSettled_ = false;
        settleTimer_.stop();
        askTimer_.start(nextAskMs_);
        nextAskMs_ = std::min(nextAskMs_ * 2, kLongestAskAgainMs);
    } else if (!was) {
        settleTimer_.start(kHostSettleMs);
    }
    // Only a change in registration is announced here; the settled state is announced when the
    // settle timer fires.
    if (hostRegistered_ != was) {
        Q_EMIT changed();
    }
}

}  // namespace scourlet::app
