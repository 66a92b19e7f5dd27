/*
 * Builds the status pane's two group boxes and swaps their content as inputs change. showStatus
 * compares new inputs with the last shown ones, kept in shown_. For each section whose part
 * differs, it calls showWarning or showClean. Each of these builds a fresh widget, either a detail
 * section or a two-line placeholder, and replaceContent deletes the old widget. The
 * resolution-failure line is a separate label kept at the top of the clean section; it is only
 * re-texted or hidden, never rebuilt.
 */
#include "app/settings/StatusPane.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/settings/CommandRiskSection.h"
#include "app/settings/PaneScrollArea.h"
#include "app/settings/PlainLabel.h"
#include "app/settings/SettingsPane.h"
#include "app/settings/TextColours.h"

namespace scourlet::app {

namespace {

// Two lines: a text in the placeholder colour with a caption beneath it. The object name lets each
// placeholder be found by name.
QWidget* placeholder(const QString& text, const QString& caption, const QString& name) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* first = plainLabel(text, widget);
    first->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(first);
    auto* second = plainLabel(caption, widget);
    makeCaption(second);
    layout->addWidget(second);
    return widget;
}

// current refers to the field that tracks the box's content, so after the call that field points
// to the new widget.
void replaceContent(QGroupBox* box, QWidget*& current, QWidget* next) {
    // Made as wide as it will be shown: a long text is then laid out for that
    // width first, not for a new widget's default one.
    next->resize(current != nullptr ? current->width() : box->layout()->contentsRect().width(),
                 next->height());
    // The old widget's width has already been read for the resize, so it can now be removed and
    // deleted. When there is no earlier content, the layout's inner width is used instead.
    if (current != nullptr) {
        box->layout()->removeWidget(current);
        delete current;
    }
    current = next;
    // The new widget is appended at the end of the layout, so in the clean section it falls below
    // the failure line added by the constructor.
    box->layout()->addWidget(next);
}

}  // namespace

StatusPane::StatusPane(LastCleanDetailSection::CopyText copy, QWidget* parent)
    : QWidget(parent), copy_(std::move(copy)) {
    setObjectName(QStringLiteral("status-pane"));
    auto* scroll = new PaneScrollArea(qtext(rawValue(SettingsPane::status)), this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    warningBox_ = new QGroupBox(QStringLiteral("Last Command Warning"), form);
    warningBox_->setObjectName(QStringLiteral("status-warning-section"));
    // The warning box gets an empty layout here, and replaceContent fills it.
    new QVBoxLayout(warningBox_);
    cleanBox_ = new QGroupBox(form);
    cleanBox_->setObjectName(QStringLiteral("status-clean-section"));
    auto* cleanLayout = new QVBoxLayout(cleanBox_);
    // First in the section, above the link it is about.
    resolutionFailed_ = plainLabel(QString(), cleanBox_, Selectable::yes);
    resolutionFailed_->setObjectName(QStringLiteral("status-resolution-failed"));
    QPalette palette = resolutionFailed_->palette();
    palette.setColor(QPalette::WindowText, failureColour());
    resolutionFailed_->setPalette(palette);
    resolutionFailed_->hide();
    cleanLayout->addWidget(resolutionFailed_);
    formLayout->addWidget(warningBox_);
    formLayout->addWidget(cleanBox_);
    formLayout->addStretch(1);
    scroll->setWidget(form);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    // With shown_ empty, both sections count as changed. The empty inputs then show both
    // placeholders under the title Last Cleaned Link.
    showStatus(Inputs{});
}

void StatusPane::showStatus(const Inputs& inputs) {
    // Only the command risk drives the warning section. A change in the cleaned result or the
    // pending flag alone leaves that section, and any selection in it, untouched.
    const bool warningChanged = !shown_ || shown_->commandRisk != inputs.commandRisk;
    const bool cleanChanged = !shown_ || shown_->lastCleanedResult != inputs.lastCleanedResult ||
                              shown_->pendingShareResolution != inputs.pendingShareResolution;
    // The inputs are stored before drawing, so the next call compares against them.
    shown_ = inputs;
    if (warningChanged) {
        showWarning(inputs.commandRisk);
    }
    if (cleanChanged) {
        showClean(inputs.lastCleanedResult, inputs.pendingShareResolution);
    }
}

void StatusPane::showResolutionFailure(const std::optional<std::string>& reason) {
    if (reason) {
        const QString text = QStringLiteral("Resolution failed: ") + qtext(*reason);
        // The text is reset only when it differs, so a selection in this selectable label survives
        // a repeated reason.
        if (text != resolutionFailed_->text()) {
            resolutionFailed_->setText(text);
            resolutionFailed_->setAccessibleName(text);
        }
    }
    // When the reason clears, the old text stays in the label but is hidden.
    resolutionFailed_->setVisible(reason.has_value());
}

void StatusPane::showWarning(const std::optional<CommandRiskResult>& commandRisk) {
    if (commandRisk) {
        replaceContent(warningBox_, warningContent_,
                       new CommandRiskSection(CommandRiskPresentation::from(*commandRisk)));
        return;
    }
    replaceContent(warningBox_, warningContent_,
                   placeholder(QStringLiteral("No risky commands detected on the current clipboard."),
                               QStringLiteral("When Command Guard warns, the trigger and matched pattern "
                                              "appear here until the clipboard changes."),
                               QStringLiteral("status-no-warning")));
}

void StatusPane::showClean(const std::optional<CleanResult>& result, bool pendingShareResolution) {
    // The title is set on every call, because the section is also redrawn when only the pending
    // flag changed.
    cleanBox_->setTitle(pendingShareResolution ? QStringLiteral("Link Needs Action")
                                               : QStringLiteral("Last Cleaned Link"));
    if (result) {
        replaceContent(cleanBox_, cleanContent_,
                       new LastCleanDetailSection(LastCleanDetail::from(*result, pendingShareResolution),
                                                  copy_));
        return;
    }
    replaceContent(cleanBox_, cleanContent_,
                   placeholder(QStringLiteral("No cleaned links yet."),
                               QStringLiteral("When Scourlet cleans a link, you\u2019ll see what "
                                              "changed here."),
                               QStringLiteral("status-no-clean")));
}

}  // namespace scourlet::app
