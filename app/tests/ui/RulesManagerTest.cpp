// The "Rules" pane and its add-rule dialog, driven through their widgets: the
// search with its clear button, open sections through searches, the row and
// category switches, deleting custom rules, the dialog's closed "Add", and
// the import, export and reset of the "More rule actions" menu.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "QtTestMain.h"
#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "app/settings/AddCustomRuleDialog.h"
#include "app/settings/RulesManagerPane.h"
#include "app/settings/RulesPage.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/WindowIds.h"
#include "support/TempDir.h"

namespace scourlet::app {

namespace {

namespace fs = std::filesystem;

// Two analytics providers share the rule "sid". (No raw string: moc reads this file.)
constexpr const char* kProviders =
    "{\"providers\": {"
    "\"example\": {\"urlPattern\": \"^https?://example\\\\.com\", \"rules\": [\"Tracking_Code\", \"sid\"]},"
    "\"other\": {\"urlPattern\": \"^https?://other\\\\.example\", \"rules\": [\"sid\"]},"
    "\"facebook\": {\"urlPattern\": \"^https?://facebook\\\\.com\", \"rules\": [\"fb_ref\"]}}}";

// Answers the pane's save questions from fields the test sets: chooseTarget records the request it
// was given and returns whatever target holds, and reportError collects each message instead of
// showing it.
class ScriptedSaver final : public FileSaver {
public:
    // The path handed back as the chosen file; while it is unset, chooseTarget returns
    // std::nullopt.
    std::optional<QString> target;
    std::vector<QString> errors;
    // Kept so the export test can check the suggested name, filter and suffix the pane asked with.
    Request lastRequest;

protected:
    std::optional<QString> chooseTarget(QWidget*, const Request& request) override {
        lastRequest = request;
        return target;
    }
    void reportError(QWidget*, const QString& message) override { errors.push_back(message); }
};

// Answers the pane's import and reset questions from fields the test sets beforehand, counting
// each reset question and collecting import errors rather than showing them.
class ScriptedPrompts final : public RulesManagerPrompts {
public:
    std::optional<QString> importFile;
    // False unless a test sets it, so a reset is declined by default.
    bool resetAnswer = false;
    // Raised by each confirmReset call, so a test can check that the pane asked before acting.
    int resetQuestions = 0;
    std::vector<QString> errors;

    std::optional<QString> chooseImportFile(QWidget*) override { return importFile; }
    bool confirmReset(QWidget*) override {
        ++resetQuestions;
        return resetAnswer;
    }
    void reportImportError(QWidget*, const QString& message) override { errors.push_back(message); }
};

// Converts a filesystem path through its narrow string, in the form the importFile and target
// fields take.
QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// A pane over an engine with the rules above, shown so that rows have places.
struct Fixture {
    // The rules are loaded before the pane is shown, and events are then processed so the model
    // has its sections before any test reads rows or positions.
    Fixture() {
        engine->loadRules(kProviders);
        pane.resize(720, 900);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCoreApplication::processEvents();  // the model reads the loaded rules
    }

    // Uses the enum's numeric value as the index into engine->categories and dereferences the
    // pointer stored there.
    RuleCategory& category(RuleCategoryType type) const {
        return *engine->categories.get()[static_cast<std::size_t>(type)];
    }
    QTreeView* list() const { return pane.list(); }
    RulesTreeModel* model() const { return pane.model(); }
    QModelIndex header(const char* id) const { return model()->categoryIndex(id); }
    // Looks the action up among the pane's children by object name; it yields nullptr when no
    // child has that name.
    QAction* action(const char* name) const { return pane.findChild<QAction*>(QString::fromLatin1(name)); }

    // Where a click switches the row's check box.
    QPoint checkPoint(const QModelIndex& index) const {
        // Builds the style option the view would use for a checkable item in this row and asks the
        // style for the check indicator's rectangle; its centre, in the same viewport coordinates
        // as visualRect, is where a real click switches the box rather than landing on the text.
        QStyleOptionViewItem option;
        option.initFrom(list());
        option.rect = list()->visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return list()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list()).center();
    }
    void clickCheck(const QModelIndex& index) const {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, checkPoint(index));
    }
    void clickDelete(const QModelIndex& ruleRow) const {
        // The delete cell is the deleteColumn sibling of the rule's row, and the click lands at
        // its centre in viewport coordinates.
        const QModelIndex cell = ruleRow.siblingAtColumn(RulesTreeModel::deleteColumn);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(cell).center());
    }

    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    // The engine keeps its switches in these defaults, which is why a second engine built over the
    // same defaults sees a rule turned off here.
    std::shared_ptr<RulesEngine> engine = std::make_shared<RulesEngine>(defaults, nullptr);
    std::shared_ptr<ScriptedSaver> saver = std::make_shared<ScriptedSaver>();
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    // Members are built in declaration order, so pane must stay below engine, saver and prompts;
    // declared above them, it would be handed pointers that are not yet built.
    RulesManagerPane pane{engine, saver, prompts};
};

// Returns the first visible dialog among the pane's children after "rules-add" is clicked, or
// nullptr if none is visible; the visibility check skips any earlier dialog still present but
// hidden.
AddCustomRuleDialog* openDialog(RulesManagerPane& pane) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // closed dialogs go
    pane.findChild<QPushButton*>(QStringLiteral("rules-add"))->click();
    for (auto* dialog : pane.findChildren<AddCustomRuleDialog*>()) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

}  // namespace

// Each private slot is a separate Qt Test case, and each one builds its own Fixture or window, so
// no state carries from one case to the next; Q_OBJECT needs the moc output included at the end of
// the file.
class RulesManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theRulesTabShowsThePane();
    void searchFiltersAndTheClearButtonComesAndGoes();
    void openSectionsStayOpenThroughSearches();
    void rowSwitchesFollowTheirIdAndLockWithTheirCategory();
    void onlyCustomRulesHaveADeleteAction();
    void sectionChevronsSpeakThroughAccessibility();
    void customRulesDeleteByKeyAndByAccessibleAction();
    void aReadersActionOnACellActsOnThatRow();
    void addDialogIsClosedForEmptyOrListedPatterns();
    void addDialogTrimsAndStartsEmptyEachTime();
    void addDialogOpensHoldingWhatItIsGiven();
    void importTellsWhatWentWrongAndChangesNothing();
    void exportWritesTheRulesOrSaysWhyNot();
    void resetAsksFirst();
};

// Stores "Rules" under the selected-pane key before the window is built, so the window opens on
// the rules pane; the pane then shows eight top-level sections, the same count as the category
// choices in the add dialog.
void RulesManagerTest::theRulesTabShowsThePane() {
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    auto engine = std::make_shared<RulesEngine>(defaults, nullptr);
    engine->loadRules(kProviders);
    defaults->setString(kSelectedSettingsPaneKey, "Rules");
    std::vector<std::unique_ptr<SettingsPage>> pages;
    pages.push_back(std::make_unique<RulesPage>(engine, std::make_shared<ScriptedSaver>()));
    SettingsWindow window(defaults, std::move(pages));
    QCOMPARE(window.currentPane(), SettingsPane::rules);
    QVERIFY(window.findChild<QToolButton*>(QStringLiteral("settings-tab-Rules")) != nullptr);
    auto* pane = qobject_cast<RulesManagerPane*>(window.paneWidget(SettingsPane::rules));
    QVERIFY(pane != nullptr);
    QCOMPARE(pane->objectName(), QStringLiteral("rules-pane"));
    QCOMPARE(pane->model()->rowCount(), 8);
}

// The clear button is hidden while the search is empty and is shown from the first character
// typed.
void RulesManagerTest::searchFiltersAndTheClearButtonComesAndGoes() {
    Fixture f;
    auto* search = f.pane.findChild<QLineEdit*>(QStringLiteral("rules-search"));
    auto* clear = f.pane.findChild<QToolButton*>(QStringLiteral("rules-search-clear"));
    QCOMPARE(search->placeholderText(), QStringLiteral("Search rules\u2026"));
    QCOMPARE(clear->accessibleName(), QStringLiteral("Clear rule search"));
    QVERIFY(!clear->isVisible());

    QTest::keyClicks(search, QStringLiteral("F"));
    QVERIFY(clear->isVisible());
    // After "F" and then "BCLID" the query reads "FBCLID", and the one section left is Social
    // Media, which holds the fbclid rule.
    QTest::keyClicks(search, QStringLiteral("BCLID"));
    QCOMPARE(f.model()->rowCount(), 1);
    QCOMPARE(f.model()->index(0, 0).data().toString(), QStringLiteral("Social Media"));

    // Clearing empties the field, hides the button again and brings back all eight sections.
    clear->click();
    QCOMPARE(search->text(), QString());
    QVERIFY(!clear->isVisible());
    QCOMPARE(f.model()->rowCount(), 8);
    QCOMPARE(f.pane.findChild<QPushButton*>(QStringLiteral("rules-more"))->accessibleName(),
             QStringLiteral("More rule actions"));
}

// Every section starts closed, and opening one in the view is mirrored in the model's isExpanded.
void RulesManagerTest::openSectionsStayOpenThroughSearches() {
    Fixture f;
    for (int row = 0; row < f.model()->rowCount(); ++row) {
        QVERIFY(!f.list()->isExpanded(f.model()->index(row, 0)));
    }
    f.list()->expand(f.header("Analytics"));
    QVERIFY(f.model()->isExpanded("Analytics"));
    auto* search = f.pane.findChild<QLineEdit*>(QStringLiteral("rules-search"));
    // Both Analytics rows named sid match, so the section stays open and lists exactly those two
    // rows.
    search->setText(QStringLiteral("sid"));
    QVERIFY(f.list()->isExpanded(f.header("Analytics")));
    QCOMPARE(f.model()->rowCount(f.header("Analytics")), 2);
    // Kept for its title alone: open, without rows.
    search->setText(QStringLiteral("analytics"));
    QVERIFY(f.list()->isExpanded(f.header("Analytics")));
    QCOMPARE(f.model()->rowCount(f.header("Analytics")), 0);
    search->clear();
    // The open state outlives the searches, while a section that was never opened stays closed.
    QVERIFY(f.list()->isExpanded(f.header("Analytics")));
    QVERIFY(!f.list()->isExpanded(f.header("Social Media")));

    // Opening from the model (the chevron's action) opens the view's section too.
    f.model()->toggleExpanded("Social Media");
    QVERIFY(f.list()->isExpanded(f.header("Social Media")));
}

// The two sid rows come from different providers but carry the same id, "Analytics:sid", so the
// loop collects both by id rather than by position.
void RulesManagerTest::rowSwitchesFollowTheirIdAndLockWithTheirCategory() {
    Fixture f;
    f.list()->expand(f.header("Analytics"));
    const QModelIndex analytics = f.header("Analytics");
    std::vector<QModelIndex> sids;
    for (int row = 0; row < f.model()->rowCount(analytics); ++row) {
        const QModelIndex index = f.model()->index(row, 0, analytics);
        if (index.data(RulesTreeModel::RuleIDRole).toString() == QStringLiteral("Analytics:sid")) {
            sids.push_back(index);
        }
    }
    // sids.size() is a std::size_t, so the unsigned literal keeps both sides of QCOMPARE of the
    // same type.
    QCOMPARE(sids.size(), 2u);
    // A click on either row switches the id: the loop below checks that every entry with this id
    // is now off.
    f.clickCheck(sids[1]);  // the second row of the id
    for (const auto& entry : f.category(RuleCategoryType::analytics).rules()) {
        if (entry->id() == "Analytics:sid") {
            QVERIFY(!entry->isEnabled());
        }
    }
    // A new engine over the same defaults reports the id as off, which shows the switch was stored
    // in the defaults and not only in the model.
    auto restarted = std::make_shared<RulesEngine>(f.defaults, nullptr);
    restarted->loadRules(kProviders);
    QVERIFY(!restarted->isRuleEnabled("Analytics:sid", RuleCategoryType::analytics));

    // The category off: the rows keep their switches but take no clicks.
    f.clickCheck(analytics);
    QVERIFY(!f.category(RuleCategoryType::analytics).isEnabled());
    const QModelIndex first = f.model()->index(0, 0, analytics);
    // With the category off, this click leaves the first rule on, and the row's accessible
    // description names the disabled category.
    f.clickCheck(first);
    QVERIFY(f.category(RuleCategoryType::analytics).rules()[0]->isEnabled());
    QCOMPARE(first.data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("The Analytics category is disabled."));
    // Once the category is back on, the same click on the same row turns the rule off.
    f.clickCheck(analytics);
    f.clickCheck(first);
    QVERIFY(!f.category(RuleCategoryType::analytics).rules()[0]->isEnabled());
}

void RulesManagerTest::onlyCustomRulesHaveADeleteAction() {
    Fixture f;
    // The custom rule is added through the engine, and processing events lets the model list it as
    // the last row of Analytics.
    f.engine->addCustomRule("mine", "Mine", RuleCategoryType::analytics);
    QCoreApplication::processEvents();
    f.list()->expand(f.header("Analytics"));
    const int count = f.model()->rowCount(f.header("Analytics"));
    // Row 0 is a shipped rule, so its delete cell does nothing and the count is unchanged.
    f.clickDelete(f.model()->index(0, 0, f.header("Analytics")));
    QCoreApplication::processEvents();
    QCOMPARE(f.model()->rowCount(f.header("Analytics")), count);

    // Even while the category is off.
    f.category(RuleCategoryType::analytics).setIsEnabled(false);
    QCoreApplication::processEvents();
    // count - 1 is the row of the custom rule just added; it is deleted even though its category
    // is off.
    f.clickDelete(f.model()->index(count - 1, 0, f.header("Analytics")));
    QCoreApplication::processEvents();
    QCOMPARE(f.model()->rowCount(f.header("Analytics")), count - 1);
    QVERIFY(f.category(RuleCategoryType::analytics).entryWithID("Analytics:mine") == nullptr);
}

// What a screen reader finds for a section's chevron, and what pressing it does.
void RulesManagerTest::sectionChevronsSpeakThroughAccessibility() {
    Fixture f;
    const auto chevron = [&f](const char* title) {
        // findChild returns the first match, so deleted-later buttons from an earlier listing are
        // flushed first; otherwise a stale chevron with the same name could be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the buttons of an earlier list
        auto* widget = f.pane.findChild<QWidget*>(QStringLiteral("rules-chevron-") + QLatin1String(title));
        return widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    };
    // For a closed Analytics section this expects the name "Expand Analytics rules" and the value
    // "Collapsed", and once it is opened "Collapse Analytics rules" and "Expanded"; the view's own
    // state must agree. A failed check ends only this lambda, though the failure is still
    // recorded.
    const auto expectState = [&](const char* title, bool expanded) {
        QAccessibleInterface* a = chevron(title);
        QVERIFY2(a != nullptr, title);
        const QString word = expanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ");
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), word + QLatin1String(title) + QStringLiteral(" rules"));
        QCOMPARE(a->text(QAccessible::Value),
                 expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
        QCOMPARE(bool(a->state().expanded), expanded);
        QCOMPARE(bool(a->state().collapsed), !expanded);
        QCOMPARE(f.list()->isExpanded(f.header(title)), expanded);
        // Tools that walk the list's cells find the same words in the row.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.list());
        bool listed = false;
        for (int i = 0; i < list->childCount() && !listed; ++i) {
            QAccessibleInterface* cell = list->child(i);
            listed = cell->text(QAccessible::Name) == a->text(QAccessible::Name) &&
                     cell->text(QAccessible::Description) == a->text(QAccessible::Value);
        }
        QVERIFY2(listed, title);
    };
    for (int row = 0; row < f.model()->rowCount(); ++row) {
        // The pointer qPrintable returns lives until the end of this statement, which covers the
        // whole call.
        expectState(qPrintable(f.model()->index(row, 0).data().toString()), false);
    }
    // Where the branch arrow would be: before the row's switch.
    QWidget* analytics = f.pane.findChild<QWidget*>(QStringLiteral("rules-chevron-Analytics"));
    QVERIFY(analytics->isVisible());
    QVERIFY(analytics->geometry().right() < f.list()->visualRect(f.header("Analytics")).left());

    // The press action opens and closes the section.
    QAccessibleInterface* a = chevron("Analytics");
    QVERIFY(a->actionInterface() != nullptr);
    QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    expectState("Analytics", true);
    // The list's own keys keep the chevron in step.
    f.list()->setCurrentIndex(f.header("Analytics"));
    QTest::keyClick(f.list(), Qt::Key_Left);
    expectState("Analytics", false);
    QTest::keyClick(f.list(), Qt::Key_Right);
    expectState("Analytics", true);
    // And so does a search, which lists the sections anew.
    f.pane.findChild<QLineEdit*>(QStringLiteral("rules-search"))->setText(QStringLiteral("a"));
    QCoreApplication::processEvents();
    expectState("Analytics", true);
    chevron("Analytics")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    expectState("Analytics", false);
}

// Two custom rules are added so that, after one is deleted by key, the other is left to be deleted
// through its button's accessible action.
void RulesManagerTest::customRulesDeleteByKeyAndByAccessibleAction() {
    Fixture f;
    f.engine->addCustomRule("mine", "Mine", RuleCategoryType::analytics);
    f.engine->addCustomRule("yours", "Yours", RuleCategoryType::analytics);
    QCoreApplication::processEvents();
    // A QModelIndex is not kept across model changes, so the header is looked up again on each use
    // instead of being held.
    const auto analytics = [&f] { return f.header("Analytics"); };
    f.list()->expand(analytics());
    const int count = f.model()->rowCount(analytics());
    // Returns the first Analytics row whose display text equals the name, or an invalid index when
    // none does.
    const auto rowNamed = [&](const QString& name) {
        for (int row = 0; row < f.model()->rowCount(analytics()); ++row) {
            if (f.model()->index(row, 0, analytics()).data().toString() == name) {
                return f.model()->index(row, 0, analytics());
            }
        }
        return QModelIndex();
    };

    // The Delete key on a shipped rule, and on the section itself, changes nothing.
    f.list()->setFocus();
    // Neither a shipped rule nor the section header may be deleted, so the count must stay the
    // same after each Delete.
    for (const QModelIndex& row : {f.model()->index(0, 0, analytics()), analytics()}) {
        f.list()->setCurrentIndex(row);
        QTest::keyClick(f.list(), Qt::Key_Delete);
        QCoreApplication::processEvents();
        QCOMPARE(f.model()->rowCount(analytics()), count);
    }
    // On a custom rule it deletes that rule.
    f.list()->setCurrentIndex(rowNamed(QStringLiteral("Mine")));
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCoreApplication::processEvents();
    QCOMPARE(f.model()->rowCount(analytics()), count - 1);
    QVERIFY(f.category(RuleCategoryType::analytics).entryWithID("Analytics:mine") == nullptr);
    QVERIFY(f.category(RuleCategoryType::analytics).entryWithID("Analytics:yours") != nullptr);

    // Only the remaining custom rule has a delete button, found by its name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the buttons of an earlier list
    QAccessibleInterface* button = nullptr;
    // Every delete button found must be named for Yours, which shows that only one is left; button
    // keeps the last one found and stays null if there are none.
    for (QToolButton* candidate : f.pane.findChildren<QToolButton*>(QStringLiteral("rules-delete"))) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(candidate);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Delete custom rule: Yours"));
        button = a;
    }
    QVERIFY(button != nullptr);
    QCOMPARE(button->role(), QAccessible::Button);
    QCOMPARE(button->text(QAccessible::Description),
             QStringLiteral("Removes this custom rule from Scourlet."));
    // Pressing the button through accessibility removes Yours, leaving two rows fewer than at the
    // start.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    QCOMPARE(f.model()->rowCount(analytics()), count - 2);
    QVERIFY(f.category(RuleCategoryType::analytics).entryWithID("Analytics:yours") == nullptr);
}

// A reader's action on a switch cell selects it (Qt's action for a list
// cell): that row becomes the list's current row and takes the keyboard
// focus, so Space switches the row the reader chose, never the row that was
// current before nor the search text. Its action on a section's expand cell
// opens and closes the section. Only the current cell of a focused list reads
// as focused.
void RulesManagerTest::aReadersActionOnACellActsOnThatRow() {
    Fixture f;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.list());
    // Returns the first accessible cell of the list whose Name matches, or nullptr.
    const auto cellNamed = [list](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* cell = list->child(i);
            if (cell != nullptr && cell->text(QAccessible::Name) == name) {
                return cell;
            }
        }
        return nullptr;
    };
    // Counts the list's cells that report the focused state; the test expects one while the list
    // has focus and none while the search has it.
    const auto focusedCells = [list] {
        int focused = 0;
        for (int i = 0; i < list->childCount(); ++i) {
            focused += list->child(i)->state().focused ? 1 : 0;
        }
        return focused;
    };
    // Fires a cell's toggle action and processes events so the list's new current row and focus
    // settle before the next check.
    const auto readerToggles = [](QAccessibleInterface* cell) {
        QVERIFY(cell != nullptr);
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCoreApplication::processEvents();
    };
    auto* search = f.pane.findChild<QLineEdit*>(QStringLiteral("rules-search"));
    const QModelIndex first = f.model()->index(0, 0);
    const QModelIndex second = f.model()->index(1, 0);
    // A row with a valid parent is a rule and is read through entryAt; a top-level row is a
    // section and is read through categoryAt.
    const auto on = [&f](const QModelIndex& row) {
        return row.parent().isValid() ? f.model()->entryAt(row)->isEnabled()
                                      : f.model()->categoryAt(row)->isEnabled();
    };

    // The first section is the current row; the focus goes to the search.
    f.list()->setFocus();
    f.list()->setCurrentIndex(first);
    QCOMPARE(focusedCells(), 1);
    search->setFocus();
    QCOMPARE(focusedCells(), 0);  // one object at a time is focused

    // The reader switches the second section: its action, then Space.
    const QString secondName = second.data(Qt::AccessibleTextRole).toString();
    readerToggles(cellNamed(secondName));
    QVERIFY(f.list()->hasFocus());
    QCOMPARE(f.list()->currentIndex(), second);
    QCOMPARE(focusedCells(), 1);
    QVERIFY(cellNamed(secondName)->state().focused);
    // Space goes to whichever widget has focus, now the list, so it switches the second section
    // off, leaves the first on and types nothing into the search.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!on(second));
    QVERIFY(on(first));
    QCOMPARE(search->text(), QString());

    // The expand cell opens and closes its section, as the chevron does.
    const QString title = first.data().toString();
    readerToggles(cellNamed(QStringLiteral("Expand ") + title + QStringLiteral(" rules")));
    QVERIFY(f.list()->isExpanded(first));
    QVERIFY(f.model()->isExpanded(title.toStdString()));
    QCOMPARE(f.list()->currentIndex(), first);
    readerToggles(cellNamed(QStringLiteral("Collapse ") + title + QStringLiteral(" rules")));
    QVERIFY(!f.list()->isExpanded(first));
    // The first section is opened once more so that its first rule row is shown, and so listed,
    // for the next step.
    readerToggles(cellNamed(QStringLiteral("Expand ") + title + QStringLiteral(" rules")));

    // A rule's switch cell, with the focus away again.
    const QModelIndex rule = f.model()->index(0, 0, first);
    search->setFocus();
    readerToggles(cellNamed(rule.data(Qt::AccessibleTextRole).toString()));
    QCOMPARE(f.list()->currentIndex(), rule);
    QVERIFY(f.list()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!on(rule));
    QVERIFY(on(first));
    // Left and Right never leave a row's switch cell for its actions cell.
    QTest::keyClick(f.list(), Qt::Key_Right);
    QCOMPARE(f.list()->currentIndex().column(), int(RulesTreeModel::ruleColumn));
}

// The dialog starts on Custom among eight categories, and Add stays disabled while the pattern is
// empty; Return then leaves the dialog open.
void RulesManagerTest::addDialogIsClosedForEmptyOrListedPatterns() {
    Fixture f;
    AddCustomRuleDialog* dialog = openDialog(f.pane);
    QVERIFY(dialog != nullptr);
    auto* pattern = dialog->findChild<QLineEdit*>(QStringLiteral("add-rule-pattern"));
    auto* add = dialog->findChild<QPushButton*>(QStringLiteral("add-rule-add"));
    auto* hint = dialog->findChild<QLabel*>(QStringLiteral("add-rule-hint"));
    auto* category = dialog->findChild<QComboBox*>(QStringLiteral("add-rule-category"));
    QCOMPARE(category->currentText(), QStringLiteral("Custom"));
    QCOMPARE(category->count(), 8);
    QVERIFY(!add->isEnabled());
    const std::size_t before = f.category(RuleCategoryType::custom).rules().size();
    QTest::keyClick(pattern, Qt::Key_Return);
    QVERIFY(dialog->isVisible());

    // A pattern of spaces alone counts as empty: Add stays disabled and no hint is shown.
    QTest::keyClicks(pattern, QStringLiteral("   "));
    QVERIFY(!add->isEnabled());
    QVERIFY(!hint->isVisibleTo(dialog));

    pattern->setText(QStringLiteral("fbclid"));
    QVERIFY(add->isEnabled());  // Custom does not list it
    // Social Media already lists fbclid, so choosing that category closes Add and shows the hint
    // naming the category.
    category->setCurrentText(QStringLiteral("Social Media"));
    QVERIFY(!add->isEnabled());
    QVERIFY(hint->isVisibleTo(dialog));
    QCOMPARE(hint->text(), QStringLiteral("This rule already exists in Social Media."));
    // Plain text keeps the category name in the hint from being read as markup.
    QCOMPARE(hint->textFormat(), Qt::PlainText);
    QTest::keyClick(pattern, Qt::Key_Return);
    QVERIFY(dialog->isVisible());

    // Escape closes without adding, and the existing fbclid rule keeps its fallback source.
    QTest::keyClick(pattern, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(f.category(RuleCategoryType::custom).rules().size(), before);
    QCOMPARE(f.category(RuleCategoryType::socialMedia).entryWithID("Social Media:fbclid")->source(),
             RuleEntry::RuleSource::fallback);
}

void RulesManagerTest::addDialogTrimsAndStartsEmptyEachTime() {
    Fixture f;
    AddCustomRuleDialog* dialog = openDialog(f.pane);
    QVERIFY(dialog != nullptr);
    // A display name of spaces alone is dropped, and the pattern's outer spaces are trimmed: "
    // tracking_id " becomes the id "Custom:tracking_id" with "tracking_id" as its display name.
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("add-rule-display-name")),
                     QStringLiteral("  "));
    auto* pattern = dialog->findChild<QLineEdit*>(QStringLiteral("add-rule-pattern"));
    QTest::keyClicks(pattern, QStringLiteral(" tracking_id "));
    QTest::keyClick(pattern, Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    const RuleEntry& added = *f.category(RuleCategoryType::custom).rules().back();
    QCOMPARE(added.id(), std::string("Custom:tracking_id"));
    QCOMPARE(added.displayName(), std::string("tracking_id"));

    // Listed last in its section, with the custom badge and a delete action.
    QCoreApplication::processEvents();
    const QModelIndex custom = f.header("Custom");
    const QModelIndex row = f.model()->index(f.model()->rowCount(custom) - 1, 0, custom);
    QCOMPARE(row.data().toString(), QStringLiteral("tracking_id"));
    QCOMPARE(row.data(RulesTreeModel::BadgeRole).toString(), QStringLiteral("Custom"));
    QVERIFY(row.siblingAtColumn(RulesTreeModel::deleteColumn).flags() & Qt::ItemIsEnabled);

    // A dialog opened again starts with empty fields; Cancel closes it.
    dialog = openDialog(f.pane);
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("add-rule-pattern"))->text(), QString());
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("add-rule-display-name"))->text(), QString());
    dialog->findChild<QPushButton*>(QStringLiteral("add-rule-cancel"))->click();
    QVERIFY(!dialog->isVisible());
}

// What the dialog held before the program started again in place: its fields
// and category as they were, "Add" open or closed as they make it.
void RulesManagerTest::addDialogOpensHoldingWhatItIsGiven() {
    Fixture f;
    // The first case keeps the leading space in its pattern, and the check below expects the field
    // to show it untrimmed; the second is a pattern already listed in its category.
    const AddRuleForm cases[] = {
        {" utm_half", "Half typed", RuleCategoryType::advertising},
        {"fbclid", "", RuleCategoryType::socialMedia},  // listed there: "Add" stays closed
    };
    for (const AddRuleForm& form : cases) {
        f.pane.showAddRule(form);
        AddCustomRuleDialog* dialog = nullptr;
        // Keeps the last visible dialog found, so a hidden earlier one is passed over.
        for (auto* open : f.pane.findChildren<AddCustomRuleDialog*>()) {
            dialog = open->isVisible() ? open : dialog;
        }
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->form(), form);
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("add-rule-pattern"))->text(),
                 QString::fromStdString(form.pattern));
        // The Add button must agree with AddRuleForm::canAdd for the same engine, which is false
        // for the second case.
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("add-rule-add"))->isEnabled(),
                 form.canAdd(*f.engine));
        dialog->findChild<QPushButton*>(QStringLiteral("add-rule-cancel"))->click();
        // Deleted-later dialogs are flushed so the next iteration's search finds only the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void RulesManagerTest::importTellsWhatWentWrongAndChangesNothing() {
    Fixture f;
    testing::TempDir dir;
    // Taken first, so the check after the failed imports can show that the rules are still exactly
    // as they were.
    const std::string before = *f.engine->exportRules();
    QAction* import = f.action("rules-import");
    QCOMPARE(import->text(), QStringLiteral("Import Rules\u2026"));

    // With no file chosen, the import stops without reporting an error.
    f.prompts->importFile = std::nullopt;  // cancelled
    import->trigger();
    QVERIFY(f.prompts->errors.empty());

    // Valid JSON that is not a rules export gives one error message.
    testing::writeFile(dir / "notes.json", "{\"not\": \"rules\"}");
    f.prompts->importFile = qpath(dir / "notes.json");
    import->trigger();
    QCOMPARE(f.prompts->errors.size(), 1u);
    QCOMPARE(f.prompts->errors.back(), QStringLiteral("This file is not a Scourlet rules export."));

    // 5 × 1024 × 1024 = 5,242,880 bytes, more than 4 MiB (4,194,304 bytes), so the import is
    // refused for its size.
    testing::writeFile(dir / "huge.json", std::string(5 * 1024 * 1024, ' '));
    f.prompts->importFile = qpath(dir / "huge.json");
    import->trigger();
    QCOMPARE(f.prompts->errors.size(), 2u);
    QVERIFY(f.prompts->errors.back().contains(QStringLiteral("larger than 4 MiB")));
    QCOMPARE(*f.engine->exportRules(), before);

    // A real export is taken over silently.
    auto other = std::make_shared<RulesEngine>(std::make_shared<InMemoryUserDefaults>(), nullptr);
    other->loadRules(kProviders);
    other->addCustomRule("shared_rule", "Shared", RuleCategoryType::custom);
    testing::writeFile(dir / "export.json", *other->exportRules());
    f.prompts->importFile = qpath(dir / "export.json");
    import->trigger();
    QCOMPARE(f.prompts->errors.size(), 2u);
    QVERIFY(f.category(RuleCategoryType::custom).entryWithID("Custom:shared_rule") != nullptr);
}

void RulesManagerTest::exportWritesTheRulesOrSaysWhyNot() {
    Fixture f;
    testing::TempDir dir;
    f.engine->addCustomRule("exported", "Exported", RuleCategoryType::custom);
    // The chosen target gets exactly what exportRules returns, and the request carries the
    // suggested name, filter and suffix checked below.
    f.saver->target = qpath(dir / "Scourlet-Rules.json");
    f.action("rules-export")->trigger();
    QVERIFY(f.saver->errors.empty());
    QCOMPARE(f.saver->lastRequest.suggestedName, QStringLiteral("Scourlet-Rules.json"));
    QCOMPARE(f.saver->lastRequest.nameFilter, QStringLiteral("JSON (*.json)"));
    QCOMPARE(f.saver->lastRequest.defaultSuffix, QStringLiteral("json"));
    QCOMPARE(testing::readFile(dir / "Scourlet-Rules.json"), *f.engine->exportRules());

    // A target inside a directory that does not exist gives one error, and no directory is
    // created.
    f.saver->target = qpath(dir / "gone" / "rules.json");
    f.action("rules-export")->trigger();
    QCOMPARE(f.saver->errors.size(), 1u);
    QVERIFY(!fs::exists(dir / "gone"));
}

void RulesManagerTest::resetAsksFirst() {
    Fixture f;
    // Each of these states is one that a reset clears: a custom rule, a category turned off, an
    // open section and a search.
    f.engine->addCustomRule("custom_one", "Custom one", RuleCategoryType::custom);
    f.category(RuleCategoryType::advertising).setIsEnabled(false);
    f.list()->expand(f.header("Custom"));
    auto* search = f.pane.findChild<QLineEdit*>(QStringLiteral("rules-search"));
    search->setText(QStringLiteral("o"));
    QAction* reset = f.action("rules-reset");
    QCOMPARE(reset->text(), QStringLiteral("Reset to Defaults"));

    // When the answer is no, the pane asks once and nothing changes.
    f.prompts->resetAnswer = false;
    reset->trigger();
    QCOMPARE(f.prompts->resetQuestions, 1);
    QVERIFY(f.category(RuleCategoryType::custom).entryWithID("Custom:custom_one") != nullptr);
    QVERIFY(!f.category(RuleCategoryType::advertising).isEnabled());

    // When the answer is yes, the custom rules are emptied and Advertising is on again, while the
    // search text and the open Custom section are kept.
    f.prompts->resetAnswer = true;
    reset->trigger();
    QCoreApplication::processEvents();
    QVERIFY(f.category(RuleCategoryType::custom).rules().empty());
    QVERIFY(f.category(RuleCategoryType::advertising).isEnabled());
    // The search and the open sections stay.
    QCOMPARE(search->text(), QStringLiteral("o"));
    QVERIFY(f.model()->isExpanded("Custom"));
}

SCOURLET_QT_TEST(RulesManagerTest);

}  // namespace scourlet::app

#include "RulesManagerTest.moc"
