// The tree of the "Rules" pane. Sections open and close with their own
// chevron buttons (SectionChevron, placed over the branch area), so the view
// draws no branch arrows of its own for them; the Delete and Backspace keys
// ask to delete the current row, which the pane does for a custom rule only.
//
// The list selects cells, one at a time, and draws the row of the selected
// cell as selected; the keyboard's current cell is always a row's switch cell
// (column 0), where Space switches the rule or category.
//
// A cell selected by anything other than the view's own moves (a screen
// reader's action on a cell selects it, and leaves the keyboard focus where
// it was) becomes the current row, with the keyboard focus in the list, so
// that Space switches the row the reader chose. A section's expand cell so
// selected asks to open or close the section (expandRequested), as its
// chevron does.
//
// The current cell reads as focused only while the list has the keyboard
// focus: it is put aside while the focus is elsewhere and comes back with it.
//
// Main thread only.
#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

namespace scourlet::app {

class RulesListView final : public QTreeView {
    Q_OBJECT
public:
    explicit RulesListView(QWidget* parent = nullptr);

Q_SIGNALS:
    void deleteRequested(const QModelIndex& index);
    // A section's expand cell was chosen other than by its chevron.
    void expandRequested(const QModelIndex& header);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void followSelection();

    // The current cell, put aside while the focus is away.
    QPersistentModelIndex away_;
    bool followQueued_ = false;
};

}  // namespace scourlet::app
