/*
 * Gives the tray tests their shared helpers. On the X side, the program's mapped windows are told
 * apart by size, the pointer and keys are driven through xdotool, and trayer is started with its
 * output thrown away. TrayBus first connects to the private bus named in the environment, then
 * starts hosts, watchers and the program on it. itemRegistered must succeed before callMenu,
 * layout, shownRow, click or open, because it fills item_ and menuPath_, which every menu call is
 * sent to. Rows are read from GetLayout's nested reply and are matched by the text a host would
 * show.
 */
#include "e2e/TrayBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QTest>

#include "DBusMenuHost.h"

namespace scourlet::app {

using testing::visibleWindows;
using testing::waitUntil;
using testing::XWindow;

// Returns the first mapped window that fits the size asked for. A 22×22 icon counts as small, and
// a 200×300 menu counts as tall. A window 80 pixels tall with a width over 64 fits neither, so it
// is never returned.
std::optional<XWindow> programWindow(bool menu) {
    for (const XWindow& window : visibleWindows(QStringLiteral("scourlet-app"))) {
        const bool tall = window.geometry.height() >= 100;
        const bool small = window.geometry.width() <= 64 && window.geometry.height() <= 64;
        if ((menu && tall) || (!menu && small)) {
            return window;
        }
    }
    return std::nullopt;
}

// False when xdotool exits with a nonzero code or has not finished within 10 s.
bool xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

bool clickOn(const XWindow& window, const QString& button) {
    const QPoint centre = window.geometry.center();
    return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                    QString::number(centre.y()), QStringLiteral("click"), button});
}

bool startTrayer(QProcess& tray) {
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.setStandardErrorFile(QProcess::nullDevice());
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                QStringLiteral("false")});
    // Success needs both the process started and a visible "panel" window within kLimitMs.
    return tray.waitForStarted(10000) &&
           waitUntil([] { return !visibleWindows(QStringLiteral("panel")).isEmpty(); }, kLimitMs);
}

bool TrayBus::connectToTestBus() {
    busAddress_ = qEnvironmentVariable("SCOURLET_TEST_SESSION_BUS");
    if (busAddress_.isEmpty()) {
        return false;
    }
    bus_ = QDBusConnection::connectToBus(busAddress_, QStringLiteral("scourlet-test-bus"));
    return bus_.isConnected();
}

// Blocks for up to 10 s. On failure or timeout it returns an error message rather than a reply,
// which callers check by its type.
QDBusMessage TrayBus::callMenu(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        item_, menuPath_, QStringLiteral("com.canonical.dbusmenu"), method);
    call.setArguments(arguments);
    return bus_.call(call, QDBus::Block, 10000);
}

QList<ExportedRow> TrayBus::layout() {
    // Parent 0 with depth -1 asks for the whole tree, and an empty property list asks for every
    // property. The tree is the second reply argument, after the revision.
    const QDBusMessage reply = callMenu(QStringLiteral("GetLayout"), {0, -1, QStringList()});
    QList<ExportedRow> rows;
    // An empty list stands for a failed call, not for an empty menu.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        return rows;
    }
    const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
    int rootId = 0;
    QVariantMap rootProperties;
    root.beginStructure();
    root >> rootId >> rootProperties;
    // Only the root's direct children become rows. Each child's own children array is left unread.
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        ExportedRow row;
        QVariantMap properties;
        item.beginStructure();
        item >> row.id >> properties;
        item.endStructure();
        row.label = properties.value(QStringLiteral("label")).toString();
        // Absent properties keep dbusmenu's defaults: visible, not a separator, and toggle-state
        // -1.
        row.visible = properties.value(QStringLiteral("visible"), true).toBool();
        row.separator =
            properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
        row.toggleState = properties.value(QStringLiteral("toggle-state"), -1).toInt();
        rows.append(row);
    }
    root.endArray();
    root.endStructure();
    return rows;
}

std::optional<ExportedRow> TrayBus::shownRow(const QString& label) {
    for (const ExportedRow& row : layout()) {
        // The exported label is passed through testing::hostShows, so tests name a row by its
        // on-screen text. The first match in layout order wins.
        if (row.visible && !row.separator &&
            fromUtf8(testing::hostShows(row.label.toStdString())) == label) {
            return row;
        }
    }
    return std::nullopt;
}

void TrayBus::click(int id) {
    // As a tray sends it: the id, "clicked", no data, a timestamp.
    const QDBusMessage reply =
        callMenu(QStringLiteral("Event"),
                 {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    // A failing QCOMPARE returns from click only, so the caller goes on unless the test framework
    // has already stopped it.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
}

void TrayBus::open() {
    // AboutToShow followed by an "opened" event on the root id 0 is what a host sends before it
    // shows the menu.
    QCOMPARE(callMenu(QStringLiteral("AboutToShow"), {0}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(callMenu(QStringLiteral("Event"),
                      {0, QStringLiteral("opened"), QVariant::fromValue(QDBusVariant(0)), 0u})
                 .type(),
             QDBusMessage::ReplyMessage);
}

bool TrayBus::startOnBus(QProcess& process, const QString& program, const QStringList& arguments) {
    QProcessEnvironment onBus = QProcessEnvironment::systemEnvironment();
    onBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    // NO_AT_BRIDGE=1 turns off the accessibility bridge in GTK programs started on the bus.
    onBus.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    process.setProcessEnvironment(onBus);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForStarted(10000);
}

bool TrayBus::startProgram(const testing::ProgramHome& home, QProcess& app) {
    // Only standard output is discarded. Standard error stays readable for errorsSoFar.
    app.setStandardOutputFile(QProcess::nullDevice());
    return home.start(app, home.environment(busAddress_));
}

bool TrayBus::watcherPresent() {
    return bus_.interface()->isServiceRegistered(kWatcher).value();
}

bool TrayBus::hostRegistered() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kWatcher, QStringLiteral("IsStatusNotifierHostRegistered")});
    // A failed or timed-out call has no arguments, and that chain then yields false.
    return bus_.call(get, QDBus::Block, 2000)
        .arguments()
        .value(0)
        .value<QDBusVariant>()
        .variant()
        .toBool();
}

bool TrayBus::startTray(QProcess& tray, bool withWatcher) {
    QStringList arguments{QStringLiteral("--top"), QStringLiteral("--end")};
    if (withWatcher) {
        arguments.append(QStringLiteral("-w"));
    }
    // gtk-sni-tray-standalone sometimes ends at start, when its own watcher
    // is not serving yet as its host registers: started again, as a person
    // would restart a panel that crashed.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!startOnBus(tray, QStringLiteral("gtk-sni-tray-standalone"), arguments)) {
            return false;
        }
        // Stops waiting once the tray has either ended or registered its host. Only a tray that is
        // still running counts as started.
        if (waitUntil([&] { return tray.state() != QProcess::Running || hostRegistered(); },
                      kLimitMs) &&
            tray.state() == QProcess::Running) {
            return true;
        }
        qWarning("gtk-sni-tray-standalone ended at start (attempt %d)", attempt);
        // The same QProcess is reused, so it must have finished before the next start.
        tray.waitForFinished(kLimitMs);
    }
    return false;
}

bool TrayBus::itemRegistered(int limitMs) {
    // Cleared first, so a failure never leaves an older item's address behind.
    item_.clear();
    menuPath_.clear();
    const bool listed = waitUntil(
        [&] {
            QDBusMessage get = QDBusMessage::createMethodCall(
                kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get.setArguments({kWatcher, QStringLiteral("RegisteredStatusNotifierItems")});
            const QDBusMessage reply = bus_.call(get, QDBus::Block, 2000);
            const QStringList items =
                reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
            if (items.isEmpty()) {
                return false;
            }
            // Keeps the bus name before the first '/', so ":1.42/StatusNotifierItem" gives
            // ":1.42". Only the first listed item is used.
            item_ = items.first().section(u'/', 0, 0);
            return true;
        },
        limitMs, 100);
    if (!listed) {
        return false;
    }
    QDBusMessage getMenu = QDBusMessage::createMethodCall(
        item_, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    getMenu.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    menuPath_ = bus_.call(getMenu)
                    .arguments()
                    .value(0)
                    .value<QDBusVariant>()
                    .variant()
                    .value<QDBusObjectPath>()
                    .path();
    // True only when the item also reported a menu path.
    return !menuPath_.isEmpty();
}

}  // namespace scourlet::app
