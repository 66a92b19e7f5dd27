// A segmented picker: one choice among a few ("Today", "7 Days", "30 Days",
// "All Time"), drawn as a row of joined push buttons, and read and driven as
// a group of radio buttons.
//
// Assistive technology reads the row as a group named by the picker's title
// and each segment as a radio button, checked or not; a segment's actions
// (toggle, press) choose it, as a click and Space do. The keyboard meets the group
// once: Tab stops only at the checked segment (at the first while none is
// checked), and the arrow keys move to the segment before or after it and
// choose it.
//
// Which segment is checked is the owner's: a QButtonGroup for an exclusive
// picker, or a refresh that checks the segment of the stored value.
//
//   auto* window = new SegmentedChoice(QStringLiteral("Window"), parent);
//   QPushButton* today = window->addSegment(QStringLiteral("Today"), QStringLiteral("stats-window-Today"));
//
// Main thread only.
#pragma once

#include <vector>

#include <QPushButton>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace scourlet::app {

class SegmentedChoice;

// One segment of a SegmentedChoice.
class ChoiceSegment final : public QPushButton {
    Q_OBJECT
public:
    ChoiceSegment(const QString& title, SegmentedChoice* group);

protected:
    void checkStateSet() override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SegmentedChoice* group_;
};

class SegmentedChoice final : public QWidget {
    Q_OBJECT
public:
    // `title` names the group for assistive technology.
    explicit SegmentedChoice(const QString& title, QWidget* parent = nullptr);

    // A new segment at the end of the row, unchecked.
    QPushButton* addSegment(const QString& title, const QString& objectName);
    const std::vector<ChoiceSegment*>& segments() const { return segments_; }

private:
    friend class ChoiceSegment;

    // The segment Tab stops at: the checked one, else the first.
    void placeTabStop();
    // Moves the focus `step` segments on from `from` (skipping hidden and
    // disabled ones) and chooses the segment reached; false when there is none.
    bool step(ChoiceSegment* from, int step);

    QHBoxLayout* layout_;
    std::vector<ChoiceSegment*> segments_;
};

}  // namespace scourlet::app
