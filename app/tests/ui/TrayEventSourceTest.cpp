// TrayEventSource on a private session bus and X server (run-with-session-bus.sh
// and run-under-xvfb.sh): the watcher is an object this test serves on a bus
// connection of its own, and the XEmbed tray a window of the test's own X
// connection that takes the tray selection.
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QTest>

#include "QtTestMain.h"
#include "app/platform/StatusNotifierNames.h"
#include "app/platform/TrayEventSource.h"

namespace scourlet::app {

// org.kde.StatusNotifierWatcher as far as the application uses it.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    bool host = false;
    QStringList items;

    bool isHostRegistered() const { return host; }
    QStringList registeredItems() const { return items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { items.append(service); }

Q_SIGNALS:
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();
};

namespace {

using Kind = TrayEvent::Kind;
using Answer = TrayEvent::Answer;

// What the source told, one line each: "<kind>" or "<kind> <ask> <answer>".
class Told {
public:
    TrayEventSource::Listener listener() {
        return [this](const TrayEvent& event) { lines.append(describe(event)); };
    }
    // Waits until `line` is told; false when it was not within five seconds.
    bool comes(const QString& line) {
        return QTest::qWaitFor([&] { return lines.contains(line); }, 5000);
    }

    QStringList lines;

private:
    static QString describe(const TrayEvent& event) {
        static const char* const kinds[] = {"started",        "watcherAppeared",  "watcherVanished",
                                            "hostRegistered", "hostUnregistered", "hostAnswered",
                                            "itemsAnswered",  "xembedAnnounced",  "xembedGone",
                                            "iconMade",       "timePassed",       "quit"};
        QString line = QString::fromLatin1(kinds[static_cast<int>(event.kind)]);
        if (event.kind == Kind::hostAnswered || event.kind == Kind::itemsAnswered) {
            static const char* const answers[] = {"yes", "no", "failed"};
            line += QStringLiteral(" %1 %2").arg(event.ask).arg(
                QString::fromLatin1(answers[static_cast<int>(event.answer)]));
        }
        return line;
    }
};

// A client of the X server of its own, as a tray is.
class XClient {
public:
    XClient() : connection_(xcb_connect(nullptr, &screenNumber_)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber_; ++i) {
            xcb_screen_next(&screens);
        }
        screen_ = screens.data;
        selection_ = atom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber_));
        manager_ = atom("MANAGER");
    }
    ~XClient() { xcb_disconnect(connection_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Makes a window that takes the tray selection and announces it as a
    // tray does; returns once the server has sent the announcement on.
    xcb_window_t becomeTray() {
        const xcb_window_t tray = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, tray, screen_->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        xcb_set_selection_owner(connection_, tray, selection_, XCB_CURRENT_TIME);
        xcb_client_message_event_t announcement{};
        announcement.response_type = XCB_CLIENT_MESSAGE;
        announcement.format = 32;
        announcement.window = screen_->root;
        announcement.type = manager_;
        announcement.data.data32[0] = XCB_CURRENT_TIME;
        announcement.data.data32[1] = selection_;
        announcement.data.data32[2] = tray;
        xcb_send_event(connection_, 0, screen_->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&announcement));
        roundTrip(connection_);
        return tray;
    }
    void destroy(xcb_window_t window) {
        xcb_destroy_window(connection_, window);
        roundTrip(connection_);
    }

    // Sends a request on `connection` and waits for its reply.
    static void roundTrip(xcb_connection_t* connection) {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

private:
    xcb_atom_t atom(const std::string& name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
};

}  // namespace

class TrayEventSourceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void watcherHostAndItemsOnTheBus();
    void hostsSeenLeavingByTheirOwnNames();
    void xembedTrayOnQtsOwnConnection();
};

void TrayEventSourceTest::watcherHostAndItemsOnTheBus() {
    const QString address = qEnvironmentVariable("SCOURLET_TEST_SESSION_BUS");
    QVERIFY2(!address.isEmpty(), "run-with-session-bus.sh hands over the private bus");
    const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("source"));
    QDBusConnection watcherBus = QDBusConnection::connectToBus(address, QStringLiteral("watcher"));
    QVERIFY(bus.isConnected() && watcherBus.isConnected());

    TrayEventSource source(bus);
    Told told;
    source.start({.statusNotifier = true}, told.listener());
    QTest::qWait(300);
    QCOMPARE(told.lines, QStringList());  // no watcher, nothing to tell

    FakeStatusNotifierWatcher watcher;
    QVERIFY(watcherBus.registerObject(QString::fromLatin1(kStatusNotifierWatcherPath), &watcher,
                                      QDBusConnection::ExportAllContents));
    QVERIFY(watcherBus.registerService(QString::fromLatin1(kStatusNotifierWatcherService)));
    QVERIFY(told.comes(QStringLiteral("watcherAppeared")));
    source.askHost(1);
    QVERIFY(told.comes(QStringLiteral("hostAnswered 1 no")));

    // A source that starts with the watcher there finds it at once.
    TrayEventSource later(bus);
    Told toldLater;
    later.start({.statusNotifier = true}, toldLater.listener());
    QVERIFY(toldLater.comes(QStringLiteral("watcherAppeared")));

    watcher.host = true;
    Q_EMIT watcher.StatusNotifierHostRegistered();
    QVERIFY(told.comes(QStringLiteral("hostRegistered")));
    source.askHost(2);
    QVERIFY(told.comes(QStringLiteral("hostAnswered 2 yes")));
    Q_EMIT watcher.StatusNotifierHostUnregistered();
    QVERIFY(told.comes(QStringLiteral("hostUnregistered")));

    // An item of this process, on a connection named as Qt names it, that the
    // watcher does not list: registered from that connection by its unique
    // name.
    QCOMPARE(TrayEventSource::madeIconProtocol(), TrayProtocol::xembed);
    const QString itemName = QString::fromLatin1(kStatusNotifierItemConnectionPrefix) +
                             QString::number(QCoreApplication::applicationPid()) +
                             QStringLiteral("-1");
    const QDBusConnection item = QDBusConnection::connectToBus(address, itemName);
    QCOMPARE(TrayEventSource::madeIconProtocol(), TrayProtocol::statusNotifier);
    source.checkItems(3);
    QVERIFY(told.comes(QStringLiteral("itemsAnswered 3 no")));
    source.registerItems();
    QTRY_COMPARE(watcher.items, QStringList{item.baseService()});
    source.checkItems(4);
    QVERIFY(told.comes(QStringLiteral("itemsAnswered 4 yes")));
    QDBusConnection::disconnectFromBus(itemName);

    // The watcher goes: told, and asking it now fails.
    QVERIFY(watcherBus.unregisterService(QString::fromLatin1(kStatusNotifierWatcherService)));
    QVERIFY(told.comes(QStringLiteral("watcherVanished")));
    source.askHost(5);
    QVERIFY(told.comes(QStringLiteral("hostAnswered 5 failed")));
    QCOMPARE(told.lines.count(QStringLiteral("watcherAppeared")), 1);
}

void TrayEventSourceTest::hostsSeenLeavingByTheirOwnNames() {
    // A watcher that says nothing when a host leaves, as status-notifier-
    // watcher: a host's own bus name losing its owner tells it, once per
    // host, for a host there before the source started and one that
    // registers later. Other names going tell nothing.
    const QString address = qEnvironmentVariable("SCOURLET_TEST_SESSION_BUS");
    QVERIFY2(!address.isEmpty(), "run-with-session-bus.sh hands over the private bus");
    const QDBusConnection bus =
        QDBusConnection::connectToBus(address, QStringLiteral("hosts-source"));
    QDBusConnection watcherBus =
        QDBusConnection::connectToBus(address, QStringLiteral("hosts-watcher"));
    QDBusConnection hostBus = QDBusConnection::connectToBus(address, QStringLiteral("hosts"));
    QVERIFY(bus.isConnected() && watcherBus.isConnected() && hostBus.isConnected());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString first = QStringLiteral("org.kde.StatusNotifierHost-%1-1").arg(pid);
    const QString later = QStringLiteral("org.freedesktop.StatusNotifierHost-%1-2").arg(pid);
    const QString other = QStringLiteral("org.kde.StatusNotifierItem-%1-9").arg(pid);

    FakeStatusNotifierWatcher watcher;
    watcher.host = true;
    QVERIFY(watcherBus.registerObject(QString::fromLatin1(kStatusNotifierWatcherPath), &watcher,
                                      QDBusConnection::ExportAllContents));
    QVERIFY(watcherBus.registerService(QString::fromLatin1(kStatusNotifierWatcherService)));
    QVERIFY(hostBus.registerService(first));
    QVERIFY(hostBus.registerService(other));

    TrayEventSource source(bus);
    Told told;
    source.start({.statusNotifier = true}, told.listener());
    QVERIFY(told.comes(QStringLiteral("watcherAppeared")));
    QVERIFY(hostBus.registerService(later));
    Q_EMIT watcher.StatusNotifierHostRegistered();
    QVERIFY(told.comes(QStringLiteral("hostRegistered")));
    QTest::qWait(500);  // the names are looked up

    QVERIFY(hostBus.unregisterService(other));
    QVERIFY(hostBus.unregisterService(first));
    QVERIFY(told.comes(QStringLiteral("hostUnregistered")));
    QVERIFY(hostBus.unregisterService(later));
    QVERIFY(QTest::qWaitFor(
        [&] { return told.lines.count(QStringLiteral("hostUnregistered")) == 2; }, 5000));
    QTest::qWait(300);
    QCOMPARE(told.lines,
             (QStringList{QStringLiteral("watcherAppeared"), QStringLiteral("hostRegistered"),
                          QStringLiteral("hostUnregistered"), QStringLiteral("hostUnregistered")}));
    QDBusConnection::disconnectFromBus(QStringLiteral("hosts"));
    QDBusConnection::disconnectFromBus(QStringLiteral("hosts-watcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("hosts-source"));
}

void TrayEventSourceTest::xembedTrayOnQtsOwnConnection() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11 != nullptr);
    XClient tray;

    TrayEventSource source(QDBusConnection(QStringLiteral("none")));
    Told told;
    source.start({.xembed = true}, told.listener());
    QCOMPARE(told.lines, QStringList());  // no tray yet

    // The announcement reaches Qt's connection before the reply to a request
    // made on it right after, while nothing takes events: it is read along
    // with that reply, and must still be told.
    const xcb_window_t window = tray.becomeTray();
    XClient::roundTrip(x11->connection());
    QVERIFY(told.comes(QStringLiteral("xembedAnnounced")));

    // A source that starts with the tray there finds it before start returns.
    TrayEventSource later(QDBusConnection(QStringLiteral("none")));
    Told toldLater;
    later.start({.xembed = true}, toldLater.listener());
    QCOMPARE(toldLater.lines, QStringList{QStringLiteral("xembedAnnounced")});

    tray.destroy(window);
    QVERIFY(told.comes(QStringLiteral("xembedGone")));
    QVERIFY(toldLater.comes(QStringLiteral("xembedGone")));
    QCOMPARE(told.lines,
             (QStringList{QStringLiteral("xembedAnnounced"), QStringLiteral("xembedGone")}));
}

SCOURLET_QT_TEST(TrayEventSourceTest);

}  // namespace scourlet::app

#include "TrayEventSourceTest.moc"
