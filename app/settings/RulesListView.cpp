#include "app/settings/RulesListView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

#include "app/settings/RulesTreeModel.h"

namespace scourlet::app {

RulesListView::RulesListView(QWidget* parent) : QTreeView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void RulesListView::drawBranches(QPainter* painter, const QRect& rect,
                                 const QModelIndex& index) const {
    if (index.parent().isValid()) {
        QTreeView::drawBranches(painter, rect, index);
    }
}

void RulesListView::keyPressEvent(QKeyEvent* event) {
    if ((event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) &&
        currentIndex().isValid()) {
        Q_EMIT deleteRequested(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

QModelIndex RulesListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Left and Right open, close and walk the sections; they never step into
    // the actions column, whose buttons are reached by their own keys.
    const QModelIndex moved = QTreeView::moveCursor(action, modifiers);
    return moved.isValid() ? moved.siblingAtColumn(RulesTreeModel::ruleColumn) : moved;
}

void RulesListView::selectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    viewport()->update();  // the whole row of the selected cell
    // The view moves the current cell right after its own selection; what is
    // selected without it is looked at once that is done.
    if (!selected.isEmpty() && !followQueued_) {
        followQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            followQueued_ = false;
            followSelection();
        });
    }
}

void RulesListView::followSelection() {
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    if (chosen.size() != 1) {
        return;
    }
    const QModelIndex cell = chosen.first();
    if (cell == currentIndex() && hasFocus()) {
        return;  // the view's own move
    }
    const QModelIndex row = cell.siblingAtColumn(RulesTreeModel::ruleColumn);
    away_ = QPersistentModelIndex();
    setFocus(Qt::OtherFocusReason);
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    if (cell.column() == RulesTreeModel::deleteColumn &&
        cell.data(RulesTreeModel::IsCategoryRole).toBool()) {
        Q_EMIT expandRequested(row);
    }
}

void RulesListView::focusInEvent(QFocusEvent* event) {
    if (away_.isValid() && !currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(away_, QItemSelectionModel::NoUpdate);
    }
    away_ = QPersistentModelIndex();
    QTreeView::focusInEvent(event);
}

void RulesListView::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    // A popup of the list (its menus) keeps the place shown as focused.
    if (event->reason() != Qt::PopupFocusReason && currentIndex().isValid()) {
        away_ = currentIndex();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

}  // namespace scourlet::app
