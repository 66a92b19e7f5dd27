// What holds a start in place: nothing but a modal dialog it does not carry
// over, or an open menu; the start goes ahead once they are closed and the
// code that opened them has run on.
#include <functional>
#include <memory>

#include <QEventLoop>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "QtTestMain.h"
#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "app/process/InPlaceRestart.h"
#include "app/process/InPlaceRestartHold.h"
#include "app/settings/AddCustomRuleDialog.h"

namespace scourlet::app {

namespace {

// Test functions run outside any event loop of their own.
constexpr int kTestLoopLevel = 0;

}  // namespace

class InPlaceRestartHoldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsAtOnceWhereNothingHoldsIt();
    void waitsForModalDialogsAndTheCodeAfterThem();
    void waitsForAnEventLoopItRunsIn();
    void waitsForAMenuOrADialogShownWithoutALoop();
};

void InPlaceRestartHoldTest::startsAtOnceWhereNothingHoldsIt() {
    auto engine = std::make_shared<RulesEngine>(std::make_shared<InMemoryUserDefaults>(), nullptr);
    QWidget window;
    AddCustomRuleDialog dialog(engine, &window);  // window-modal, its input carried over
    QWidget other;
    const struct {
        const char* name;
        QWidget* shown;
    } cases[] = {
        {"nothing open", nullptr},
        {"a window", &other},
        {"the Add Custom Rule dialog", &dialog},
    };
    for (const auto& c : cases) {
        if (c.shown == &dialog) {
            window.show();
            dialog.open();
        } else if (c.shown != nullptr) {
            c.shown->show();
        }
        InPlaceRestartHold hold(kTestLoopLevel, &InPlaceRestart::carries);
        int started = 0;
        hold.whenFree([&] { ++started; });
        QVERIFY2(started == 1, c.name);
        QVERIFY(!hold.holding());
    }
}

// A confirmation answered, then the message its caller shows: the start
// waits for both, and comes after what the caller does once they are closed.
void InPlaceRestartHoldTest::waitsForModalDialogsAndTheCodeAfterThem() {
    InPlaceRestartHold hold(kTestLoopLevel, &InPlaceRestart::carries);
    QStringList steps;
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Reset to Defaults?"),
                         QStringLiteral("question"));
    QMessageBox message(QMessageBox::Warning, QStringLiteral("Could Not Import Rules"),
                        QStringLiteral("message"));
    QTimer::singleShot(0, &question, [&] {
        hold.whenFree([&] { steps << QStringLiteral("start"); });
        steps << QStringLiteral("asked");
        QTimer::singleShot(150, &question, [&] { question.done(QMessageBox::Ok); });
    });
    question.exec();
    steps << QStringLiteral("answered");
    QTimer::singleShot(250, &message, [&] {
        steps << QStringLiteral("message shown");
        message.done(QMessageBox::Ok);
    });
    message.exec();
    steps << QStringLiteral("message closed");
    QTRY_VERIFY(!hold.holding());
    QTest::qWait(2 * static_cast<int>(InPlaceRestartHold::kLoopLookInterval.count()));
    QCOMPARE(steps, (QStringList{QStringLiteral("asked"), QStringLiteral("answered"),
                                 QStringLiteral("message shown"), QStringLiteral("message closed"),
                                 QStringLiteral("start")}));
}

// As between a dialog's closing and the return of its event loop: nothing is
// shown, and the code that runs the loop has yet to go on.
void InPlaceRestartHoldTest::waitsForAnEventLoopItRunsIn() {
    InPlaceRestartHold hold(kTestLoopLevel, &InPlaceRestart::carries);
    QStringList steps;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        hold.whenFree([&] { steps << QStringLiteral("start"); });
        steps << QStringLiteral("asked");
        QTimer::singleShot(250, &loop, [&] {
            steps << QStringLiteral("loop ends");
            loop.quit();
        });
    });
    loop.exec();
    steps << QStringLiteral("after the loop");
    QTRY_VERIFY(!hold.holding());
    QCOMPARE(steps, (QStringList{QStringLiteral("asked"), QStringLiteral("loop ends"),
                                 QStringLiteral("after the loop"), QStringLiteral("start")}));
}

// Shown without an event loop of their own: held for all the same.
void InPlaceRestartHoldTest::waitsForAMenuOrADialogShownWithoutALoop() {
    QMenu menu;
    menu.addAction(QStringLiteral("Import Rules\u2026"));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Could Not Save"), QStringLiteral("x"));
    const struct {
        const char* name;
        QWidget* window;
        std::function<void()> show;
    } cases[] = {
        {"an open menu", &menu, [&] { menu.popup(QPoint(10, 10)); }},
        {"a message box opened", &box, [&] { box.open(); }},
    };
    const int look = static_cast<int>(InPlaceRestartHold::kLoopLookInterval.count());
    for (const auto& c : cases) {
        c.show();
        QTRY_VERIFY(c.window->isVisible());
        InPlaceRestartHold hold(kTestLoopLevel, &InPlaceRestart::carries);
        int started = 0;
        hold.whenFree([&] { ++started; });
        QTest::qWait(3 * look);
        QVERIFY2(started == 0, c.name);
        c.window->close();
        QTRY_COMPARE(started, 1);
        QTest::qWait(2 * look);
        QCOMPARE(started, 1);
    }
}

SCOURLET_QT_TEST(InPlaceRestartHoldTest);

}  // namespace scourlet::app

#include "InPlaceRestartHoldTest.moc"
