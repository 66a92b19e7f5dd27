/*
 * Paints each row of the rules tree as two lines: a title (bold for a section, the system's
 * fixed-width font for a rule) and a smaller caption, which on a rule row follows a rounded badge.
 * The style draws the background, check indicator and icon with the text cleared, and the title
 * and caption are then drawn over them. Rules whose section is switched off are drawn at half
 * opacity. The delete column gets only its background, because a widget placed on the cell draws
 * the button. sizeHint gives every row one height, and updateEditorGeometry puts a section's cell
 * widget into the tree's indentation.
 */
#include "app/settings/RulesItemDelegate.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QTreeView>

#include "app/settings/RulesTreeModel.h"

namespace scourlet::app {

namespace {

// Gap between the title line and the caption line.
constexpr int kLineGap = 1;
// Space above and below the two lines in sizeHint().
constexpr int kVerticalPadding = 4;
// Space between the check indicator or icon and the text, and again at the text's right end.
constexpr int kTextGap = 6;
// Space between a rule's badge and its caption.
constexpr int kBadgeGap = 8;

// A section title is a bold copy of the base font; a rule title uses the fixed-width system font
// at the base's point size.
QFont titleFont(const QFont& base, bool category) {
    if (category) {
        QFont bold = base;
        bold.setBold(true);
        return bold;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(base.pointSizeF());
    return fixed;
}

// Caption at 85% of the base size: a 10 pt base gives 8.5 pt.
QFont captionFont(const QFont& base) {
    QFont small = base;
    small.setPointSizeF(base.pointSizeF() * 0.85);
    return small;
}

}  // namespace

void RulesItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const bool category = index.data(RulesTreeModel::IsCategoryRole).toBool();
    const bool categoryOn = index.data(RulesTreeModel::CategoryEnabledRole).toBool();

    // Saved here and restored on both returns, so the opacity, fonts, pens and antialiasing set
    // below never reach the next cell.
    painter->save();
    // Only rule rows are dimmed when their section is off; a section's own row stays at full
    // opacity.
    if (!category && !categoryOn) {
        painter->setOpacity(0.5);
    }
    if (index.column() == RulesTreeModel::deleteColumn) {
        // The row's background, selected with the row's switch cell; its
        // button draws itself.
        const auto* view = qobject_cast<const QAbstractItemView*>(widget);
        if (view != nullptr && view->selectionModel() != nullptr &&
            view->selectionModel()->isSelected(index.siblingAtColumn(RulesTreeModel::ruleColumn))) {
            opt.state |= QStyle::State_Selected;
        }
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        painter->restore();
        return;
    }

    // The title is kept before the text is cleared, so the style draws no text of its own under
    // the two lines drawn here.
    const QString title = opt.text;
    const QString subtitle = index.data(RulesTreeModel::SubtitleRole).toString();
    opt.text.clear();
    if (category) {
        opt.icon = QIcon::fromTheme(index.data(RulesTreeModel::IconNameRole).toString());
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.decorationSize = QSize(20, 20);
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // Text starts after the check indicator or icon, whichever ends further right: a cell at x 0
    // whose indicator ends at 20 gives left 26.
    int left = opt.rect.left() + kTextGap;
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
        left = std::max(left, style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget).right() + kTextGap);
    }
    if (opt.features & QStyleOptionViewItem::HasDecoration) {
        left = std::max(left, style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget).right() + kTextGap);
    }
    // Clamped at zero so a very narrow cell elides to nothing instead of getting a negative width.
    const int width = std::max(0, opt.rect.right() - left - kTextGap);
    // Rule rows always take the active colours; a section row takes the disabled colours when its
    // cell is not enabled.
    const QPalette::ColorGroup group =
        (opt.state & QStyle::State_Enabled) || !category ? QPalette::Active : QPalette::Disabled;
    const QColor textColor = opt.palette.color(group, (opt.state & QStyle::State_Selected)
                                                          ? QPalette::HighlightedText
                                                          : QPalette::Text);
    const QColor secondary = opt.palette.color(group, QPalette::PlaceholderText);

    const QFont first = titleFont(opt.font, category);
    const QFont second = captionFont(opt.font);
    const QFontMetrics firstMetrics(first);
    const QFontMetrics secondMetrics(second);
    // Centres the two-line block: a 40 px row with a 17 px title, 1 px gap and 14 px caption gives
    // top = rect.top + 4.
    const int top = opt.rect.top() +
                    (opt.rect.height() - firstMetrics.height() - kLineGap - secondMetrics.height()) / 2;

    painter->setFont(first);
    painter->setPen(textColor);
    const QRect firstLine(left, top, width, firstMetrics.height());
    painter->drawText(firstLine, Qt::AlignLeft | Qt::AlignVCenter,
                      firstMetrics.elidedText(title, Qt::ElideRight, width));

    QRect secondLine(left, top + firstMetrics.height() + kLineGap, width, secondMetrics.height());
    painter->setFont(second);
    if (!category) {
        const QString badge = index.data(RulesTreeModel::BadgeRole).toString();
        const bool custom = index.data(RulesTreeModel::IsCustomRole).toBool();
        // As wide as the badge text plus 8 px, so the centred text keeps 4 px on each side, and as
        // tall as the caption line.
        const QRect badgeBox(secondLine.left(), secondLine.top(),
                             secondMetrics.horizontalAdvance(badge) + 8, secondLine.height());
        // Custom rules get an orange fill at 20% alpha, other rules the placeholder colour at 15%.
        QColor fill = custom ? QColor(255, 165, 0) : secondary;
        fill.setAlphaF(custom ? 0.2f : 0.15f);
        QPainterPath path;
        path.addRoundedRect(badgeBox, 3, 3);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->fillPath(path, fill);
        painter->setPen(textColor);
        painter->drawText(badgeBox, Qt::AlignCenter, badge);
        // The caption then begins 8 px after the badge and is elided to the width left over.
        secondLine.setLeft(badgeBox.right() + kBadgeGap);
    }
    painter->setPen(secondary);
    painter->drawText(secondLine, Qt::AlignLeft | Qt::AlignVCenter,
                      secondMetrics.elidedText(subtitle, Qt::ElideRight, secondLine.width()));
    painter->restore();
}

// With a 17 px title, a 14 px caption, a 1 px gap and 4 px padding, rows are at least 17 + 1 + 14
// + 8 = 40 px.
QSize RulesItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Both kinds of row get one height, so the view can take every row's height as one.
    const int first = std::max(QFontMetrics(titleFont(option.font, true)).height(),
                               QFontMetrics(titleFont(option.font, false)).height());
    const int second = QFontMetrics(captionFont(option.font)).height();
    size.setHeight(std::max(size.height(), first + kLineGap + second + 2 * kVerticalPadding));
    return size;
}

// Qt places a cell's index widget through this call as well, so it decides where the pane's
// chevron sits; parent() must be the tree view for that to happen.
void RulesItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    const auto* view = qobject_cast<const QTreeView*>(parent());
    if (view != nullptr && index.data(RulesTreeModel::IsCategoryRole).toBool()) {
        // A section's chevron stands where the tree draws a branch arrow.
        const QRect row = view->visualRect(index.siblingAtColumn(RulesTreeModel::ruleColumn));
        // One indentation wide and the full row height, ending at the rule cell's left edge.
        editor->setGeometry(row.left() - view->indentation(), row.top(), view->indentation(),
                            row.height());
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

}  // namespace scourlet::app
