// The built program while a person's panels change under it, on a private
// session bus and X server with real trays of both kinds: trayer (XEmbed),
// and gtk-sni-tray-standalone (StatusNotifierItem), with a watcher of its own
// or beside status-notifier-watcher. Qt chooses the kind of tray once per
// process; wherever only the other kind is left, the icon must come there, in
// the same process, soon after that tray, and one start in place for each
// change, never more.
#include <csignal>

#include <QElapsedTimer>
#include <QTest>

#include "QtTestMain.h"
#include "e2e/DesktopTools.h"
#include "e2e/TrayBus.h"

namespace scourlet::app {

namespace {

using testing::waitUntil;

enum class Move { watcherStarts, trayerStarts, trayerQuits, panelStarts, panelQuits, appStarts };
// Where the icon is to be once the move is made: nowhere asked for, docked
// in trayer, or listed by the watcher.
enum class Shown { unasked, docked, listed };

struct Step {
    Move move;
    Shown shown = Shown::unasked;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    // How often the program starts again in place over the whole scenario.
    int startsInPlace;
};

}  // namespace

class TrayTransitionTest : public TrayBus {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void iconGoesToTheKindOfTrayThatIsThere();

private:
    void play(const Scenario& scenario);
};

void TrayTransitionTest::initTestCase() {
    QVERIFY2(connectToTestBus(), "run-with-session-bus.sh hands over the private bus");
}

void TrayTransitionTest::iconGoesToTheKindOfTrayThatIsThere() {
    using enum Move;
    const Scenario scenarios[] = {
        {"an item in a panel with its own watcher; the panel quits, then trayer starts",
         {{panelStarts}, {appStarts, Shown::listed}, {panelQuits}, {trayerStarts, Shown::docked}},
         1},
        {"both kinds at start; the panel with its own watcher quits, trayer stays",
         {{trayerStarts}, {panelStarts}, {appStarts, Shown::listed}, {panelQuits, Shown::docked}},
         1},
        {"both kinds at start beside the session's watcher; the panel quits, the watcher stays",
         {{watcherStarts},
          {trayerStarts},
          {panelStarts},
          {appStarts, Shown::listed},
          {panelQuits, Shown::docked}},
         1},
        {"docked in trayer; trayer quits and a panel comes; that panel quits and trayer is back",
         {{trayerStarts},
          {appStarts, Shown::docked},
          {trayerQuits},
          {panelStarts, Shown::listed},
          {panelQuits},
          {trayerStarts, Shown::docked}},
         2},
    };
    for (const Scenario& scenario : scenarios) {
        play(scenario);
        if (QTest::currentTestFailed()) {
            qWarning("in the scenario \"%s\"", scenario.name);
            return;
        }
    }
}

void TrayTransitionTest::play(const Scenario& scenario) {
    QProcess watcher;
    QProcess trayer;
    QProcess panel;
    QProcess app;
    // Ended in this order, the program first.
    Stopped stopWatcher{watcher};
    Stopped stopTrayer{trayer};
    Stopped stopPanel{panel};
    Stopped stopApp{app};
    testing::ProgramHome home;
    const auto end = [](QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        return process.waitForFinished(kLimitMs);
    };

    // A start in place is a quit and a start: with sanitizers, on a busy
    // machine, it takes seconds more than the program's first start took to
    // show its icon (a release build on a quiet one: about a second in all).
    qint64 startMs = 0;
    qint64 pid = 0;
    for (const Step& step : scenario.steps) {
        // From the program's start, or from the moment the tray is there.
        QElapsedTimer sinceMove;
        sinceMove.start();
        switch (step.move) {
            case Move::watcherStarts:
                QVERIFY(startOnBus(watcher, QStringLiteral("status-notifier-watcher"), {}));
                QVERIFY2(waitUntil([this] { return watcherPresent(); }, kLimitMs),
                         "the watcher did not appear");
                break;
            case Move::trayerStarts:
                QVERIFY2(startTrayer(trayer), "trayer's panel did not appear");
                break;
            case Move::trayerQuits:
                QVERIFY(end(trayer));
                break;
            case Move::panelStarts:
                QVERIFY2(startTray(panel, watcher.state() == QProcess::NotRunning),
                         "the panel did not register as a host");
                break;
            case Move::panelQuits:
                QVERIFY(end(panel));
                break;
            case Move::appStarts:
                QVERIFY(startProgram(home, app));
                pid = app.processId();
                break;
        }
        if (step.move != Move::appStarts) {
            sinceMove.start();
        }
        const int limitMs =
            step.move == Move::appStarts ? kStartLimitMs : kLimitMs + static_cast<int>(startMs);
        switch (step.shown) {
            case Shown::unasked:
                continue;
            case Shown::docked:
                QVERIFY2(waitUntil([] { return programWindow(false).has_value(); }, limitMs),
                         "the icon did not dock in trayer");
                break;
            case Shown::listed:
                QVERIFY2(itemRegistered(limitMs), "the watcher does not list the item");
                break;
        }
        if (step.move == Move::appStarts) {
            startMs = sinceMove.elapsed();
            continue;
        }
        const qint64 tookMs = sinceMove.elapsed();
        QVERIFY2(tookMs <= 5000 + startMs,
                 qPrintable(QStringLiteral("the icon came %1 ms after the tray; the program's "
                                           "start took %2 ms")
                                .arg(tookMs)
                                .arg(startMs)));
        qInfo("%s: the icon came %lld ms after the tray (the start took %lld ms)", scenario.name,
              tookMs, startMs);
    }

    // The same process, started again as often as the trays changed kind and
    // no more, its icon working where it is, and no word of a missing tray.
    QCOMPARE(app.state(), QProcess::Running);
    QCOMPARE(app.processId(), pid);
    const QString said = errorsSoFar(app);
    QVERIFY2(said.count(QStringLiteral("Scourlet starts again")) == scenario.startsInPlace,
             qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("No system tray")), qPrintable(said));
    const Shown last = scenario.steps.back().shown;
    if (last == Shown::docked) {
        const std::optional<testing::XWindow> icon = programWindow(false);
        QVERIFY(icon.has_value());
        QVERIFY(clickOn(*icon, QStringLiteral("1")));
        QVERIFY2(waitUntil([] { return programWindow(true).has_value(); }, kLimitMs),
                 "the docked icon's menu did not open");
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    } else if (last == Shown::listed) {
        QVERIFY(rowAppears(QStringLiteral("Auto-Clean Copied Links: ON")));
    }
}

SCOURLET_QT_TEST(TrayTransitionTest);

}  // namespace scourlet::app

#include "TrayTransitionTest.moc"
