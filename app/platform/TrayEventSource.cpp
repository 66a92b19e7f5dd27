/*
 * Turns what the session's trays do into TrayEvent values for a single listener, and carries out
 * the watcher queries it is asked for. start() may build an XembedSelection on Qt's own xcb
 * connection; it filters Qt's native events for the tray's MANAGER message and the owner window's
 * destruction, and reports only a change between owned and unowned. watchBus() then follows the
 * watcher's name owner, its two host signals, and a QDBusServiceWatcher over host bus names that
 * followHosts() fills. Every bus query is asynchronous. checkItems() fills unlisted_, which
 * registerItems() later reads and a change of watcher owner clears, so registration works from the
 * last valid answer under the current watcher.
 */
#include "app/platform/TrayEventSource.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

#include "app/platform/DBusAnswers.h"
#include "app/platform/StatusNotifierNames.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace scourlet::app {

namespace {

// Timeout passed to every asyncCall here; past it the bus library delivers an error reply instead
// of an answer.
constexpr int kAskLimitMs = 2000;
// The application makes one icon; Qt's own look for a tray may count a few
// more names, so a few are looked at.
constexpr int kItemsLookedFor = 4;
// How often the owner is looked up again when its window goes before it
// could be followed; the server clears the owner of a destroyed window, so
// this ends at once in practice.
constexpr int kOwnerLookups = 8;

// The caller picks the interface: the Properties interface for Get, the watcher's own for
// RegisterStatusNotifierItem.
QDBusMessage watcherCall(const QString& interface, const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(kStatusNotifierWatcherService),
                                          QString::fromLatin1(kStatusNotifierWatcherPath),
                                          interface, QString::fromLatin1(method));
}

// Calls to the bus daemon itself, used for GetNameOwner and ListNames.
QDBusMessage busCall(const char* method) {
    return QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

// True when `name` starts with any listed prefix; an empty prefix list would make every name
// false.
bool isHostName(const QString& name) {
    for (const char* prefix : kStatusNotifierHostPrefixes) {
        if (name.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

// The watcher's service name is also passed as the interface whose property Get reads.
QDBusMessage watcherProperty(const char* name) {
    QDBusMessage get = watcherCall(QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
    get << QString::fromLatin1(kStatusNotifierWatcherService) << QString::fromLatin1(name);
    return get;
}

// The bus connections of this process's StatusNotifierItems: Qt gives each
// tray icon one of its own, named "org.kde.StatusNotifierItem-<pid>-<n>", n
// counting the icons made in the process.
QList<QDBusConnection> itemConnections() {
    // QDBusConnection(name) attaches to an existing named connection without opening one, so
    // isConnected() keeps only those Qt opened; with pid 4321 and one icon, only "...-4321-1" is
    // kept, and icons numbered past kItemsLookedFor are never seen.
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

// Whether an entry of the watcher's list ("<bus name>" or "<bus name>/<path>")
// names `item`'s connection.
bool lists(const QStringList& listed, const QDBusConnection& item) {
    for (const QString& entry : listed) {
        // The text before the first slash, e.g. ":1.42/StatusNotifierItem" gives ":1.42"; an entry
        // with no slash is taken whole.
        const QString name = entry.section(u'/', 0, 0);
        // Matches either the connection's unique name or the name it was opened under, since a
        // watcher may list either.
        if (name == item.baseService() || name == item.name()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The X side: the owner of the tray selection, followed on Qt's connection.
class TrayEventSource::XembedSelection final : public QAbstractNativeEventFilter {
public:
    // When `screen` is past the last screen, or an atom or the root cannot be had, installed_
    // stays false and lookAgain() and the destructor do nothing.
    XembedSelection(xcb_connection_t* connection, int screen, std::function<void(bool)> changed)
        : connection_(connection), changed_(std::move(changed)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // Screen 1 takes one step from the first screen; screen 0 none.
        for (int i = 0; i < screen && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        if (screens.rem == 0) {
            return;
        }
        root_ = screens.data->root;
        // For screen 0 the selection is "_NET_SYSTEM_TRAY_S0".
        selection_ = internAtom("_NET_SYSTEM_TRAY_S" + std::to_string(screen));
        manager_ = internAtom("MANAGER");
        // A tray that takes the selection says so to the root window's
        // structure listeners (Qt is one already).
        if (selection_ == XCB_ATOM_NONE || manager_ == XCB_ATOM_NONE || !follow(root_)) {
            return;
        }
        // Installed only after every lookup succeeded, so the filter never compares against
        // XCB_ATOM_NONE atoms.
        QCoreApplication::instance()->installNativeEventFilter(this);
        installed_ = true;
    }

    // Removes the filter only if it was installed and the application object still exists.
    ~XembedSelection() override {
        if (installed_ && QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    XembedSelection(const XembedSelection&) = delete;
    XembedSelection& operator=(const XembedSelection&) = delete;

    // Looks up the selection's owner and follows its window; tells when
    // whether there is one changed.
    void lookAgain() {
        if (!installed_) {
            return;
        }
        xcb_window_t owner = XCB_WINDOW_NONE;
        // Each pass asks for the owner again, up to kOwnerLookups times; a lookup that finds no
        // owner ends the loop at once.
        for (int lookup = 0; lookup < kOwnerLookups; ++lookup) {
            owner = selectionOwner();
            if (owner == XCB_WINDOW_NONE || follow(owner)) {
                break;
            }
            // Cleared so that running out of lookups ends with no owner rather than an unfollowed
            // window.
            owner = XCB_WINDOW_NONE;  // its window went before it could be followed
        }
        // Kept even when unchanged in presence, so a DestroyNotify is matched against the current
        // owner after a handover.
        owner_ = owner;
        // changed_ fires only on a transition: an owner moving straight from window A to window B
        // updates owner_ but tells nothing.
        if ((owner != XCB_WINDOW_NONE) != owned_) {
            owned_ = !owned_;
            changed_(owned_);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The mask clears the sent-event bit; the MANAGER message arrives through SendEvent, so
        // unmasked it would never equal XCB_CLIENT_MESSAGE.
        switch (event->response_type & 0x7f) {
            case XCB_CLIENT_MESSAGE: {
                const auto* sent = reinterpret_cast<const xcb_client_message_event_t*>(event);
                // In a MANAGER message the second 32-bit field carries the selection atom, so
                // another screen's tray or another manager is ignored.
                if (sent->window == root_ && sent->type == manager_ && sent->format == 32 &&
                    sent->data.data32[1] == selection_) {
                    lookAgain();
                }
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                // Skipped when no owner is followed, so destruction of an unrelated window never
                // triggers a lookup.
                if (owner_ != XCB_WINDOW_NONE && gone->window == owner_) {
                    lookAgain();
                }
                break;
            }
            default:
                break;
        }
        return false;  // Qt handles every event as before
    }

private:
    // A blocking round trip; only_if_exists 0 creates the atom if needed, and a failed reply gives
    // XCB_ATOM_NONE.
    xcb_atom_t internAtom(const std::string& name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    // A blocking round trip; XCB_WINDOW_NONE both when nothing owns the selection and when the
    // request failed.
    xcb_window_t selectionOwner() const {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
        const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
        std::free(reply);
        return owner;
    }

    // Adds the window's structure events to what Qt's connection hears of
    // it (keeping what Qt asked for); false when the window is gone.
    bool follow(xcb_window_t window) const {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        if (attributes == nullptr) {
            return false;
        }
        // your_event_mask is this connection's, that is Qt's, mask on the window; OR-ing in
        // StructureNotify keeps every event Qt already selected.
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // When StructureNotify is already selected, no request is sent at all.
        const bool heard = mask == attributes->your_event_mask;
        std::free(attributes);
        if (heard) {
            return true;
        }
        // A checked request waits for the server, so a BadWindow for a window already gone comes
        // back here as an error and yields false.
        xcb_generic_error_t* error = xcb_request_check(
            connection_,
            xcb_change_window_attributes_checked(connection_, window, XCB_CW_EVENT_MASK, &mask));
        std::free(error);
        return error == nullptr;
    }

    xcb_connection_t* connection_;
    std::function<void(bool)> changed_;
    bool installed_ = false;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    bool owned_ = false;
};

TrayEventSource::TrayEventSource(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

TrayEventSource::~TrayEventSource() = default;

TrayPolicy::Watched TrayEventSource::watchable() {
    // "xcb" watches both bus and X, "wayland" only the bus, any other platform nothing.
    const QString platform = QGuiApplication::platformName();
    const bool x11 = platform == QLatin1String("xcb");
    return {.statusNotifier = x11 || platform == QLatin1String("wayland"), .xembed = x11};
}

void TrayEventSource::start(TrayPolicy::Watched watched, Listener listener) {
    listener_ = std::move(listener);
    // XEmbed needs Qt's X11 native interface with a live connection; without it only the bus is
    // watched.
    if (watched.xembed) {
        auto* x11 = qGuiApp != nullptr
                        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                        : nullptr;
        if (x11 != nullptr && x11->connection() != nullptr) {
            // The default screen of Qt's Display, or screen 0 when Qt exposes no Display.
            const int screen = x11->display() != nullptr ? XDefaultScreen(x11->display()) : 0;
            xembed_ =
                std::make_unique<XembedSelection>(x11->connection(), screen, [this](bool owned) {
                    tell({owned ? TrayEvent::Kind::xembedAnnounced : TrayEvent::Kind::xembedGone});
                });
        }
    }
    // Without a connected bus nothing is set up on it, so askHost() answers would come back
    // failed.
    if (watched.statusNotifier && bus_.isConnected()) {
        watchBus();
    }
    if (xembed_) {
        // Runs last and synchronously: owned_ starts false, so a tray already present produces
        // xembedAnnounced before start() returns.
        xembed_->lookAgain();  // a tray there already
    }
}

void TrayEventSource::tell(const TrayEvent& event) {
    // Events raised before start() or with an empty listener are dropped.
    if (listener_) {
        listener_(event);
    }
}

void TrayEventSource::watchBus() {
    const QString service = QString::fromLatin1(kStatusNotifierWatcherService);
    // Parented to this, so it lives exactly as long as the source; a lost name arrives as an empty
    // new owner.
    auto* names =
        new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                watcherOwnedBy(newOwner);
            });
    const QString path = QString::fromLatin1(kStatusNotifierWatcherPath);
    // String-based SLOT connections for the watcher's signals on its own path and interface.
    bus_.connect(service, path, service, QStringLiteral("StatusNotifierHostRegistered"), this,
                 SLOT(hostRegistered()));
    bus_.connect(service, path, service, QStringLiteral("StatusNotifierHostUnregistered"), this,
                 SLOT(hostUnregistered()));
    // Starts with no names; followHosts() adds them and hostNameGone() removes them.
    hosts_ = new QDBusServiceWatcher(this);
    hosts_->setConnection(bus_);
    hosts_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(hosts_, &QDBusServiceWatcher::serviceUnregistered, this,
            &TrayEventSource::hostNameGone);
    // The watcher may be there already. The bus answers after any change of
    // owner it announced before, so its answer is the latest word.
    QDBusMessage look = busCall("GetNameOwner");
    look << service;
    // The answer takes the same path as an owner-change announcement, so a value equal to the
    // known owner is dropped there.
    whenAnswered(this, bus_.asyncCall(look, kAskLimitMs), [this](const QDBusMessage& reply) {
        watcherOwnedBy(firstArgument(reply).toString());
    });
}

void TrayEventSource::watcherOwnedBy(const QString& owner) {
    // Makes a GetNameOwner answer and a serviceOwnerChanged for the same owner count once.
    if (owner == watcherOwner_) {
        return;
    }
    // A handover from A to B tells watcherVanished then watcherAppeared; none to A tells only
    // appeared, A to none only vanished.
    const bool was = !watcherOwner_.isEmpty();
    watcherOwner_ = owner;
    // The previous watcher's listing no longer applies, so registerItems() has nothing to send
    // until the next valid checkItems().
    unlisted_.clear();
    if (was) {
        tell({TrayEvent::Kind::watcherVanished});
    }
    if (!owner.isEmpty()) {
        tell({TrayEvent::Kind::watcherAppeared});
        // A new watcher means its hosts' names are looked up again.
        followHosts();
    }
}

void TrayEventSource::hostRegistered() {
    // Told before the names are looked up, independently of whether any new host name is found.
    tell({TrayEvent::Kind::hostRegistered});
    followHosts();
}

void TrayEventSource::followHosts() {
    whenAnswered(this, bus_.asyncCall(busCall("ListNames"), kAskLimitMs),
                 [this](const QDBusMessage& reply) {
                     QStringList added;
                     const QStringList followed = hosts_->watchedServices();
                     for (const QString& name : firstArgument(reply).toStringList()) {
                         // Only names not already followed are added, so repeated lookups never
                         // follow a name twice.
                         if (isHostName(name) && !followed.contains(name)) {
                             hosts_->addWatchedService(name);
                             added.append(name);
                         }
                     }
                     // Nothing new was followed, so no second listing is requested.
                     if (added.isEmpty()) {
                         return;
                     }
                     // A name whose owner went before it was followed is told
                     // all the same: the bus answers this after the follow
                     // took effect.
                     whenAnswered(this, bus_.asyncCall(busCall("ListNames"), kAskLimitMs),
                                  [this, added](const QDBusMessage& again) {
                                      const QVariant names = firstArgument(again);
                                      // A failed second listing leaves the added names followed,
                                      // with no departure told.
                                      if (!names.isValid()) {
                                          return;
                                      }
                                      const QStringList listed = names.toStringList();
                                      // Each added name missing from the second listing is treated
                                      // as gone; hostNameGone() removes it, which stops a later
                                      // unregistration notice from telling it again.
                                      for (const QString& name : added) {
                                          if (!listed.contains(name)) {
                                              hostNameGone(name);
                                          }
                                      }
                                  });
                 });
}

void TrayEventSource::hostNameGone(const QString& name) {
    // Told once per name followed, whichever way its departure is seen first.
    if (hosts_->removeWatchedService(name)) {
        tell({TrayEvent::Kind::hostUnregistered});
    }
}

void TrayEventSource::hostUnregistered() {
    // Not tied to hosts_: a host reported both by the watcher and by its followed name yields two
    // hostUnregistered events.
    tell({TrayEvent::Kind::hostUnregistered});
}

void TrayEventSource::askHost(std::uint64_t ask) {
    whenAnswered(this,
                 bus_.asyncCall(watcherProperty("IsStatusNotifierHostRegistered"), kAskLimitMs),
                 [this, ask](const QDBusMessage& reply) {
                     // No valid value gives failed, true gives yes, false gives no; `ask` is
                     // echoed so the caller can pair answer and question.
                     const QVariant registered = firstArgument(reply);
                     using Answer = TrayEvent::Answer;
                     tell({TrayEvent::Kind::hostAnswered, ask,
                           !registered.isValid() ? Answer::failed
                           : registered.toBool() ? Answer::yes
                                                 : Answer::no});
                 });
}

void TrayEventSource::checkItems(std::uint64_t ask) {
    whenAnswered(this,
                 bus_.asyncCall(watcherProperty("RegisteredStatusNotifierItems"), kAskLimitMs),
                 [this, ask](const QDBusMessage& reply) {
                     const QVariant listed = firstArgument(reply);
                     using Answer = TrayEvent::Answer;
                     // A failed answer leaves unlisted_ as it was.
                     if (!listed.isValid()) {
                         tell({TrayEvent::Kind::itemsAnswered, ask, Answer::failed});
                         return;
                     }
                     // Rebuilt from scratch: with items -1 and -2 open and only -1's unique name
                     // listed, unlisted_ becomes [-2's name] and the answer is no.
                     unlisted_.clear();
                     for (const QDBusConnection& item : itemConnections()) {
                         if (!lists(listed.toStringList(), item)) {
                             unlisted_.append(item.name());
                         }
                     }
                     tell({TrayEvent::Kind::itemsAnswered, ask,
                           unlisted_.isEmpty() ? Answer::yes : Answer::no});
                 });
}

void TrayEventSource::registerItems() {
    for (const QString& name : std::as_const(unlisted_)) {
        // Reattaches by name and skips a connection that has closed since the check.
        QDBusConnection item(name);
        if (!item.isConnected()) {
            continue;
        }
        // As Qt registers its item: from the item's own connection, by that
        // connection's unique name. The next check tells whether it took.
        QDBusMessage add = watcherCall(QString::fromLatin1(kStatusNotifierWatcherService),
                                       "RegisterStatusNotifierItem");
        // The argument is the item connection's unique name, and the call goes out on that same
        // connection.
        add << item.baseService();
        // The reply is not awaited; whether registration took is seen only through the next
        // checkItems().
        item.asyncCall(add, kAskLimitMs);
    }
}

TrayProtocol TrayEventSource::madeIconProtocol() {
    // Any open item connection among the first kItemsLookedFor names counts as a
    // StatusNotifierItem; none means XEmbed.
    return itemConnections().isEmpty() ? TrayProtocol::xembed : TrayProtocol::statusNotifier;
}

}  // namespace scourlet::app
