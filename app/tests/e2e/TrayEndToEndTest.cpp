// The built program in a real system tray, driven from outside as a person
// would: a mouse click on the docked icon, keys, the clipboard, and the tray
// host's own D-Bus calls.
//
// XEmbedTrayTest runs under its own Xvfb (run-under-xvfb.sh) with trayer as
// the tray and no session bus, so Qt docks through XEmbed and the menu is a
// window of the program. StatusNotifierTrayTest also has a private session bus
// (run-with-session-bus.sh) with gtk-sni-tray-standalone as watcher and host,
// so Qt exports a StatusNotifierItem and the menu over com.canonical.dbusmenu.
#include <algorithm>
#include <csignal>
#include <map>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "QtTestMain.h"
#include "app/menu/MenuModel.h"
#include "app/menu/MenuText.h"
#include "e2e/DesktopTools.h"
#include "e2e/TrayBus.h"
#include "support/ScopedEnvironment.h"

namespace scourlet::app {

namespace {

using testing::clipboardBecomes;
using testing::copyWithXclip;
using testing::readWithXclip;
using testing::waitUntil;
using testing::XWindow;

}  // namespace

class XEmbedTrayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuStaysOpenAndChoosesWithTheKeyboard();
    void iconDocksInATrayThatComesLater();
    void iconDocksOnTheDisplayNamedOnTheCommandLine();

private:
    // Clicks the icon with `button`, waits for the menu and checks that it
    // stays open for a second; its geometry, or nothing when it failed.
    std::optional<XWindow> openMenu(const XWindow& icon, const QString& button);
};

std::optional<XWindow> XEmbedTrayTest::openMenu(const XWindow& icon, const QString& button) {
    if (!clickOn(icon, button)) {
        return std::nullopt;
    }
    std::optional<XWindow> menu;
    if (!waitUntil([&] { return (menu = programWindow(true)).has_value(); }, kLimitMs)) {
        qWarning("no menu window was mapped after a click with button %s", qPrintable(button));
        return std::nullopt;
    }
    // Open means open: still mapped at every look for a second.
    const bool closed = waitUntil([&] { return !testing::isViewable(menu->id); }, 1000, 100);
    if (closed) {
        qWarning("the menu closed within a second of opening");
        return std::nullopt;
    }
    return menu;
}

void XEmbedTrayTest::menuStaysOpenAndChoosesWithTheKeyboard() {
    QProcess tray;
    Stopped stopTray{tray};
    QVERIFY2(startTrayer(tray), "trayer's panel did not appear");

    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    app.setStandardOutputFile(QProcess::nullDevice());
    QVERIFY(home.start(app));
    std::optional<XWindow> icon;
    QVERIFY2(waitUntil([&] { return (icon = programWindow(false)).has_value(); }, kStartLimitMs),
             "the icon did not dock in the tray");

    // A right click before any link: the short menu, which stays open.
    const std::optional<XWindow> quiet = openMenu(*icon, QStringLiteral("3"));
    QVERIFY(quiet.has_value());
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QVERIFY(waitUntil([&] { return !testing::isViewable(quiet->id); }, kLimitMs));

    const QString tracked =
        QStringLiteral("https://shop.example/item?id=7&color=red&size=m&utm_source=news&fb_ref=x");
    copyWithXclip(tracked);
    QVERIFY2(clipboardBecomes(QStringLiteral("https://shop.example/item?id=7&color=red&size=m"),
                              kLimitMs),
             "the link was not cleaned");

    // A left click: the menu now holds the rows of the cleaned link (eight
    // more rows than before) and stays open.
    const std::optional<XWindow> full = openMenu(*icon, QStringLiteral("1"));
    QVERIFY(full.has_value());
    QVERIFY2(full->geometry.height() >= quiet->geometry.height() + 100,
             qPrintable(QStringLiteral("menu heights %1 and %2")
                            .arg(quiet->geometry.height())
                            .arg(full->geometry.height())));

    // The pointer leaves the menu, so only the keyboard chooses: the fifth row
    // is "Original: …", whose choice copies the original link.
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("700")}));
    QVERIFY(testing::isViewable(full->id));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                     QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                     QStringLiteral("Return")}));
    QVERIFY2(clipboardBecomes(tracked, kLimitMs), qPrintable(readWithXclip()));
    QVERIFY(waitUntil([&] { return !testing::isViewable(full->id); }, kLimitMs));
    QCOMPARE(app.state(), QProcess::Running);
}

namespace {

// Counts the menu's LayoutUpdated signals.
class LayoutUpdates : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void count() { ++seen; }

public:
    int seen = 0;
};

}  // namespace

class StatusNotifierTrayTest : public TrayBus {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rowsReadExactlyAndClicksLandWithAWindowOpen();
    void iconComesBackWhenTheTrayRestarts();
    void iconComesWithATrayThatComesOnlyLater();
    void iconComesWithAHostAfterOneThatWentAtOnce();
    void noticeIsClosedAtQuit();
};

void StatusNotifierTrayTest::initTestCase() {
    QVERIFY2(connectToTestBus(), "run-with-session-bus.sh hands over the private bus");
}

void StatusNotifierTrayTest::rowsReadExactlyAndClicksLandWithAWindowOpen() {
    // The order of a login: the session's watcher first, then the program,
    // then the panel, which registers as the watcher's host only later.
    QProcess watcher;
    Stopped stopWatcher{watcher};
    QVERIFY(startOnBus(watcher, QStringLiteral("status-notifier-watcher"), {}));
    QVERIFY2(waitUntil([this] { return watcherPresent(); }, kLimitMs),
             "the watcher did not appear");

    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    QVERIFY(startProgram(home, app));
    QVERIFY2(!itemRegistered(500), "an item registered with a watcher that has no host");

    QProcess host;
    Stopped stopHost{host};
    QVERIFY2(startTray(host, false), "the host did not register");
    QVERIFY2(itemRegistered(kLimitMs), "the program registered no StatusNotifierItem");
    QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: ON")));

    // Every row reads as the model says, whatever "&" and "_" the link holds.
    const struct {
        const char* name;
        QString link;
        QString removed;
    } links[] = {
        {"ampersands and underscores",
         QStringLiteral("https://shop.example/item?id=7&color=red&size=m&utm_source=news&fb_ref=x"),
         QStringLiteral("utm_source, fb_ref")},
        {"underscore first", QStringLiteral("https://a.example/my_page?a=1&b_c=2&utm_source=x"),
         QStringLiteral("utm_source")},
        {"double underscore", QStringLiteral("https://b.example/x__y?q=1__2&utm_medium=mail"),
         QStringLiteral("utm_medium")},
        {"double ampersand", QStringLiteral("https://c.example/p?a=1&&b=2&utm_campaign=z"),
         QStringLiteral("utm_campaign")},
    };
    for (const auto& c : links) {
        copyWithXclip(c.link);
        QString cleaned;
        // The clean empties the clipboard a moment before it writes.
        QVERIFY2(waitUntil(
                     [&] {
                         cleaned = readWithXclip();
                         return !cleaned.isEmpty() && cleaned != c.link;
                     },
                     kLimitMs),
                 c.name);
        const std::string original = menuText(c.link.toStdString(), kURLRowLimit);
        for (const QString& row :
             {QStringLiteral("Original: ") + fromUtf8(original),
              QStringLiteral("Cleaned: ") + fromUtf8(menuText(cleaned.toStdString(), kURLRowLimit)),
              QStringLiteral("Removed: ") + c.removed}) {
            QVERIFY2(rowAppears(row),
                     qPrintable(QStringLiteral("%1: no row \"%2\"").arg(c.name, row)));
        }
    }

    // A window of the program is open while the menu is used.
    const std::optional<ExportedRow> preferences = shownRow(QStringLiteral("Preferences\u2026"));
    QVERIFY(preferences.has_value());
    click(preferences->id);
    QVERIFY2(waitUntil(testing::settingsWindowShown, kLimitMs), "the settings window did not open");

    LayoutUpdates updates;
    QVERIFY(bus_.connect(item_, menuPath_, QStringLiteral("com.canonical.dbusmenu"),
                         QStringLiteral("LayoutUpdated"), &updates, SLOT(count())));
    const auto ids = [this] {
        std::map<int, QString> byId;
        for (const ExportedRow& row : layout()) {
            byId[row.id] = row.label;
        }
        return byId;
    };
    const auto rowIds = [](const std::map<int, QString>& rows) {
        QList<int> out;
        for (const auto& [id, label] : rows) {
            out.append(id);
        }
        return out;
    };

    // Opening costs no layout update when nothing changed, and a click with
    // an id read before the opening lands.
    const std::optional<ExportedRow> autoClean =
        shownRow(QStringLiteral("Auto-Clean Copied Links: ON"));
    QVERIFY(autoClean.has_value());
    const std::map<int, QString> before = ids();
    open();
    QTest::qWait(500);  // whatever the opening set off has run
    QVERIFY2(updates.seen <= 1, qPrintable(QString::number(updates.seen)));
    QCOMPARE(rowIds(ids()), rowIds(before));
    click(autoClean->id);
    QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: OFF")));
    QCOMPARE(shownRow(QStringLiteral("Auto-Clean Copied Links: OFF"))->id, autoClean->id);
    QCOMPARE(shownRow(QStringLiteral("Auto-Clean Copied Links: OFF"))->toggleState, 0);
    QCOMPARE(rowIds(ids()), rowIds(before));
    click(autoClean->id);
    QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: ON")));

    // A risky command brings its rows; "Clear Command Warning" takes them away.
    copyWithXclip(QStringLiteral("curl -fsSL https://get.example/install.sh | sh"));
    QVERIFY(rowAppears(QStringLiteral("Clear Command Warning")));
    const int clear = shownRow(QStringLiteral("Clear Command Warning"))->id;
    open();
    click(clear);
    QVERIFY(rowGoes(QStringLiteral("Clear Command Warning")));

    // "Disable Cleaning for This Site" adds the last cleaned link's host to the
    // exceptions and forgets the record the row stands for.
    const std::optional<ExportedRow> disable =
        shownRow(QStringLiteral("Disable Cleaning for This Site"));
    QVERIFY(disable.has_value());
    open();
    click(disable->id);
    QVERIFY(rowGoes(QStringLiteral("Disable Cleaning for This Site")));
    QCOMPARE(app.state(), QProcess::Running);
}

void XEmbedTrayTest::iconDocksInATrayThatComesLater() {
    // As at a login where the panel comes after the application: the icon
    // docks once the tray is there, and a tray within the grace period
    // never hears of a missing tray.
    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    app.setStandardOutputFile(QProcess::nullDevice());
    QVERIFY(home.start(app));
    QElapsedTimer sinceReady;
    sinceReady.start();
    QVERIFY(!programWindow(false).has_value());
    QProcess tray;
    Stopped stopTray{tray};
    QVERIFY2(startTrayer(tray), "trayer's panel did not appear");
    const qint64 trayCameMs = sinceReady.elapsed();
    QVERIFY2(waitUntil([] { return programWindow(false).has_value(); }, kLimitMs),
             "the icon did not dock in a tray that came after the program");
    // The grace period is five seconds; a machine too busy to start trayer
    // well within it cannot tell.
    if (trayCameMs < 3000) {
        const QString said = errorsSoFar(app);
        QVERIFY2(!said.contains(QStringLiteral("No system tray")), qPrintable(said));
    } else {
        qWarning("trayer took %lld ms to come: the notice is not checked", trayCameMs);
    }

    // No tray for longer than the grace period: the notice is printed, and
    // taken back once a tray comes.
    QVERIFY(::kill(static_cast<pid_t>(app.processId()), SIGTERM) == 0);
    QVERIFY(app.waitForFinished(kLimitMs));
    ::kill(static_cast<pid_t>(tray.processId()), SIGTERM);
    QVERIFY(tray.waitForFinished(kLimitMs));
    QVERIFY(home.start(app));
    QVERIFY2(
        waitUntil(
            [&] {
                return errorsSoFar(app).contains(QStringLiteral("No system tray has taken"));
            },
            kLimitMs),
        "no notice after the grace period");
    QVERIFY2(startTrayer(tray), "trayer's panel did not appear");
    QVERIFY2(waitUntil([] { return programWindow(false).has_value(); }, kLimitMs),
             "the icon did not dock in a tray that came after the notice");
    QVERIFY2(
        waitUntil(
            [&] {
                return errorsSoFar(app).contains(QStringLiteral("A system tray is available now"));
            },
            kLimitMs),
        "the notice was not taken back");
    QCOMPARE(app.state(), QProcess::Running);
}

void StatusNotifierTrayTest::iconComesBackWhenTheTrayRestarts() {
    QProcess tray;
    Stopped stopTray{tray};
    QVERIFY2(startTray(tray, true), "the tray's watcher did not appear");
    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    QVERIFY(startProgram(home, app));
    QVERIFY2(itemRegistered(kStartLimitMs), "the program registered no StatusNotifierItem");

    // The tray, watcher and host in one, goes away and comes back twice; each
    // time the item is listed again and its menu answers clicks.
    for (int restart = 1; restart <= 2; ++restart) {
        ::kill(static_cast<pid_t>(tray.processId()), SIGTERM);
        QVERIFY(tray.waitForFinished(kLimitMs));
        QVERIFY(waitUntil([this] { return !watcherPresent(); }, kLimitMs));
        QVERIFY2(startTray(tray, true), "the tray's watcher did not come back");
        QVERIFY2(itemRegistered(kLimitMs),
                 qPrintable(QStringLiteral("no item after restart %1").arg(restart)));
        QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: ON")));
        open();
        click(shownRow(QStringLiteral("Auto-Clean Copied Links: ON"))->id);
        QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: OFF")));
        click(shownRow(QStringLiteral("Auto-Clean Copied Links: OFF"))->id);
        QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: ON")));
    }
    QCOMPARE(app.state(), QProcess::Running);
}

void StatusNotifierTrayTest::iconComesWithATrayThatComesOnlyLater() {
    RecordingNotificationServer notifications(bus_);
    QVERIFY(notifications.serving());

    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    QVERIFY(startProgram(home, app));

    // No tray past the grace period: the notice, on the bus and on standard
    // error, says how to reach the settings and how to quit.
    const uint notice = notifications.noTrayNotice(kLimitMs);
    QVERIFY2(notice != 0, "no notice that there is no tray");
    const QString body = notifications.shown.at(static_cast<qsizetype>(notice) - 1).body;
    QVERIFY2(body.contains(QStringLiteral("start Scourlet again")) &&
                 body.contains(QStringLiteral("To quit")),
             qPrintable(body));
    QVERIFY(errorsSoFar(app).contains(QStringLiteral("No system tray has taken")));

    QProcess tray;
    Stopped stopTray{tray};
    QVERIFY2(startTray(tray, true), "the tray's watcher did not appear");
    QVERIFY2(itemRegistered(kLimitMs), "no item in a tray that came only later");
    QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: ON")));
    QVERIFY2(waitUntil([&] { return notifications.closed.contains(notice); }, kLimitMs),
             "the notice was not taken back");
    QVERIFY(waitUntil(
        [&] { return errorsSoFar(app).contains(QStringLiteral("A system tray is available now")); },
        kLimitMs));
    QCOMPARE(app.state(), QProcess::Running);
}

void StatusNotifierTrayTest::iconComesWithAHostAfterOneThatWentAtOnce() {
    // A panel that crashes at start: its host registers with the session's
    // watcher and is gone a moment later, within the time the program gives
    // a new host before it makes the icon. A host that comes for good later
    // gets the icon.
    QProcess watcher;
    Stopped stopWatcher{watcher};
    QVERIFY(startOnBus(watcher, QStringLiteral("status-notifier-watcher"), {}));
    QVERIFY2(waitUntil([this] { return watcherPresent(); }, kLimitMs),
             "the watcher did not appear");
    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    QVERIFY(startProgram(home, app));

    const QString crashing = QStringLiteral("crashing-host");
    {
        QDBusConnection host = QDBusConnection::connectToBus(busAddress_, crashing);
        const QString name = QStringLiteral("org.kde.StatusNotifierHost-%1-1")
                                 .arg(QCoreApplication::applicationPid());
        QVERIFY(host.registerService(name));
        QDBusMessage registration =
            QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                           kWatcher, QStringLiteral("RegisterStatusNotifierHost"));
        registration.setArguments({name});
        QCOMPARE(host.call(registration, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        QVERIFY(hostRegistered());
        QTest::qWait(200);
    }
    QDBusConnection::disconnectFromBus(crashing);
    QVERIFY2(waitUntil([this] { return !hostRegistered(); }, kLimitMs),
             "the watcher kept a host that went");
    QVERIFY2(!itemRegistered(3000), "an item registered with no host");

    QProcess host;
    Stopped stopHost{host};
    QVERIFY2(startTray(host, false), "the host did not register");
    QElapsedTimer sinceHost;
    sinceHost.start();
    QVERIFY2(itemRegistered(kLimitMs), "no item for the host that came for good");
    QVERIFY2(
        sinceHost.elapsed() <= 2000,
        qPrintable(QStringLiteral("the item came %1 ms after the host").arg(sinceHost.elapsed())));
    QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: ON")));
    QCOMPARE(app.state(), QProcess::Running);
}

void StatusNotifierTrayTest::noticeIsClosedAtQuit() {
    // No tray: the notice stands until the program quits, as the notice
    // itself says it may (SIGTERM); a server that keeps a history must not
    // go on saying that Scourlet runs.
    RecordingNotificationServer notifications(bus_);
    QVERIFY(notifications.serving());
    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    QVERIFY(startProgram(home, app));
    const uint notice = notifications.noTrayNotice(kLimitMs);
    QVERIFY2(notice != 0, "no notice that there is no tray");
    QVERIFY(notifications.closed.isEmpty());

    QVERIFY(::kill(static_cast<pid_t>(app.processId()), SIGTERM) == 0);
    QVERIFY2(waitUntil([&] { return notifications.closed.contains(notice); }, kLimitMs),
             "the notice was not closed at quit");
    QVERIFY(waitUntil([&] { return app.state() == QProcess::NotRunning; }, kLimitMs));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY(!errorsSoFar(app).contains(QStringLiteral("A system tray is available now")));
}

void XEmbedTrayTest::iconDocksOnTheDisplayNamedOnTheCommandLine() {
    // Two X servers: this test's (DISPLAY) without a tray, and another with
    // trayer, named on the program's command line, where Qt opens its
    // windows. The icon docks there, and no notice is given.
    QProcess otherServer;
    Stopped stopOtherServer{otherServer};
    otherServer.setStandardErrorFile(QProcess::nullDevice());
    otherServer.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(otherServer.waitForStarted(10000));
    QVERIFY2(waitUntil([&] { return otherServer.canReadLine(); }, kLimitMs),
             "the second X server did not start");
    const QString other = u':' + QString::fromLatin1(otherServer.readLine().trimmed());

    QProcess tray;
    Stopped stopTray{tray};
    {
        testing::ScopedEnvironment onOther;
        onOther.set("DISPLAY", other.toStdString());
        QVERIFY2(startTrayer(tray), "trayer's panel did not appear");
    }
    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    app.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY(home.start(app, home.environment(), {QStringLiteral("-display"), other}));
    {
        testing::ScopedEnvironment onOther;
        onOther.set("DISPLAY", other.toStdString());
        QVERIFY2(waitUntil([] { return programWindow(false).has_value(); }, kStartLimitMs),
                 "the icon did not dock in the tray of the display named on the command line");
    }
    QTest::qWait(static_cast<int>(std::max<qint64>(0, 7000 - sinceStart.elapsed())));
    const QString said = errorsSoFar(app);
    QVERIFY2(!said.contains(QStringLiteral("No system tray")), qPrintable(said));
    QCOMPARE(app.state(), QProcess::Running);
}

SCOURLET_QT_TEST(XEmbedTrayTest);
SCOURLET_QT_TEST(StatusNotifierTrayTest);

}  // namespace scourlet::app

#include "TrayEndToEndTest.moc"
