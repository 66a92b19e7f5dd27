/*
 * Builds the Rules pane: a search bar that filters the tree model, the rules tree with its
 * delegate and per-row widgets, and a bottom bar with Add Rule and a menu for import, export and
 * reset. RulesTreeModel keeps each section's expanded state; the tree's expanded and collapsed
 * signals write into it, and its expansionChanged signal is mirrored back into the tree and the
 * section's chevron. Around a model reset the scroll position is saved, then expansion and row
 * widgets are built again for the new rows and the position is restored. prompts_ asks the
 * questions and reports errors, and saver_ writes the export.
 */
#include "app/settings/RulesManagerPane.h"

#include <filesystem>

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/settings/AddCustomRuleDialog.h"
#include "app/settings/MenuButton.h"
#include "app/settings/RulesDocument.h"
#include "app/settings/RulesFileTransfer.h"
#include "app/settings/RulesItemDelegate.h"
#include "app/settings/RulesListView.h"
#include "app/settings/SectionChevron.h"

namespace scourlet::app {

RulesManagerPane::RulesManagerPane(std::shared_ptr<RulesEngine> engine, std::shared_ptr<FileSaver> saver,
                                   std::shared_ptr<RulesManagerPrompts> prompts, QWidget* parent)
    : QWidget(parent), engine_(std::move(engine)), saver_(std::move(saver)), prompts_(std::move(prompts)) {
    setObjectName(QStringLiteral("rules-pane"));
    // Parented to the pane, which owns it.
    model_ = new RulesTreeModel(engine_, this);

    // The search bar.
    auto* searchBar = new QWidget(this);
    searchBar->setObjectName(QStringLiteral("rules-search-bar"));
    searchBar->setAutoFillBackground(true);
    searchBar->setBackgroundRole(QPalette::Base);
    auto* searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(8, 8, 8, 8);
    auto* glass = new QLabel(searchBar);
    glass->setPixmap(QIcon::fromTheme(QStringLiteral("system-search")).pixmap(16, 16));
    searchRow->addWidget(glass);
    search_ = new QLineEdit(searchBar);
    search_->setObjectName(QStringLiteral("rules-search"));
    search_->setPlaceholderText(QStringLiteral("Search rules\u2026"));
    search_->setAccessibleName(QStringLiteral("Search rules"));
    search_->setFrame(false);
    searchRow->addWidget(search_, 1);
    clearSearch_ = new QToolButton(searchBar);
    clearSearch_->setObjectName(QStringLiteral("rules-search-clear"));
    clearSearch_->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    clearSearch_->setText(QStringLiteral("Clear"));
    clearSearch_->setAccessibleName(QStringLiteral("Clear rule search"));
    clearSearch_->setToolTip(QStringLiteral("Clear rule search"));
    clearSearch_->setAutoRaise(true);
    clearSearch_->hide();
    searchRow->addWidget(clearSearch_);
    // Each edit sets the model's query at once, and the clear button is shown only while the field
    // has text.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearSearch_->setVisible(!text.isEmpty());
        model_->setQuery(text.toStdString());
    });
    // Clearing goes through textChanged, which hides the button and empties the query.
    connect(clearSearch_, &QToolButton::clicked, search_, &QLineEdit::clear);

    // The list.
    list_ = new RulesListView(this);
    list_->setObjectName(QStringLiteral("rules-list"));
    list_->setAccessibleName(QStringLiteral("Rules"));
    list_->setModel(model_);
    // The delegate's parent must be the list: its updateEditorGeometry casts parent() to a tree
    // view to place the section chevrons.
    list_->setItemDelegate(new RulesItemDelegate(list_));
    list_->setHeaderHidden(true);
    // Relies on the delegate's sizeHint giving section and rule rows the same height.
    list_->setUniformRowHeights(true);
    // No cell ever opens an editor; the only cell widgets are the chevrons and trash buttons set
    // below.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(RulesTreeModel::ruleColumn, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(RulesTreeModel::deleteColumn, QHeaderView::Fixed);
    // The rule column takes all spare width, and the button column stays 32 px.
    list_->header()->resizeSection(RulesTreeModel::deleteColumn, 32);
    connect(list_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // Only a section row (a category with no entry) records its state; expanding anything else
        // changes nothing in the model.
        if (const auto category = model_->categoryAt(index); category && !model_->entryAt(index)) {
            model_->setExpanded(category->id(), true);
        }
    });
    connect(list_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (const auto category = model_->categoryAt(index); category && !model_->entryAt(index)) {
            model_->setExpanded(category->id(), false);
        }
    });
    connect(model_, &RulesTreeModel::expansionChanged, this, [this](const QString& id, bool expanded) {
        const QModelIndex row = model_->categoryIndex(id.toStdString());
        // Set only when the tree differs, so the expanded and collapsed handlers above, which
        // write the same value back, cannot loop; the chevron is refreshed even when nothing
        // changed.
        if (row.isValid() && list_->isExpanded(row) != expanded) {
            list_->setExpanded(row, expanded);
        }
        showChevron(row);
    });
    // Read before the reset empties the rows and the scroll range.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { scrollBeforeReset_ = list_->verticalScrollBar()->value(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        showExpansion();
        placeRowButtons();
        list_->doItemsLayout();  // the scroll range of the new rows, before the old place returns
        list_->verticalScrollBar()->setValue(scrollBeforeReset_);
    });
    // A click in the button column removes the rule there; clicked() below does this.
    connect(list_, &QTreeView::clicked, this, &RulesManagerPane::clicked);
    // A reader's action on a section's expand cell: as a click on its chevron.
    connect(list_, &RulesListView::expandRequested, this, [this](const QModelIndex& header) {
        if (const auto category = model_->categoryAt(header); category && !model_->entryAt(header)) {
            model_->toggleExpanded(category->id());
        }
    });
    // From the keyboard: Delete on a custom rule's row; other rows stay.
    connect(list_, &RulesListView::deleteRequested, this,
            [this](const QModelIndex& index) { model_->removeCustomRule(index); });
    // Built once here for the first rows; later the modelReset handler builds them again.
    placeRowButtons();

    // The bottom bar.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 8, 8, 8);
    auto* add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("Add Rule"), this);
    add->setObjectName(QStringLiteral("rules-add"));
    connect(add, &QPushButton::clicked, this, [this] { showAddRule(); });
    bottom->addWidget(add);
    bottom->addStretch(1);
    // The theme's "more" symbol when it has one, else the ellipsis.
    const QIcon moreIcon = QIcon::fromTheme(QStringLiteral("view-more"),
                                            QIcon::fromTheme(QStringLiteral("open-menu")));
    // Text only when neither theme icon exists, so the button then shows the ellipsis.
    auto* more = new MenuButton(moreIcon.isNull() ? QStringLiteral("\u2026") : QString(), this);
    more->setObjectName(QStringLiteral("rules-more"));
    more->setIcon(moreIcon);
    more->setAccessibleName(QStringLiteral("More rule actions"));
    more->setToolTip(QStringLiteral("More rule actions"));
    // Parented to the button, so it lives as long as the button.
    auto* menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("rules-more-menu"));
    QAction* importAction = menu->addAction(QStringLiteral("Import Rules\u2026"), this, &RulesManagerPane::importRules);
    importAction->setObjectName(QStringLiteral("rules-import"));
    QAction* exportAction = menu->addAction(QStringLiteral("Export Rules\u2026"), this, &RulesManagerPane::exportRules);
    exportAction->setObjectName(QStringLiteral("rules-export"));
    menu->addSeparator();
    QAction* resetAction = menu->addAction(QStringLiteral("Reset to Defaults"), this, &RulesManagerPane::resetToDefaults);
    resetAction->setObjectName(QStringLiteral("rules-reset"));
    more->setMenu(menu);
    bottom->addWidget(more);

    auto* searchArea = new QVBoxLayout;
    searchArea->setContentsMargins(12, 8, 12, 0);
    searchArea->addWidget(searchBar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(searchArea);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);
}

// Each top-level row is a section, and the tree takes the expanded state the model holds for it.
void RulesManagerPane::showExpansion() {
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row, RulesTreeModel::ruleColumn);
        list_->setExpanded(index, model_->isExpanded(model_->categoryAt(index)->id()));
    }
}

// One chevron per section on its button-column cell, and a trash button on the button cell of each
// custom rule; built-in rules get none.
void RulesManagerPane::placeRowButtons() {
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex header = model_->index(row, RulesTreeModel::ruleColumn);
        auto* chevron = new SectionChevron(list_->viewport());
        const std::string id = model_->categoryAt(header)->id();
        // The section's id is captured by value, so the chevron toggles the same section even when
        // rows move.
        connect(chevron, &SectionChevron::clicked, this, [this, id] { model_->toggleExpanded(id); });
        list_->setIndexWidget(header.siblingAtColumn(RulesTreeModel::deleteColumn), chevron);
        showChevron(header);
        for (int child = 0; child < model_->rowCount(header); ++child) {
            const QModelIndex cell = model_->index(child, RulesTreeModel::deleteColumn, header);
            if (!cell.data(RulesTreeModel::IsCustomRole).toBool()) {
                continue;
            }
            auto* trash = new QToolButton(list_->viewport());
            trash->setObjectName(QStringLiteral("rules-delete"));
            trash->setAutoRaise(true);
            // The theme icon named by the model, or the style's trash icon when the theme has
            // none.
            trash->setIcon(QIcon::fromTheme(cell.data(RulesTreeModel::IconNameRole).toString(),
                                            style()->standardIcon(QStyle::SP_TrashIcon)));
            trash->setAccessibleName(cell.data(Qt::AccessibleTextRole).toString());
            trash->setAccessibleDescription(cell.data(Qt::AccessibleDescriptionRole).toString());
            trash->setToolTip(cell.data(Qt::ToolTipRole).toString());
            // A persistent index follows the rule when rows move; once the row is gone, a click
            // does nothing.
            const QPersistentModelIndex rule(cell);
            // At once, without a question: the rule can be added again.
            connect(trash, &QToolButton::clicked, this, [this, rule] {
                if (rule.isValid()) {
                    model_->removeCustomRule(rule);
                }
            });
            list_->setIndexWidget(cell, trash);
        }
    }
}

// Ignores an invalid index, such as categoryIndex() gives for an id it finds no row for.
void RulesManagerPane::showChevron(const QModelIndex& header) {
    if (!header.isValid()) {
        return;
    }
    auto* chevron = qobject_cast<SectionChevron*>(
        list_->indexWidget(header.siblingAtColumn(RulesTreeModel::deleteColumn)));
    if (chevron != nullptr) {
        const std::string& id = model_->categoryAt(header)->id();
        chevron->setObjectName(QStringLiteral("rules-chevron-") + QString::fromStdString(id));
        // The chevron shows the model's expanded state and takes its accessible label and value
        // from the section row.
        chevron->setState(model_->isExpanded(id),
                          header.data(RulesTreeModel::ExpandLabelRole).toString(),
                          header.data(RulesTreeModel::ExpandValueRole).toString());
    }
}

void RulesManagerPane::clicked(const QModelIndex& index) {
    if (index.column() == RulesTreeModel::deleteColumn) {
        // At once, without a question: the rule can be added again.
        model_->removeCustomRule(index);
    }
}

// The dialog deletes itself when closed, and open() returns at once without waiting for it.
void RulesManagerPane::showAddRule(const AddRuleForm& start) {
    auto* dialog = new AddCustomRuleDialog(engine_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setForm(start);
    dialog->open();
}

void RulesManagerPane::importRules() {
    const std::optional<QString> path = prompts_->chooseImportFile(this);
    // A cancelled choice or an empty path imports nothing.
    if (!path || path->isEmpty()) {
        return;
    }
    // The path goes through QFile::encodeName, so it is in the file system's encoding; any error
    // text is shown to the user.
    if (const auto failed = importRulesFile(*engine_, std::filesystem::path(QFile::encodeName(*path).toStdString()))) {
        prompts_->reportImportError(this, QString::fromStdString(*failed));
    }
}

void RulesManagerPane::exportRules() {
    // The shared engine is copied into the callback, so it stays alive however late the saver
    // writes.
    const std::shared_ptr<RulesEngine> engine = engine_;
    saver_->save(this,
                 {QStringLiteral("Export Rules"), QStringLiteral("Scourlet-Rules.json"),
                  QString::fromLatin1(RulesDocument::nameFilter),
                  QString::fromLatin1(RulesDocument::defaultSuffix)},
                 // Encoded when written: the file holds the rules as they are then.
                 [engine](const QString& path) { return writeRulesExport(engine->exportRules(), path); });
}

void RulesManagerPane::resetToDefaults() {
    // The engine is reset only after the user confirms.
    if (prompts_->confirmReset(this)) {
        engine_->resetToDefaults();
    }
}

}  // namespace scourlet::app
