/*
 * Implements LinkButton, a button that draws its title as an underlined link and opens its URL
 * through an opener callback. It opens on a click, on Return or Enter, or on a screen reader's
 * press action. When the opener reports failure, or no opener is set, a "not opened" line is shown
 * right after the button in its parent's layout. That line is made once and afterwards only shown
 * or hidden by each result, and every result is also emitted as opened(). Accessible interfaces
 * make a reader announce the button as a link whose description is its URL, and the line as an
 * alert.
 */
#include "app/settings/LinkButton.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "app/settings/AccessibleFactory.h"
#include "app/settings/TextColours.h"

namespace scourlet::app {

namespace {

// Room around the title for the focus frame.
constexpr int kFrameMargin = 2;

// The line saying a link was not opened: a reader hears it as an alert when
// it shows, read by its text.
class NotOpenedLine final : public QLabel {
    Q_OBJECT
public:
    NotOpenedLine(const QString& text, QWidget* parent);
};

class NotOpenedLineAccessible final : public QAccessibleWidget {
public:
    // The AlertMessage role is what makes a reader announce the line when it appears.
    explicit NotOpenedLineAccessible(NotOpenedLine* line)
        : QAccessibleWidget(line, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

NotOpenedLine::NotOpenedLine(const QString& text, QWidget* parent) : QLabel(parent) {
    installAccessibleInterface<NotOpenedLine, NotOpenedLineAccessible>();
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

// Qt reads a button as a button; a reader announces this one as a link, and
// its first action (the one a reader runs) opens it.
class LinkButtonAccessible final : public QAccessibleWidget {
public:
    explicit LinkButtonAccessible(LinkButton* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        // The title is used as the name only when no accessible name was set on the button.
        if (kind == QAccessible::Name && link()->accessibleName().isEmpty()) {
            return link()->title();
        }
        // Where it leads, to hear before pressing it.
        if (kind == QAccessible::Description && link()->accessibleDescription().isEmpty()) {
            return link()->url().toDisplayString();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // A disabled link ignores the press action, just as it ignores a click; other action
            // names go to the base class.
            if (link()->isEnabled()) {
                link()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    LinkButton* link() const { return static_cast<LinkButton*>(widget()); }
};

// The box layout under `layout` that holds `widget`, and its place there.
QBoxLayout* boxHolding(QLayout* layout, QWidget* widget, int& place) {
    if (layout == nullptr) {
        return nullptr;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        if (const int at = box->indexOf(widget); at >= 0) {
            place = at;
            return box;
        }
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout* found = boxHolding(layout->itemAt(i)->layout(), widget, place)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

LinkButton::LinkButton(const QString& title, QUrl url, QWidget* parent)
    : QAbstractButton(parent), title_(title), url_(std::move(url)) {
    installAccessibleInterface<LinkButton, LinkButtonAccessible>();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &LinkButton::open);
}

void LinkButton::open() {
    // Having no opener counts as a failure, so the "not opened" line is shown.
    if (!opener_) {
        showOpened(false);
        return;
    }
    // The opener may report later; the QPointer drops the result if the button has been deleted by
    // then.
    QPointer<LinkButton> self(this);
    opener_(url_, [self](bool opened) {
        if (self) {
            self->showOpened(opened);
        }
    });
}

QLabel* LinkButton::notOpenedLine() const {
    return notOpened_ && !notOpened_->isHidden() ? notOpened_.data() : nullptr;
}

void LinkButton::showOpened(bool opened) {
    // The line is made only on the first failure, and only when there is a parent to hold it.
    if (!opened && !notOpened_ && parentWidget() != nullptr) {
        auto* line = new NotOpenedLine(QString::fromLatin1(kNotOpenedText), parentWidget());
        line->setObjectName(objectName() + QStringLiteral("-not-opened"));
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, failureColour());
        line->setPalette(palette);
        int place = 0;
        if (QBoxLayout* box = boxHolding(parentWidget()->layout(), this, place)) {
            box->insertWidget(place + 1, line);
            // A reader reads the parent's children in the order they were
            // made, so the line made last would be read after everything
            // below it: it takes its place on screen, right after the link.
            const QObjectList& siblings = parentWidget()->children();
            const auto after = std::find(siblings.begin(), siblings.end(), this);
            // The line, made last, is skipped; if the button is the last widget child, nothing is
            // moved.
            const auto next = std::find_if(
                after == siblings.end() ? after : after + 1, siblings.end(),
                [line](QObject* sibling) { return sibling != line && sibling->isWidgetType(); });
            if (next != siblings.end()) {
                line->stackUnder(static_cast<QWidget*>(*next));
            }
        } else if (parentWidget()->layout() != nullptr) {
            // When no box layout holds the button, the line goes at the end of the parent's
            // layout; with no layout at all it is added to none.
            parentWidget()->layout()->addWidget(line);
        }
        notOpened_ = line;
    }
    if (notOpened_) {
        // A later success hides the line again, and a later failure shows it again.
        notOpened_->setVisible(!opened);
    }
    Q_EMIT this->opened(opened);
}

QSize LinkButton::sizeHint() const {
    QFont underlined = font();
    underlined.setUnderline(true);
    const QSize text = QFontMetrics(underlined).size(Qt::TextSingleLine, title_);
    // For example, an underlined title measuring 60 by 16 gives a hint of 64 by 20, leaving room
    // for the focus frame.
    return text + QSize(2 * kFrameMargin, 2 * kFrameMargin);
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    // A disabled link is drawn in the palette's disabled link colour.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    painter.setPen(palette().color(group, QPalette::Link));
    const QRect text = rect().adjusted(kFrameMargin, kFrameMargin, -kFrameMargin, -kFrameMargin);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
    if (hasFocus()) {
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        frame.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
    }
}

void LinkButton::keyPressEvent(QKeyEvent* event) {
    // Space comes with QAbstractButton; a link opens with Enter too.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Auto-repeat is ignored so holding Enter opens the link once. Only the keypad modifier is
    // allowed, so Ctrl+Enter and similar go to the base class.
    if (enter && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace scourlet::app

#include "LinkButton.moc"
