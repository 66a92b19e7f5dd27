/*
 * Makes a row of checkable push buttons behave as one radio group for the keyboard and for
 * assistive technology. Each ChoiceSegment reports back to its SegmentedChoice. When a segment's
 * check state is set, the group moves the Tab stop to the checked segment. The arrow keys call the
 * group's step, which walks the segment list, focuses the next usable segment and clicks it. Which
 * segment is checked is left to the owner, since segments only ever click.
 */
#include "app/settings/SegmentedChoice.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>

#include "app/settings/AccessibleFactory.h"

namespace scourlet::app {

namespace {

// A segment reads as a radio button; its actions (Toggle first, as Qt's radio
// buttons offer it, and Press) choose it, and leave a chosen one chosen.
class ChoiceSegmentAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceSegmentAccessible(ChoiceSegment* segment)
        : QAccessibleWidget(segment, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        // With no explicit accessible name, the segment's visible title names it.
        if (kind == QAccessible::Name && segment()->accessibleName().isEmpty()) {
            return segment()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    // Reports the button's live checked state, so the radio-button reading matches what is drawn.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = segment()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == toggleAction() || name == pressAction()) {
            // Ignoring a disabled or already chosen segment means the action never unchecks
            // anything. It uses click() rather than setChecked() so that the owner's clicked and
            // toggled handlers run.
            if (segment()->isEnabled() && !segment()->isChecked()) {
                segment()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    ChoiceSegment* segment() const { return static_cast<ChoiceSegment*>(widget()); }
};

// The row reads as a named group of its segments.
class SegmentedChoiceAccessible final : public QAccessibleWidget {
public:
    explicit SegmentedChoiceAccessible(SegmentedChoice* group)
        : QAccessibleWidget(group, QAccessible::Grouping) {}
};

}  // namespace

ChoiceSegment::ChoiceSegment(const QString& title, SegmentedChoice* group)
    : QPushButton(title, group), group_(group) {
    installAccessibleInterface<ChoiceSegment, ChoiceSegmentAccessible>();
    setCheckable(true);
}

// Runs on any change of check state, including a QButtonGroup unchecking this segment, so the Tab
// stop follows the checked segment.
void ChoiceSegment::checkStateSet() {
    QPushButton::checkStateSet();
    group_->placeTabStop();
}

void ChoiceSegment::focusInEvent(QFocusEvent* event) {
    // Not QAbstractButton's: it would make the focused segment the Tab stop of
    // a button group, where the group's stop is its checked segment.
    QWidget::focusInEvent(event);
}

void ChoiceSegment::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is masked so that keypad arrows count as unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    int direction = 0;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // In a right-to-left layout, Left moves forward (+1), while Up always moves back (-1).
            direction = layoutDirection() == Qt::RightToLeft && event->key() == Qt::Key_Left ? 1 : -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            direction = layoutDirection() == Qt::RightToLeft && event->key() == Qt::Key_Right ? -1 : 1;
            break;
        default:
            break;
    }
    // Modified arrows, such as Shift+Right, fall through to QPushButton.
    if (direction != 0 && modifiers == Qt::NoModifier) {
        group_->step(this, direction);  // at either end: stays
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

SegmentedChoice::SegmentedChoice(const QString& title, QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)) {
    installAccessibleInterface<SegmentedChoice, SegmentedChoiceAccessible>();
    setAccessibleName(title);
    // Zero margins and spacing join the segments into one continuous row.
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QPushButton* SegmentedChoice::addSegment(const QString& title, const QString& objectName) {
    auto* segment = new ChoiceSegment(title, this);
    segment->setObjectName(objectName);
    segments_.push_back(segment);
    layout_->addWidget(segment);
    // Recomputed on each add, so while none is checked, the first segment stays the stop.
    placeTabStop();
    return segment;
}

void SegmentedChoice::placeTabStop() {
    if (segments_.empty()) {
        return;
    }
    const auto checked = std::find_if(segments_.begin(), segments_.end(),
                                      [](const ChoiceSegment* s) { return s->isChecked(); });
    const ChoiceSegment* stop = checked == segments_.end() ? segments_.front() : *checked;
    for (ChoiceSegment* segment : segments_) {
        // ClickFocus keeps the other segments reachable by mouse but skipped by Tab. For example,
        // with three segments and the second checked, only the second has StrongFocus.
        segment->setFocusPolicy(segment == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool SegmentedChoice::step(ChoiceSegment* from, int step) {
    const auto at = std::find(segments_.begin(), segments_.end(), from);
    if (at == segments_.end()) {
        return false;
    }
    // Walks from the index of `from` by `step` without wrapping. From index 0 with step -1, i
    // starts at -1, the loop never runs, and the method returns false.
    for (auto i = (at - segments_.begin()) + step;
         i >= 0 && i < static_cast<std::ptrdiff_t>(segments_.size()); i += step) {
        ChoiceSegment* next = segments_[static_cast<std::size_t>(i)];
        if (next->isHidden() || !next->isEnabled()) {
            continue;
        }
        next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        // A segment that is already checked is only focused, not clicked again.
        if (!next->isChecked()) {
            next->click();
        }
        return true;
    }
    return false;
}

}  // namespace scourlet::app
