// The Qt adapters of the core's platform interfaces, on the offscreen platform.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "FakeLauncher.h"
#include "OutputCapture.h"
#include "QtTestMain.h"
#include "app/platform/FreedesktopNotificationPoster.h"
#include "app/platform/LinkOpener.h"
#include "app/platform/QtMainQueue.h"
#include "app/platform/QtMessageFilter.h"
#include "app/platform/QtPasteboard.h"
#include "app/platform/QtTimerScheduler.h"

using namespace std::chrono_literals;

namespace scourlet::app {

// Qt Test runs each private slot below as one test case, in the order they are declared, against
// the real adapters.
class QtAdaptersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pasteboardCountsOwnAndForeignChangesOnce();
    void pasteboardReadsAreBounded();
    void timerTickNeverReenters();
    void timerStopsWhenHandleEndsInsideTick();
    void mainQueueRunsInOrderAndDropsAfterClose();
    void notificationsFallBackWithoutABus();
    void notificationsWaitForTheFirstLookForTheService();
    void qtMessagesLeaveLinksOutAndShowNoControls();
    void linkOpenerKeepsTheLauncherOutOfOurOutput();
};

// The adapter's change count must rise by exactly one for each clipboard change, whoever made it.
// A write through clearAndWrite returns the new count, and Qt's later change signal for that same
// write must not add a second step. The connection from watch() is kept in a local so it lives to
// the end of the test, across the foreign change that is expected to be counted.
void QtAdaptersTest::pasteboardCountsOwnAndForeignChangesOnce() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QtPasteboard pasteboard(clipboard);
    Connection watching = pasteboard.watch();
    const std::int64_t start = pasteboard.changeCount();

    const std::optional<std::int64_t> written =
        pasteboard.clearAndWrite("https://a.example/?a=1&b=2");
    // clearAndWrite answers with an optional count, and it must be present before it is read.
    QVERIFY(written.has_value());
    const std::int64_t afterWrite = *written;
    // Delivers the clipboard signal for our own write. The comparisons after it show it was not
    // counted again: a start of 10 gives 11, not 12.
    QCoreApplication::processEvents();
    QCOMPARE(afterWrite, start + 1);
    QCOMPARE(pasteboard.changeCount(), afterWrite);
    QCOMPARE(clipboard->text(), QStringLiteral("https://a.example/?a=1&b=2"));

    // Another program's copy.
    auto* foreign = new QMimeData;
    foreign->setText(QStringLiteral("copied elsewhere"));
    // QClipboard takes ownership of the mime data, so it is not deleted here. It plays a copy made
    // by another program.
    clipboard->setMimeData(foreign);
    QCoreApplication::processEvents();
    QCOMPARE(pasteboard.changeCount(), afterWrite + 1);

    // The selection is not the clipboard.
    if (clipboard->supportsSelection()) {
        // Only run where the platform has a selection buffer. No events are processed first, so
        // the count is read right after the write.
        clipboard->setText(QStringLiteral("selected"), QClipboard::Selection);
        QCOMPARE(pasteboard.changeCount(), afterWrite + 1);
    }
}

// string() takes an item index, a type, a byte limit and a deadline, and reports failures as a
// ReadError rather than as an empty value. The limit is inclusive: ten bytes pass with a limit of
// 10 and fail with 9. A deadline already past fails with timedOut even for a small read. A missing
// type or item is a successful read of nothing.
void QtAdaptersTest::pasteboardReadsAreBounded() {
    QtPasteboard pasteboard(QGuiApplication::clipboard());
    // Five seconds ahead, far enough that only the read given a past deadline below can time out.
    const auto later = std::chrono::steady_clock::now() + 5s;
    (void)pasteboard.clearAndWrite("0123456789");

    auto whole = pasteboard.string(0, Pasteboard::StringType::plainText, 10, later);
    QVERIFY(whole.ok());
    QCOMPARE(whole->value_or(""), std::string("0123456789"));

    auto tooLarge = pasteboard.string(0, Pasteboard::StringType::plainText, 9, later);
    QVERIFY(!tooLarge.ok());
    QVERIFY(tooLarge.error() == Pasteboard::ReadError::tooLarge);

    // One millisecond in the past: the deadline is checked even though the text would fit the
    // limit of 100.
    auto late = pasteboard.string(0, Pasteboard::StringType::plainText, 100,
                                  std::chrono::steady_clock::now() - 1ms);
    QVERIFY(!late.ok());
    QVERIFY(late.error() == Pasteboard::ReadError::timedOut);

    // The clipboard holds plain text only, so asking for a URL finds no such type. That is ok()
    // with an empty optional, not an error.
    auto noUrl = pasteboard.string(0, Pasteboard::StringType::url, 100, later);
    QVERIFY(noUrl.ok());
    QVERIFY(!noUrl->has_value());
    // Index 1 is past the single item that itemCount confirms, so this too answers ok with
    // nothing.
    auto noItem = pasteboard.string(1, Pasteboard::StringType::plainText, 100, later);
    QVERIFY(noItem.ok() && !noItem->has_value());
    QCOMPARE(pasteboard.itemCount(), std::size_t{1});
}

// A tick that spins a nested event loop must not be entered again by its own timer. The first tick
// waits 60 ms inside a nested loop, long enough for a 5 ms timer to fire many times. depth counts
// the ticks running at once and deepest records the most, which must stay 1. Waiting for three
// ticks shows the timer still fires after the nested loop ends.
void QtAdaptersTest::timerTickNeverReenters() {
    QtTimerScheduler timers;
    int ticks = 0;
    int depth = 0;
    int deepest = 0;
    Connection timer = timers.scheduleRepeating(5ms, [&] {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        if (ticks == 1) {
            // A nested event loop, as a clipboard read on X11 spins one.
            QEventLoop nested;
            QTimer::singleShot(60, &nested, &QEventLoop::quit);
            nested.exec();
        }
        --depth;
    });
    // Spins the event loop for up to two seconds until the third tick has run.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 2000);
    QCOMPARE(deepest, 1);
}

// Ending the handle from inside its own tick must stop the timer. With a 5 ms period, the 80 ms
// wait would otherwise give about sixteen ticks; the test requires exactly one and a disconnected
// handle.
void QtAdaptersTest::timerStopsWhenHandleEndsInsideTick() {
    QtTimerScheduler timers;
    int ticks = 0;
    // Declared before scheduling, so the callback can capture it by reference and reset it.
    Connection timer;
    timer = timers.scheduleRepeating(5ms, [&] {
        ++ticks;
        timer.reset();
    });
    QTest::qWait(80);
    QCOMPARE(ticks, 1);
    QVERIFY(!timer.connected());
}

// post never runs work on the spot. Work posted from any thread runs on the main loop in the order
// it was posted. Work still queued when close() is called is dropped: 3 was posted before close
// and 4 after, yet neither runs.
void QtAdaptersTest::mainQueueRunsInOrderAndDropsAfterClose() {
    auto queue = std::make_shared<QtMainQueue>();
    std::vector<int> ran;
    queue->post([&] { ran.push_back(1); });
    // The worker thread is joined before anything runs, so 2 was posted after 1 and must run after
    // it.
    std::thread([&] { queue->post([&] { ran.push_back(2); }); }).join();
    QVERIFY(ran.empty());  // never at once
    QTRY_COMPARE(ran.size(), std::size_t{2});
    QCOMPARE(ran, (std::vector<int>{1, 2}));

    queue->post([&] { ran.push_back(3); });
    queue->close();
    queue->post([&] { ran.push_back(4); });
    // Gives queued work 30 ms of event loop in which to run; none of it may.
    QTest::qWait(30);
    QCOMPARE(ran.size(), std::size_t{2});

    // Work still queued when the queue goes away is dropped, not run.
    auto other = std::make_shared<QtMainQueue>();
    other->post([&] { ran.push_back(5); });
    // Releasing the only shared pointer destroys the queue while 5 is still pending.
    other.reset();
    QTest::qWait(30);
    QCOMPARE(ran.size(), std::size_t{2});
}

// Without a bus and without a fallback, requestPermission answers false. Once a fallback is set,
// it answers true even though serviceAvailable() stays false. post() then hands the notification
// to the fallback at once, with no waiting. Each time, it asks the second function whether the
// tray can show messages; when the answer is no, the notification is not passed on.
void QtAdaptersTest::notificationsFallBackWithoutABus() {
    // The test programs run with the session bus disabled.
    FreedesktopNotificationPoster poster;
    std::optional<bool> answer;
    // The answer comes through the callback, possibly later, so QTRY spins the event loop until it
    // arrives.
    poster.requestPermission([&](bool granted) { answer = granted; });
    QTRY_VERIFY(answer.has_value());
    QVERIFY(!*answer);  // nothing could show a notification

    std::vector<NotificationPoster::Notification> shown;
    bool trayShowsMessages = true;
    // The first function shows a notification and reports success. The second is asked at post
    // time, which is why changing trayShowsMessages below takes effect.
    poster.setFallback(
        [&](const NotificationPoster::Notification& n) {
            shown.push_back(n);
            return true;
        },
        [&] { return trayShowsMessages; });
    // Cleared so that the next QTRY waits for a new answer instead of seeing the first one.
    answer.reset();
    poster.requestPermission([&](bool granted) { answer = granted; });
    QTRY_VERIFY(answer.has_value());
    QVERIFY(*answer);
    QVERIFY(!poster.serviceAvailable());
    poster.post({"id-1", "URL Cleaned", "Removed 1 tracker: utm_source"});
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].body, std::string("Removed 1 tracker: utm_source"));

    trayShowsMessages = false;  // the tray went away
    poster.post({"id-2", "URL Cleaned", "x"});
    QCOMPARE(shown.size(), std::size_t{1});
}

// A notification posted before the first look for the service has answered
// (a settings write failing as the program starts) is held for the answer,
// not given up because nothing is known yet.
void QtAdaptersTest::notificationsWaitForTheFirstLookForTheService() {
    using Route = FreedesktopNotificationPoster::Route;
    // route() is a static choice from four facts, checked here case by case. Without a connection,
    // the fallback is used if there is one, else nowhere, whatever was found. When connected with
    // a known answer, true goes to the service and false goes to the fallback or nowhere. With no
    // answer yet, a look in progress holds the notification even if a fallback exists; no look
    // means fallback or nowhere.
    const struct {
        std::optional<bool> serviceFound;
        bool looking;
        bool connected;
        bool fallbackAvailable;
        Route route;
    } cases[] = {
        {std::nullopt, true, true, false, Route::held},
        {std::nullopt, true, true, true, Route::held},
        {true, false, true, false, Route::service},
        {true, true, true, false, Route::service},     // a later look: the last answer holds
        {false, true, true, true, Route::fallback},    // likewise
        {false, true, true, false, Route::nowhere},
        {std::nullopt, false, true, true, Route::fallback},  // never looked for
        {std::nullopt, false, true, false, Route::nowhere},
        {true, false, false, true, Route::fallback},   // the bus went away
        {std::nullopt, true, false, false, Route::nowhere},
    };
    for (const auto& c : cases) {
        // Names the case in the failure message; serviceFound prints as a number, or as unknown.
        const QString label = QStringLiteral("found %1, looking %2, connected %3, fallback %4")
                                  .arg(c.serviceFound ? QString::number(*c.serviceFound)
                                                      : QStringLiteral("unknown"))
                                  .arg(c.looking)
                                  .arg(c.connected)
                                  .arg(c.fallbackAvailable);
        QVERIFY2(FreedesktopNotificationPoster::route(c.serviceFound, c.looking, c.connected,
                                                      c.fallbackAvailable) == c.route,
                 qPrintable(label));
    }
}

// A link opened from the menu comes from what the user copied: Qt's warnings
// about finding no program for it must not write it to the journal. What Qt
// repeats of an option or a path comes through printable().
void QtAdaptersTest::qtMessagesLeaveLinksOutAndShowNoControls() {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Unable to detect a launcher for 'mailto:?subject=x&body=https://a.example/?id=1'",
         "Unable to detect a launcher for '<link left out>'"},
        {"void QGenericUnixServices::openUrl(const QUrl&): Unable to detect a web browser to "
         "launch 'https://www.google.com/maps/search/Cafe's/@52.5,13.4,15z'",
         "void QGenericUnixServices::openUrl(const QUrl&): Unable to detect a web browser to "
         "launch '<link left out>'"},
        {"Launch failed (xdg-open https://a.example/(x))", "Launch failed (<link left out>)"},
        {"Unable to detect a launcher for '", "Unable to detect a launcher for '<link left out>"},
        {"QProcess: Destroyed while process is still running.",
         "QProcess: Destroyed while process is still running."},
        {"QApplication: invalid style override 'S\x1b]0;x\a\x1b[31m\u202e' passed, ignoring "
         "it.\n\tAvailable styles: Windows, Fusion",
         "QApplication: invalid style override 'S\\e]0;x\\x07\\e[31m\\u{202E}' passed, "
         "ignoring it.\\n\\tAvailable styles: Windows, Fusion"},
        {"Unable to detect a launcher for 'https://a.example/\x1b[2J'",
         "Unable to detect a launcher for '<link left out>'"},
    };
    // shownQtMessage is the pure rewrite, checked apart from the installed handler.
    for (const auto& c : cases) {
        QCOMPARE(shownQtMessage(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
    }

    // Installed, the handler passes the warning on as shown.
    filterQtMessages();
    filterQtMessages();
    // From here on, any warning still holding the word secret or a raw ESC fails the test, so an
    // unfiltered link or control byte cannot slip through.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("secret|\x1b")));
    // The expected text is the rewritten one, so this passes only if the handler forwarded the
    // message after filtering it.
    QTest::ignoreMessage(QtWarningMsg, "Unable to detect a launcher for '<link left out>'");
    qWarning("Unable to detect a launcher for '%s'", "mailto:?body=secret");
    // The raw ESC must arrive written out as \e.
    QTest::ignoreMessage(QtWarningMsg, "style '\\e[31m'");
    qWarning("style '%s'", "\x1b[31m");
}

// Every link the application opens goes to xdg-open, whose complaints name the
// link: what it writes never reaches our standard error or output (the
// session's journal). The caller learns whether the link opened from the
// launcher's exit, or from its still running at the end of the watch.
void QtAdaptersTest::linkOpenerKeepsTheLauncherOutOfOurOutput() {
    using Kind = testing::FakeLauncher::Kind;
    // Every link carries the QQ7 marker, so any trace of it in the captured output shows the link
    // got out.
    const QString mapLink = QStringLiteral(
        "https://www.google.com/maps/search/?api=1&query=HiddenCafeQQ7%2050.894967,4.341626");
    // opens is the answer the caller must get. The file link, the javascript link and the empty
    // link are refused before any launch, even with a launcher that would record them. Launchers
    // that fail report false and record nothing. A launcher that keeps running still counts as
    // opened.
    const struct {
        const char* name;
        Kind launcher;
        QString link;
        bool opens;
        bool noted;  // the launcher was handed the link
    } cases[] = {
        {"a map link", Kind::records, mapLink, true, true},
        {"a plain http link", Kind::records, QStringLiteral("http://a.example/HiddenPathQQ7"),
         true, true},
        {"a mailto link", Kind::records, QStringLiteral("mailto:?body=HiddenNoteQQ7"), true, true},
        {"a launcher that stays (the browser runs)", Kind::stays, mapLink, true, true},
        {"a launcher with no browser (status 3)", Kind::noMethod, mapLink, false, false},
        {"no launcher on PATH", Kind::missing, mapLink, false, false},
        {"a launcher that cannot start", Kind::cannotStart, mapLink, false, false},
        {"a file link", Kind::records, QStringLiteral("file:///tmp/HiddenFileQQ7"), false, false},
        {"a script link", Kind::records, QStringLiteral("javascript:HiddenScriptQQ7()"), false,
         false},
        {"no link", Kind::records, QString(), false, false},
    };
    // The same constant the opener is called with below, so the stays case is timed against it.
    constexpr std::chrono::milliseconds watch = kLauncherWatch;
    // One list of answers per case, kept after the loop so the last check can look for late second
    // answers.
    std::vector<QList<bool>> told(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        QList<bool>& answers = told[i];
        testing::FakeLauncher launcher(c.launcher);
        // Collects what this process writes while the case runs; the second capture names standard
        // output explicitly.
        testing::OutputCapture errors;
        testing::OutputCapture output(STDOUT_FILENO);
        // Parsed in StrictMode; the empty string gives an empty URL, which is the no-link case.
        const QUrl url(c.link, QUrl::StrictMode);
        QElapsedTimer clock;
        clock.start();
        openLinkWatched(url, watch, [&answers](bool opened) { answers.append(opened); });
        // Waits up to ten seconds for the single answer.
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 10000);
        QVERIFY2(answers.at(0) == c.opens, c.name);
        // A launcher that keeps running is only answered when the watch ends, so at least the
        // watch period must have passed.
        if (c.launcher == Kind::stays) {
            QVERIFY2(clock.elapsed() >= watch.count(), c.name);  // the end of the watch answered
        }
        if (c.noted) {
            // Noted after its complaint was written.
            QTRY_COMPARE(launcher.opened(), QStringList{QString::fromLatin1(url.toEncoded())});
        } else {
            // Gives a launch that should not happen 100 ms to show up before checking that nothing
            // was recorded.
            QTest::qWait(100);
            QVERIFY2(launcher.opened().isEmpty(), c.name);
        }
        // Neither the link's marker nor the launcher's name may appear in anything written to
        // either stream.
        const std::string written = output.text() + errors.text();
        QVERIFY2(written.find("QQ7") == std::string::npos, c.name);
        QVERIFY2(written.find("xdg-open") == std::string::npos, c.name);
    }
    // One answer each: the end of the watch never answers again.
    QTest::qWait(watch.count());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        QVERIFY2(told[i].size() == 1, cases[i].name);
    }
}

SCOURLET_QT_TEST(QtAdaptersTest);

}  // namespace scourlet::app

#include "QtAdaptersTest.moc"
