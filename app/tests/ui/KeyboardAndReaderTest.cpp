// The windows as a keyboard and a screen reader meet them, over a real
// AppState: every focus stop is named, the links of the panes are focus stops
// that read as links and open from the keyboard and the reader, and the focus
// goes where the user's attention went (the pane a reader chose, the row after
// a removed exception).
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "AccessibleTree.h"
#include "FakeAppServices.h"
#include "QtTestMain.h"
#include "ScourletCore/linkrewriting/PrivacyRedirectSettings.h"
#include "ScourletCore/linkrewriting/XRedirectSettingsModel.h"
#include "app/settings/GeneralSettingsContent.h"
#include "app/settings/LastCleanDetail.h"
#include "app/settings/LinkButton.h"
#include "app/settings/PrivacyRedirectsModel.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/AppState.h"
#include "app/shell/ApplicationWindows.h"
#include "app/shell/WindowIds.h"
#include "app/shell/WindowManager.h"

using namespace std::chrono_literals;

namespace scourlet::app {

namespace {

// The program's windows, registered as main() does, over faked services.
struct Fixture : testing::FakeAppServices {
    Fixture() {
        state = std::make_unique<AppState>(services());
        windows = std::make_unique<WindowManager>(defaults);
        registerApplicationWindows(*windows, *state);
        QCoreApplication::processEvents();
    }
    ~Fixture() { windows.reset(); }  // the windows go before the state they read

    void copyAndPoll(const std::string& text) {
        pasteboard->copy(text);
        timers->advance(500ms);
        QCoreApplication::processEvents();
    }
    // The settings window on `pane`, shown, active and laid out.
    SettingsWindow* settingsOn(const char* pane) {
        if (!windows->showSettingsPane(pane)) {
            return nullptr;
        }
        QCoreApplication::processEvents();  // the open window follows the stored pane
        auto* window = qobject_cast<SettingsWindow*>(windows->existingWindow(kSettingsWindowId));
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) ? window : nullptr;
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<WindowManager> windows;
};

QToolButton* tabOf(QWidget* window, const char* pane) {
    return window->findChild<QToolButton*>(QStringLiteral("settings-tab-") +
                                           QString::fromUtf8(pane));
}

// Tab from wherever the focus is until it lands on `target`; false when the
// chain comes round without meeting it.
bool tabTo(QWidget* target) {
    QWidget* first = nullptr;
    for (int step = 0; step < 300; ++step) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == target) {
            return true;
        }
        if (focused == nullptr || focused == first) {
            return false;
        }
        if (first == nullptr) {
            first = focused;
        }
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return false;
}

// The widgets Tab stops at inside `root` (shown, enabled, taking Tab), in
// the window's Tab order.
QList<QWidget*> focusStops(QWidget* root) {
    QList<QWidget*> stops;
    QWidget* window = root->window();
    for (QWidget* at = window->nextInFocusChain(); at != window; at = at->nextInFocusChain()) {
        const bool stop = (at->focusPolicy() & Qt::TabFocus) != 0 && at->isEnabled() &&
                          at->isVisibleTo(window) && at->focusProxy() == nullptr;
        if (stop && (root == window || root->isAncestorOf(at))) {
            stops.append(at);
        }
    }
    return stops;
}

QString describe(const QWidget* widget) {
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
           widget->objectName();
}

}  // namespace

class KeyboardAndReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFocusStopHasAName();
    void everyLinkIsAFocusStopThatOpensFromTheKeyboardAndTheReader();
    void focusFollowsAPaneAReaderChose();
    void aRemovedExceptionHandsTheFocusOn();
    void eitherOrChoicesAreRadioGroupsWithOneTabStop();
    void moreRuleActionsOpensItsMenuEveryWay();
    void leftAndRightWalkTheTabsInReadingOrder();
};

// A screen reader announces the control the focus lands on by its name: no
// Tab stop of any pane or window is nameless, and the cells of the rules list
// that a reader can move to are named too.
void KeyboardAndReaderTest::everyFocusStopHasAName() {
    Fixture f;
    f.copyAndPoll("https://shop.example/item?id=7&utm_source=news");
    f.state->exceptionStore()->disable("shop.example");
    for (const char* pane :
         {"Status", "Settings", "Privacy Redirects", "Rules", "Exceptions", "Stats", "Advanced"}) {
        SettingsWindow* window = f.settingsOn(pane);
        QVERIFY2(window != nullptr, pane);
        const QList<QWidget*> stops = focusStops(window);
        QWidget* shown = window->paneWidget(window->currentPane());
        QVERIFY2(std::any_of(stops.begin(), stops.end(),
                             [shown](QWidget* stop) { return shown->isAncestorOf(stop); }),
                 pane);
        for (QWidget* stop : stops) {
            QVERIFY2(!testing::accessibleName(testing::accessibleOf(stop)).isEmpty(),
                     qPrintable(QString::fromLatin1(pane) + QStringLiteral(": ") + describe(stop)));
        }
    }
    for (std::string_view id : {kWelcomeWindowId, kReportWindowId}) {
        QVERIFY(f.windows->showWindow(id));
        for (QWidget* stop : focusStops(f.windows->existingWindow(id))) {
            QVERIFY2(!testing::accessibleName(testing::accessibleOf(stop)).isEmpty(),
                     qPrintable(describe(stop)));
        }
    }

    QVERIFY(f.settingsOn("Rules") != nullptr);
    auto* rules = f.windows->existingWindow(kSettingsWindowId)
                      ->findChild<QTreeView*>(QStringLiteral("rules-list"));
    rules->expandAll();
    int cells = 0;
    QStringList unnamed;
    testing::walkAccessible(testing::accessibleOf(rules), [&](QAccessibleInterface* node) {
        if (node->role() == QAccessible::Cell || node->role() == QAccessible::TreeItem) {
            ++cells;
            if (node->state().focusable && testing::accessibleName(node).isEmpty()) {
                const QAccessibleTableCellInterface* cell = node->tableCellInterface();
                unnamed << QStringLiteral("row %1, column %2")
                               .arg(cell->rowIndex())
                               .arg(cell->columnIndex());
            }
        }
    });
    QCOMPARE(unnamed, QStringList());
    QVERIFY(cells > 20);
}

// Each link of the panes: reached with Tab, read as a link by its title with
// its address as the description, and opened through its opener with Enter,
// with Space and by the reader's first action (the one it runs when asked to
// activate). When nothing opened it, a line right after it says so, until it
// opens.
void KeyboardAndReaderTest::everyLinkIsAFocusStopThatOpensFromTheKeyboardAndTheReader() {
    const struct {
        const char* pane;
        const char* name;
        const char* title;
        std::string url;
    } links[] = {
        {"Status", "tracking-methodology-link", "How we classify tracking",
         std::string(kTrackingMethodologyURL)},
        {"Stats", "tracking-methodology-link", "How we classify tracking",
         std::string(kTrackingMethodologyURL)},
        {"Settings", "general-x-profile", "Morrow Gate on X",
         std::string(general_settings::kXProfileURL)},
        {"Privacy Redirects", "reddit-redlib-link", "What is Redlib?",
         PrivacyRedirectsModel::redlibURL()},
        {"Privacy Redirects", "x-redirect-privacy-policy", "TwitterViewer privacy policy",
         XRedirectSettingsModel::privacyPolicyURL()},
    };
    Fixture f;
    f.defaults->setString(PrivacyRedirectSettings::xRedirectChoiceKey, "twitterViewer");
    f.copyAndPoll("https://shop.example/item?id=7&utm_source=news");
    for (const auto& link : links) {
        SettingsWindow* window = f.settingsOn(link.pane);
        QVERIFY2(window != nullptr, link.pane);
        QWidget* pane = window->paneWidget(paneFromStored(std::string(link.pane)));
        auto* button = pane->findChild<LinkButton*>(QString::fromLatin1(link.name));
        QVERIFY2(button != nullptr, link.name);

        tabOf(window, link.pane)->setFocus(Qt::TabFocusReason);
        QVERIFY2(tabTo(button), link.name);
        QAccessibleInterface* read = testing::accessibleOf(button);
        QCOMPARE(read->role(), QAccessible::Link);
        QCOMPARE(testing::accessibleName(read), QString::fromUtf8(link.title));
        QCOMPARE(read->text(QAccessible::Description), QString::fromStdString(link.url));
        QVERIFY(read->state().focused);

        QList<QUrl> opened;
        bool opens = true;
        button->setOpener([&opened, &opens](const QUrl& url, const LinkOpened& done) {
            opened.append(url);
            done(opens);
        });
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(button, Qt::Key_Space);
        const QStringList actions = read->actionInterface()->actionNames();
        QCOMPARE(actions.value(0), QAccessibleActionInterface::pressAction());
        read->actionInterface()->doAction(actions.value(0));
        QCOMPARE(opened.size(), 4);
        for (const QUrl& url : opened) {
            QCOMPARE(url, QUrl(QString::fromStdString(link.url)));
        }
        // Other keys do nothing.
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(button, Qt::Key_A);
        QCOMPARE(opened.size(), 4);
        QVERIFY(button->notOpenedLine() == nullptr);

        opens = false;
        read->actionInterface()->doAction(actions.value(0));
        QLabel* line = button->notOpenedLine();
        QVERIFY2(line != nullptr, link.name);
        QCOMPARE(line->objectName(), QString::fromLatin1(link.name) + QStringLiteral("-not-opened"));
        QCOMPARE(line->text(), QStringLiteral("Link not opened: nothing could open it. Opening "
                                              "links needs xdg-open (xdg-utils) and a browser."));
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QAccessibleInterface* readLine = testing::accessibleOf(line);
        QCOMPARE(readLine->role(), QAccessible::AlertMessage);
        QCOMPARE(testing::accessibleName(readLine), line->text());
        QVERIFY2(line->isVisible(), link.name);  // in the pane's layout, after the link
        // Read where it stands on screen: right after the link, before what
        // comes below it.
        QList<QObject*> readingOrder;
        testing::walkAccessible(testing::accessibleOf(pane), [&](QAccessibleInterface* node) {
            readingOrder.append(node->object());
        });
        const qsizetype linkRead = readingOrder.indexOf(button);
        QVERIFY2(linkRead >= 0, link.name);
        QVERIFY2(readingOrder.value(linkRead + 1) == line, link.name);
        QVERIFY(button->hasFocus());
        opens = true;
        QTest::keyClick(button, Qt::Key_Return);
        QVERIFY(button->notOpenedLine() == nullptr);
    }
}

// A reader checks another tab with its toggle action while the keyboard focus
// is on the tab it leaves: the focus moves to the tab of the pane shown, so
// that the next Tab goes into that pane, not back into the one that went; and
// the tab Tab stops at is always the one of the pane shown.
void KeyboardAndReaderTest::focusFollowsAPaneAReaderChose() {
    Fixture f;
    SettingsWindow* window = f.settingsOn("Status");
    QVERIFY(window != nullptr);
    QToolButton* status = tabOf(window, "Status");
    status->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), status);

    for (const char* chosen : {"Stats", "Privacy Redirects", "Advanced"}) {
        QAccessibleInterface* tab = testing::accessibleOf(tabOf(window, chosen));
        tab->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCoreApplication::processEvents();
        QCOMPARE(window->currentPane(), paneFromStored(std::string(chosen)));
        QCOMPARE(QApplication::focusWidget(), tabOf(window, chosen));
        QVERIFY(tab->state().focused);
    }
    // Onward from the tab: past the other tabs, into the pane shown.
    QWidget* shown = window->paneWidget(SettingsPane::advanced);
    for (int step = 0; step < 10 && !shown->isAncestorOf(QApplication::focusWidget()); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(shown->isAncestorOf(QApplication::focusWidget()));

    // Chosen with the focus in the pane, the focus stays in the pane shown,
    // and Tab stops at the new tab, not at the one last focused.
    testing::accessibleOf(tabOf(window, "Exceptions"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();
    QVERIFY(window->paneWidget(SettingsPane::exceptions)->isAncestorOf(QApplication::focusWidget()));
    QStringList tabStops;
    for (QWidget* stop : focusStops(window)) {
        if (stop->objectName().startsWith(QStringLiteral("settings-tab-"))) {
            tabStops << stop->objectName();
        }
    }
    QCOMPARE(tabStops, QStringList{QStringLiteral("settings-tab-Exceptions")});

    // A click on a tab leaves the focus where the keyboard put it.
    QTest::mouseClick(tabOf(window, "Rules"), Qt::LeftButton);
    QCOMPARE(window->currentPane(), SettingsPane::rules);
    QVERIFY(!tabOf(window, "Rules")->hasFocus());
}

// Removing an exception with Space: the focus goes to the same button of the
// next row, of the previous row when the last one went, and to the empty
// list's place when none is left; never to the tabs.
void KeyboardAndReaderTest::aRemovedExceptionHandsTheFocusOn() {
    Fixture f;
    for (const char* host : {"a.example", "b.example", "c.example"}) {
        f.state->exceptionStore()->disable(host);
    }
    SettingsWindow* window = f.settingsOn("Exceptions");
    QVERIFY(window != nullptr);
    auto* list = window->findChild<QListWidget*>(QStringLiteral("exceptions-list"));
    QTRY_COMPARE(list->count(), 3);
    const auto removeButton = [list](int row) {
        return list->itemWidget(list->item(row))
            ->findChild<QToolButton*>(QStringLiteral("exception-remove"));
    };
    const auto focusedName = [] {
        return testing::accessibleName(testing::accessibleOf(QApplication::focusWidget()));
    };

    const struct {
        int removedRow;
        const char* focusAfter;  // the accessible name of the focus widget after
        int rowsLeft;
    } steps[] = {
        {1, "Re-enable cleaning for c.example", 2},  // the next row
        {1, "Re-enable cleaning for a.example", 1},  // the last row went: the previous
        {0, "No site exceptions yet", 0},            // none left: the empty list's place
    };
    for (const auto& step : steps) {
        QToolButton* remove = removeButton(step.removedRow);
        remove->setFocus(Qt::TabFocusReason);
        QTest::keyClick(remove, Qt::Key_Space);
        QTRY_COMPARE(list->count(), step.rowsLeft);
        QCoreApplication::processEvents();
        QCOMPARE(focusedName(), QString::fromUtf8(step.focusAfter));
        QVERIFY(window->paneWidget(SettingsPane::exceptions)
                    ->isAncestorOf(QApplication::focusWidget()));
    }
    QVERIFY(f.state->exceptionStore()->disabledDomains().empty());
    // Read as the pane's part, not as a window of its own.
    QCOMPARE(testing::accessibleOf(QApplication::focusWidget())->role(), QAccessible::Client);
}

// The segmented pickers are one choice among several: the reader hears a named
// group of radio buttons and chooses with a segment's action; the keyboard
// meets each group once, at its checked segment, and the arrow keys move and
// choose within it, stopping at its ends.
void KeyboardAndReaderTest::eitherOrChoicesAreRadioGroupsWithOneTabStop() {
    const struct {
        const char* pane;
        const char* group;
        const char* name;
        QStringList choices;  // in order; the first is the one checked at first
    } groups[] = {
        {"Stats", "stats-window", "Window",
         {QStringLiteral("Today"), QStringLiteral("7 Days"), QStringLiteral("30 Days"),
          QStringLiteral("All Time")}},
        {"Settings", "general-command-guard-threshold", "Warn on",
         {QStringLiteral("Warning and danger"), QStringLiteral("Danger only")}},
        {"Advanced", "update-setting-rule-channel", "Rule channel",
         {QStringLiteral("Stable"), QStringLiteral("Beta")}},
    };
    Fixture f;
    for (const auto& g : groups) {
        SettingsWindow* window = f.settingsOn(g.pane);
        QVERIFY2(window != nullptr, g.pane);
        QWidget* pane = window->paneWidget(paneFromStored(std::string(g.pane)));
        auto* group = pane->findChild<QWidget*>(QString::fromLatin1(g.group));
        QVERIFY2(group != nullptr, g.group);
        QAccessibleInterface* readGroup = testing::accessibleOf(group);
        QCOMPARE(readGroup->role(), QAccessible::Grouping);
        QCOMPARE(testing::accessibleName(readGroup), QString::fromLatin1(g.name));

        QList<QPushButton*> segments;
        for (int i = 0; i < readGroup->childCount(); ++i) {
            QAccessibleInterface* child = readGroup->child(i);
            QCOMPARE(child->role(), QAccessible::RadioButton);
            QVERIFY(child->state().checkable);
            segments.append(qobject_cast<QPushButton*>(child->object()));
        }
        QCOMPARE(segments.size(), g.choices.size());
        const auto checked = [&segments] {
            QStringList on;
            for (QPushButton* segment : segments) {
                if (segment->isChecked()) {
                    on.append(segment->text());
                }
            }
            return on;
        };
        const auto readChecked = [&segments] {
            QStringList on;
            for (QPushButton* segment : segments) {
                if (testing::accessibleOf(segment)->state().checked) {
                    on.append(segment->text());
                }
            }
            return on;
        };
        QCOMPARE(checked(), QStringList{g.choices.first()});
        QCOMPARE(readChecked(), checked());
        // One Tab stop, the checked segment.
        const auto stopsIn = [window, group] {
            QList<QWidget*> inGroup;
            for (QWidget* stop : focusStops(window)) {
                if (group->isAncestorOf(stop)) {
                    inGroup.append(stop);
                }
            }
            return inGroup;
        };
        QCOMPARE(stopsIn(), QList<QWidget*>{segments.first()});
        tabOf(window, g.pane)->setFocus(Qt::TabFocusReason);
        QVERIFY2(tabTo(segments.first()), g.group);

        // Arrows move and choose; at an end they stay.
        QTest::keyClick(segments.first(), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), segments.first());
        QTest::keyClick(segments.first(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), segments.at(1));
        QCOMPARE(checked(), QStringList{g.choices.at(1)});
        QCOMPARE(stopsIn(), QList<QWidget*>{segments.at(1)});
        QTest::keyClick(segments.at(1), Qt::Key_Up);
        QCOMPARE(checked(), QStringList{g.choices.first()});
        QTest::keyClick(segments.first(), Qt::Key_Down);
        QCOMPARE(checked(), QStringList{g.choices.at(1)});

        // The reader's action on the last segment chooses it and moves the Tab
        // stop there; on the chosen one it changes nothing.
        QAccessibleActionInterface* last = testing::accessibleOf(segments.last())->actionInterface();
        QCOMPARE(last->actionNames().value(0), QAccessibleActionInterface::toggleAction());
        last->doAction(QAccessibleActionInterface::toggleAction());
        QCoreApplication::processEvents();
        QCOMPARE(checked(), QStringList{g.choices.last()});
        QCOMPARE(readChecked(), checked());
        last->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
        QCOMPARE(checked(), QStringList{g.choices.last()});
        QCOMPARE(stopsIn(), QList<QWidget*>{segments.last()});
        QTest::keyClick(segments.last(), Qt::Key_Right);  // focus was on another: stays
        QCOMPARE(checked(), QStringList{g.choices.last()});
    }
}

// "More rule actions" opens its menu by mouse, by Space once Tab reached it,
// and by the reader's ShowMenu and Press actions, which are answered before
// the menu opens; the menu holds import, export and reset.
void KeyboardAndReaderTest::moreRuleActionsOpensItsMenuEveryWay() {
    Fixture f;
    SettingsWindow* window = f.settingsOn("Rules");
    QVERIFY(window != nullptr);
    auto* more = window->findChild<QPushButton*>(QStringLiteral("rules-more"));
    auto* menu = window->findChild<QMenu*>(QStringLiteral("rules-more-menu"));
    QVERIFY(more != nullptr && menu != nullptr);
    QAccessibleInterface* read = testing::accessibleOf(more);
    QCOMPARE(testing::accessibleName(read), QStringLiteral("More rule actions"));
    QCOMPARE(read->role(), QAccessible::ButtonMenu);
    QVERIFY(read->state().hasPopup);
    tabOf(window, "Rules")->setFocus(Qt::TabFocusReason);
    QVERIFY(tabTo(more));

    // The rows of the menu once it is open (closing it again); none when it
    // did not open. A click and Space hold the menu open until it closes.
    const auto rowsShown = [menu](const std::function<void()>& open) {
        QStringList rows;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, menu, [&rows, menu] {
            if (menu->isVisible() && rows.isEmpty()) {
                for (QAction* row : menu->actions()) {
                    if (!row->isSeparator()) {
                        rows << row->text();
                    }
                }
                menu->close();
            }
        });
        watch.start();
        open();
        (void)QTest::qWaitFor([&rows] { return !rows.isEmpty(); }, 2000);
        return rows;
    };
    const QStringList rows{QStringLiteral("Import Rules\u2026"),
                           QStringLiteral("Export Rules\u2026"),
                           QStringLiteral("Reset to Defaults")};
    QCOMPARE(rowsShown([more] { QTest::mouseClick(more, Qt::LeftButton); }), rows);
    QCOMPARE(rowsShown([more] { QTest::keyClick(more, Qt::Key_Space); }), rows);
    QAccessibleActionInterface* actions = read->actionInterface();
    for (const QString& action : {QAccessibleActionInterface::showMenuAction(),
                                  QAccessibleActionInterface::pressAction()}) {
        QVERIFY2(actions->actionNames().contains(action), qPrintable(action));
        // Answered before the menu opens, which a click's way would not.
        QCOMPARE(rowsShown([&] {
                     bool shown = false;
                     const auto watch =
                         QObject::connect(menu, &QMenu::aboutToShow, [&shown] { shown = true; });
                     actions->doAction(action);
                     QObject::disconnect(watch);
                     QVERIFY(!shown);
                 }),
                 rows);
    }
    // Nothing opens it while the button is disabled.
    more->setEnabled(false);
    QCOMPARE(rowsShown([&] { actions->doAction(QAccessibleActionInterface::showMenuAction()); }),
             QStringList());
}

// The tabs stand in two rows when the window is narrow; Left and Right walk
// them in reading order across the rows and round, choosing each pane, in one
// row as in two.
void KeyboardAndReaderTest::leftAndRightWalkTheTabsInReadingOrder() {
    const QStringList order{QStringLiteral("Status"),
                            QStringLiteral("Settings"),
                            QStringLiteral("Privacy Redirects"),
                            QStringLiteral("Rules"),
                            QStringLiteral("Exceptions"),
                            QStringLiteral("Stats"),
                            QStringLiteral("Advanced")};
    Fixture f;
    SettingsWindow* window = f.settingsOn("Status");
    QVERIFY(window != nullptr);
    const auto count = order.size();
    for (const bool wrapped : {true, false}) {
        window->resize(wrapped ? window->minimumWidth() : 2400, window->height());
        QCoreApplication::processEvents();
        QCOMPARE(window->tabsWrapped(), wrapped);
        tabOf(window, "Status")->click();
        tabOf(window, "Status")->setFocus(Qt::TabFocusReason);
        const auto isAt = [&](qsizetype at) {
            const QString pane = order.at(at % count);
            return QApplication::focusWidget() == tabOf(window, pane.toUtf8().constData()) &&
                   window->currentPane() == paneFromStored(pane.toStdString());
        };
        for (qsizetype step = 1; step <= count; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            QVERIFY2(isAt(step), qPrintable(QStringLiteral("Right to ") + order.at(step % count)));
        }
        for (qsizetype step = 1; step <= count; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
            QVERIFY2(isAt(count - step),
                     qPrintable(QStringLiteral("Left to ") + order.at((count - step) % count)));
        }
    }
}

SCOURLET_QT_TEST(KeyboardAndReaderTest);

}  // namespace scourlet::app

#include "KeyboardAndReaderTest.moc"
