// The built program against a StatusNotifierWatcher that the test scripts, on
// a private session bus and X server (run-with-session-bus.sh,
// run-under-xvfb.sh), where nothing but the test can make it misbehave: a
// watcher whose host is registered but which refuses the program's item many
// times before it takes it, and a host that is gone just as Qt looks for one,
// so that Qt makes an XEmbed icon where no XEmbed tray is, before a host comes
// for good; and an XEmbed tray that quits as a host comes, while the person
// copies a link or has typed into the program's windows.
#include <csignal>

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QThread>

#include "QtTestMain.h"
#include "ScourletCore/platform/FileUserDefaults.h"
#include "ScourletCore/rules/RulesEngine.h"
#include "app/shell/WindowIds.h"
#include "e2e/DesktopTools.h"
#include "e2e/TrayBus.h"

namespace scourlet::app {

namespace {

using testing::settingsWindowShown;
using testing::waitUntil;

const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The program's tall windows that are mapped now: its menu and its windows.
qsizetype tallWindows() {
    qsizetype count = 0;
    for (const testing::XWindow& window : testing::visibleWindows(QStringLiteral("scourlet-app"))) {
        count += window.geometry.height() >= 100 ? 1 : 0;
    }
    return count;
}

// The id of the mapped window with this title; empty when there is none.
QString windowTitled(const QString& title) {
    return testing::runTool(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)})
        .section(u'\n', 0, 0)
        .trimmed();
}

bool windowShown(const QString& title) {
    return testing::waitUntil([&] { return !windowTitled(title).isEmpty(); }, kLimitMs);
}

// Gives the keyboard to the window with this title, as a click on it would.
bool focusWindow(const QString& title) {
    const QString id = windowTitled(title);
    return !id.isEmpty() && xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
}

}  // namespace

// org.kde.StatusNotifierWatcher as far as the program and Qt use it, served
// from a thread and bus connection of its own (so that the test's blocking
// calls reach it too), as scripted: whether a host is registered, how many
// registrations of an item it refuses first, and whether the host is gone at
// Qt's own look for one. Qt looks through a QDBusInterface, which reads the
// watcher's interface (Introspect) before it asks whether a host is
// registered; the program itself never introspects.
class ScriptedWatcher : public QDBusVirtualObject {
public:
    struct Script {
        bool host = false;
        int refusals = 0;
        bool hostGoneAtQtsLook = false;
    };

    ScriptedWatcher(const QString& busAddress, Script script)
        : bus_(QDBusConnection::connectToBus(busAddress, QStringLiteral("scripted-watcher"))),
          script_(script) {
        clock_.start();
        thread_.start();
        moveToThread(&thread_);
        serving_ = bus_.registerVirtualObject(kWatcherPath, this) &&
                   bus_.registerService(kWatcher);
    }

    ~ScriptedWatcher() override {
        bus_.unregisterService(kWatcher);
        bus_.unregisterObject(kWatcherPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("scripted-watcher"));
        thread_.quit();
        thread_.wait();
    }

    bool serving() const { return serving_; }
    qint64 elapsedMs() const { return clock_.elapsed(); }

    // When RegisterStatusNotifierItem was called, in ms since the watcher
    // began; those from the refusals on were accepted.
    QList<qint64> registrations() const {
        QMutexLocker lock(&mutex_);
        return registrations_;
    }
    // Whether Qt has looked for a host.
    bool qtLooked() const {
        QMutexLocker lock(&mutex_);
        return qtLooked_;
    }
    // A host registers now.
    void hostComes() {
        {
            QMutexLocker lock(&mutex_);
            script_.host = true;
        }
        announce(QStringLiteral("StatusNotifierHostRegistered"), {});
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "<signal name=\"StatusNotifierHostUnregistered\"/>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) {
            qtLooks();
            connection.send(message.createReply(
                QStringLiteral("<node>%1</node>").arg(introspect(kWatcherPath))));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            member == QLatin1String("Get") && message.arguments().size() == 2) {
            const QVariant value = valueOf(message.arguments().at(1).toString());
            connection.send(value.isValid()
                                ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                                : message.createErrorReply(QDBusError::UnknownProperty,
                                                           QStringLiteral("no such property")));
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierItem") &&
            message.arguments().size() == 1) {
            QString item = message.arguments().at(0).toString();
            if (item.startsWith(u'/')) {
                item = message.service() + item;
            }
            bool accepted = false;
            {
                QMutexLocker lock(&mutex_);
                registrations_.append(clock_.elapsed());
                accepted = registrations_.size() > script_.refusals;
                if (accepted && !items_.contains(item)) {
                    items_.append(item);
                }
            }
            if (!accepted) {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.kde.StatusNotifierWatcher.Error.Busy"),
                    QStringLiteral("not now")));
                return true;
            }
            connection.send(message.createReply());
            announce(QStringLiteral("StatusNotifierItemRegistered"), {item});
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    QVariant valueOf(const QString& name) const {
        QMutexLocker lock(&mutex_);
        if (name == QLatin1String("IsStatusNotifierHostRegistered")) {
            return script_.host;
        }
        if (name == QLatin1String("RegisteredStatusNotifierItems")) {
            return items_;
        }
        if (name == QLatin1String("ProtocolVersion")) {
            return 0;
        }
        return {};
    }

    void qtLooks() {
        bool gone = false;
        {
            QMutexLocker lock(&mutex_);
            qtLooked_ = true;
            gone = std::exchange(script_.hostGoneAtQtsLook, false) && script_.host;
            if (gone) {
                script_.host = false;
            }
        }
        if (gone) {
            announce(QStringLiteral("StatusNotifierHostUnregistered"), {});
        }
    }

    void announce(const QString& name, const QVariantList& arguments) {
        QDBusMessage sent = QDBusMessage::createSignal(kWatcherPath, kWatcher, name);
        sent.setArguments(arguments);
        bus_.send(sent);
    }

    QDBusConnection bus_;
    QThread thread_;
    QElapsedTimer clock_;
    bool serving_ = false;
    mutable QMutex mutex_;
    Script script_;
    QStringList items_;
    QList<qint64> registrations_;
    bool qtLooked_ = false;
};

class StatusNotifierRecoveryTest : public TrayBus {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void itemIsTakenAfterMoreRefusalsThanAnyCount();
    void iconComesWithAHostThatCameAfterQtLooked();
    void whatTheProgramHeldOutlivesItsStartInPlace();
    void aLinkCopiedAsTheProgramStartsAgainIsCleanedOnce_data();
    void aLinkCopiedAsTheProgramStartsAgainIsCleanedOnce();
    void whatWasTypedOutlivesAStartInPlace();

private:
    // Starts the program again over `home`, and whether it said that the
    // running one was asked to show itself.
    bool startAgain(const testing::ProgramHome& home);
    // Starts trayer and the program over `home`, and waits until its icon is
    // docked there; nothing when it was not.
    std::optional<testing::XWindow> dockedInTrayer(QProcess& tray, const testing::ProgramHome& home,
                                                   QProcess& app);
    // Chooses the menu row `fromTheEnd` rows above the last one, with the
    // keyboard, from the docked icon's menu; the caller waits for what it does.
    bool chooseRowFromTheEnd(const testing::XWindow& icon, int fromTheEnd);
};

std::optional<testing::XWindow> StatusNotifierRecoveryTest::dockedInTrayer(
    QProcess& tray, const testing::ProgramHome& home, QProcess& app) {
    std::optional<testing::XWindow> icon;
    if (startTrayer(tray) && startProgram(home, app)) {
        waitUntil([&] { return (icon = programWindow(false)).has_value(); }, kStartLimitMs);
    }
    return icon;
}

bool StatusNotifierRecoveryTest::chooseRowFromTheEnd(const testing::XWindow& icon, int fromTheEnd) {
    const qsizetype before = tallWindows();
    if (!clickOn(icon, QStringLiteral("1")) ||
        !waitUntil([&] { return tallWindows() > before; }, kLimitMs)) {
        return false;
    }
    // No row is chosen when the menu opens: the first Up chooses the last.
    QStringList keys{QStringLiteral("key")};
    for (int i = 0; i <= fromTheEnd; ++i) {
        keys << QStringLiteral("Up");
    }
    keys << QStringLiteral("Return");
    return xdotool(keys);
}

bool StatusNotifierRecoveryTest::startAgain(const testing::ProgramHome& home) {
    QProcess later;
    Stopped stopLater{later};
    later.setProcessEnvironment(home.environment(busAddress_));
    later.start(QString::fromLocal8Bit(qgetenv("SCOURLET_APP_PROGRAM")), {});
    return later.waitForFinished(kStartLimitMs) && later.exitCode() == 0 &&
           errorsSoFar(later).contains(QStringLiteral("already running"));
}

void StatusNotifierRecoveryTest::initTestCase() {
    QVERIFY2(connectToTestBus(), "run-with-session-bus.sh hands over the private bus");
}

void StatusNotifierRecoveryTest::itemIsTakenAfterMoreRefusalsThanAnyCount() {
    // The watcher has a host from the start and refuses the item twelve
    // times (Qt's own registration and the program's), for about two and a
    // half minutes as the program waits longer each time: the program asks
    // on, never more than 30 s apart, until the watcher takes the item, and
    // the notice that no tray shows the icon is never given, as a host is
    // there all along.
    RecordingNotificationServer notifications(bus_);
    QVERIFY(notifications.serving());
    ScriptedWatcher watcher(busAddress_, {.host = true, .refusals = 12});
    QVERIFY(watcher.serving());

    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    QVERIFY(startProgram(home, app));
    constexpr int kRefusalsLimitMs = 240000;
    QVERIFY2(itemRegistered(kRefusalsLimitMs), "the item was not taken");
    const qint64 listedMs = watcher.elapsedMs();

    const QList<qint64> asked = watcher.registrations();
    QVERIFY2(asked.size() > 12, qPrintable(QString::number(asked.size())));
    QVERIFY2(listedMs - asked.at(12) <= 5000,
             qPrintable(QStringLiteral("listed %1 ms after the first accepted registration")
                            .arg(listedMs - asked.at(12))));
    for (qsizetype i = 1; i <= 12; ++i) {
        QVERIFY2(asked.at(i) - asked.at(i - 1) <= 35000,
                 qPrintable(QStringLiteral("%1 ms between registrations %2 and %3")
                                .arg(asked.at(i) - asked.at(i - 1))
                                .arg(i)
                                .arg(i + 1)));
    }
    QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: ON")));
    QCOMPARE(notifications.idOf(QStringLiteral("Scourlet is running")), 0u);
    QVERIFY2(!errorsSoFar(app).contains(QStringLiteral("No system tray")),
             qPrintable(errorsSoFar(app)));
    QCOMPARE(app.state(), QProcess::Running);
}

void StatusNotifierRecoveryTest::iconComesWithAHostThatCameAfterQtLooked() {
    // The program confirms the watcher's host, and the host is gone as Qt
    // looks for it: Qt makes an XEmbed icon, and no XEmbed tray is there.
    // The notice says that no tray has taken the icon. A host that comes for
    // good then gets the icon within five seconds (and as long as a start
    // takes here): the program starts again
    // in place (the same process), the notice is closed before the item is
    // listed, what it held is kept (the clipboard, and the last clean, which
    // the menu offers to undo), the menu works, and a later start reaches it.
    RecordingNotificationServer notifications(bus_);
    QVERIFY(notifications.serving());
    ScriptedWatcher watcher(busAddress_, {.host = true, .hostGoneAtQtsLook = true});
    QVERIFY(watcher.serving());

    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY(startProgram(home, app));
    QVERIFY2(waitUntil([&] { return watcher.qtLooked(); }, kStartLimitMs),
             "Qt did not look for a host");
    // Starting again is a start: on a busy machine, with sanitizers, it takes
    // as long as the first one took to make its icon.
    const qint64 startMs = sinceStart.elapsed();
    const QString tracked = QStringLiteral("https://shop.example/item?id=7&utm_source=news");
    const QString cleaned = QStringLiteral("https://shop.example/item?id=7");
    testing::copyWithXclip(tracked);
    QVERIFY2(testing::clipboardBecomes(cleaned, kLimitMs), "the link was not cleaned");
    const uint notice = notifications.noTrayNotice(kLimitMs);
    QVERIFY2(notice != 0, "no notice that no tray has taken the icon");
    QVERIFY(!itemRegistered(0));

    const qint64 pid = app.processId();
    QElapsedTimer sinceHost;
    watcher.hostComes();
    sinceHost.start();
    QVERIFY2(itemRegistered(kLimitMs), "no item for the host that came after Qt looked");
    QVERIFY2(sinceHost.elapsed() <= 5000 + startMs,
             qPrintable(QStringLiteral("the item came %1 ms after the host; the start took %2 ms")
                            .arg(sinceHost.elapsed())
                            .arg(startMs)));
    QVERIFY2(notifications.closed.contains(notice), "the notice stood while the item was listed");
    QCOMPARE(app.state(), QProcess::Running);
    QCOMPARE(app.processId(), pid);

    QCOMPARE(testing::readWithXclip(), cleaned);
    QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: ON")));
    QVERIFY(rowAppears(QStringLiteral("Disable Cleaning for This Site")));
    const std::optional<ExportedRow> original = shownRow(QStringLiteral("Copy Original URL"));
    QVERIFY2(original.has_value(), "the last clean was not kept");
    open();
    click(original->id);
    QVERIFY(testing::clipboardBecomes(tracked, kLimitMs));
    QVERIFY2(startAgain(home), "a later start did not reach the program started again");
    QCOMPARE(app.state(), QProcess::Running);
}

void StatusNotifierRecoveryTest::whatTheProgramHeldOutlivesItsStartInPlace() {
    // An XEmbed tray beside a watcher without a host: the icon docks there,
    // a copied link is cleaned, cleaning is switched off from the icon's menu
    // and the settings window is opened. The tray quits and a host comes: the
    // program starts again in place, with cleaning still off, the settings
    // window open and the clipboard as the program had left it.
    ScriptedWatcher watcher(busAddress_, {});
    QVERIFY(watcher.serving());
    QProcess tray;
    Stopped stopTray{tray};
    QVERIFY2(startTrayer(tray), "trayer's panel did not appear");
    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    QVERIFY(startProgram(home, app));
    std::optional<testing::XWindow> icon;
    QVERIFY2(waitUntil([&] { return (icon = programWindow(false)).has_value(); }, kStartLimitMs),
             "the icon did not dock in the tray");

    const QString tracked = QStringLiteral("https://shop.example/item?id=7&utm_source=news");
    const QString cleaned = QStringLiteral("https://shop.example/item?id=7");
    testing::copyWithXclip(tracked);
    QVERIFY2(testing::clipboardBecomes(cleaned, kLimitMs), "the link was not cleaned");
    QVERIFY(clickOn(*icon, QStringLiteral("1")));
    QVERIFY2(waitUntil([] { return programWindow(true).has_value(); }, kLimitMs), "no menu");
    // The first row is "Auto-Clean Copied Links: ON".
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")}));
    QVERIFY(waitUntil([] { return !programWindow(true).has_value(); }, kLimitMs));
    QVERIFY(startAgain(home));
    QVERIFY2(waitUntil(settingsWindowShown, kLimitMs), "the settings window did not open");

    const qint64 pid = app.processId();
    ::kill(static_cast<pid_t>(tray.processId()), SIGTERM);
    QVERIFY(tray.waitForFinished(kLimitMs));
    watcher.hostComes();
    QVERIFY2(itemRegistered(kLimitMs), "no item for the host that came after the XEmbed tray");
    QCOMPARE(app.processId(), pid);
    QVERIFY2(rowAppears(QStringLiteral("Auto-Clean Copied Links: OFF")),
             "cleaning was on again after the start in place");
    QVERIFY2(waitUntil(settingsWindowShown, kLimitMs), "the settings window was not shown again");
    QCOMPARE(testing::readWithXclip(), cleaned);
    QVERIFY(rowAppears(QStringLiteral("Copy Original URL")));
    QCOMPARE(app.state(), QProcess::Running);
}

void StatusNotifierRecoveryTest::aLinkCopiedAsTheProgramStartsAgainIsCleanedOnce_data() {
    QTest::addColumn<int>("afterMs");
    QTest::newRow("at the line") << 0;
    QTest::newRow("half a second after") << 500;
}

void StatusNotifierRecoveryTest::aLinkCopiedAsTheProgramStartsAgainIsCleanedOnce() {
    // An XEmbed tray beside a watcher without a host: the icon docks there,
    // and a copied link is cleaned. The tray quits and a host comes: the
    // program starts again in place, and a link copied the moment it says so
    // on standard error, or half a second later, while the old program no
    // longer looks and the new one has yet to, is cleaned once, by the new one.
    QFETCH(int, afterMs);
    ScriptedWatcher watcher(busAddress_, {});
    QVERIFY(watcher.serving());
    QProcess tray;
    Stopped stopTray{tray};
    testing::ProgramHome home;
    QProcess app;
    Stopped stopApp{app};
    const std::optional<testing::XWindow> icon = dockedInTrayer(tray, home, app);
    QVERIFY2(icon.has_value(), "the icon did not dock in the tray");
    testing::copyWithXclip(QStringLiteral("https://shop.example/item?id=7&utm_source=news"));
    QVERIFY2(testing::clipboardBecomes(QStringLiteral("https://shop.example/item?id=7"), kLimitMs),
             "the link was not cleaned");

    const qint64 pid = app.processId();
    ::kill(static_cast<pid_t>(tray.processId()), SIGTERM);
    QVERIFY(tray.waitForFinished(kLimitMs));
    watcher.hostComes();
    QVERIFY2(waitUntil([&] { return errorsSoFar(app).contains(QStringLiteral("starts again")); },
                       kLimitMs, 1),
             "the program did not say that it starts again");
    QTest::qWait(afterMs);
    testing::copyWithXclip(QStringLiteral("https://shop.example/item?id=8&utm_source=news"));
    QVERIFY2(itemRegistered(kStartLimitMs), "no item for the host that came after the XEmbed tray");
    QCOMPARE(app.processId(), pid);
    QVERIFY2(testing::clipboardBecomes(QStringLiteral("https://shop.example/item?id=8"), kLimitMs),
             "the link copied as the program started again was not cleaned");
    QVERIFY2(rowAppears(QStringLiteral("2 URLs cleaned today")), "not two cleans");
    // Three ticks later it is still the one clean.
    QTest::qWait(1500);
    QVERIFY(shownRow(QStringLiteral("2 URLs cleaned today")).has_value());
    QCOMPARE(app.state(), QProcess::Running);
}

void StatusNotifierRecoveryTest::whatWasTypedOutlivesAStartInPlace() {
    // An XEmbed tray beside a watcher without a host; a link is cleaned. A
    // note is typed in the report window, and a rule in the Add Custom Rule
    // dialog of the settings' Rules pane. The tray quits and a host comes:
    // after the start in place, the note is in the report "Copy Report"
    // copies, and the dialog is open with the rule, which Return adds.
    // The windows are driven with the keyboard, as a person who does not use
    // a mouse would: their focus stops are counted from the first one.
    ScriptedWatcher watcher(busAddress_, {});
    QVERIFY(watcher.serving());
    testing::ProgramHome home;
    const auto settingsFile = home.path() / "config" / "scourlet" / "com.morrowgate.scourlet.json";
    {
        auto settings = std::make_shared<FileUserDefaults>(settingsFile);
        settings->setString(kSelectedSettingsPaneKey, "Rules");
        QVERIFY(settings->synchronize());
    }
    QProcess tray;
    Stopped stopTray{tray};
    QProcess app;
    Stopped stopApp{app};
    const std::optional<testing::XWindow> icon = dockedInTrayer(tray, home, app);
    QVERIFY2(icon.has_value(), "the icon did not dock in the tray");
    testing::copyWithXclip(QStringLiteral("https://shop.example/item?id=7&utm_source=news"));
    QVERIFY2(testing::clipboardBecomes(QStringLiteral("https://shop.example/item?id=7"), kLimitMs),
             "the link was not cleaned");

    // The menu ends with the report, today's count, the welcome window,
    // Preferences and Quit.
    const QString report = QStringLiteral("Review Report");
    QVERIFY(chooseRowFromTheEnd(*icon, 4));
    QVERIFY2(windowShown(report), "the report window did not open");
    // The note is the third focus stop.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                     QStringLiteral("Tab")}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("fbclid stays")}));
    QVERIFY(chooseRowFromTheEnd(*icon, 1));
    QVERIFY2(waitUntil(testing::settingsWindowShown, kLimitMs), "the settings window did not open");
    // "Add Rule" is the second focus stop back from the first.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab"),
                     QStringLiteral("shift+Tab"), QStringLiteral("space")}));
    const QString addRule = QStringLiteral("Add Custom Rule");
    QVERIFY2(windowShown(addRule), "the Add Custom Rule dialog did not open");
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("utm_half")}));

    const qint64 pid = app.processId();
    ::kill(static_cast<pid_t>(tray.processId()), SIGTERM);
    QVERIFY(tray.waitForFinished(kLimitMs));
    watcher.hostComes();
    QVERIFY2(itemRegistered(kStartLimitMs), "no item for the host that came after the XEmbed tray");
    QCOMPARE(app.processId(), pid);

    QVERIFY2(windowShown(addRule), "the Add Custom Rule dialog was not shown again");
    QVERIFY(focusWindow(addRule));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(waitUntil([&] { return windowTitled(addRule).isEmpty(); }, kLimitMs),
             "Return did not add the rule");
    QVERIFY2(windowShown(report), "the report window was not shown again");
    QVERIFY(focusWindow(report));
    // "Copy Report" is the third focus stop back from the first.
    QVERIFY(
        xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
                 QStringLiteral("shift+Tab"), QStringLiteral("space")}));
    QVERIFY2(waitUntil(
                 [] {
                     return testing::readWithXclip().contains(
                         QStringLiteral("User note:\nfbclid stays\n"));
                 },
                 kLimitMs),
             qPrintable(testing::readWithXclip()));

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(kLimitMs));
    const auto rules =
        std::make_shared<FileUserDefaults>(settingsFile)->dataForKey(RulesEngine::customRulesKey);
    QVERIFY2(
        rules && std::string(rules->begin(), rules->end()).find("utm_half") != std::string::npos,
        "the rule was not added");
}

SCOURLET_QT_TEST(StatusNotifierRecoveryTest);

}  // namespace scourlet::app

#include "TrayRecoveryTest.moc"
