/*
 * Holds one of three pages in a stacked widget: a fixed-size notice asking to resolve the share
 * link, an empty-state notice, or a report sheet made on demand. refresh() asks the Source whether
 * a share link is pending and what was last cleaned, maps that through reportHostState, and
 * switches page. It runs on every show and whenever the owner calls it. The sheet's dismiss action
 * is rewired to close this window, and closing discards the sheet. A sheet therefore lives from
 * its first display, or from resume(), until the window closes.
 */
#include "app/report/MissedTrackerReportHost.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "app/settings/PlainLabel.h"

namespace scourlet::app {

namespace {

// A notice of a fixed size, in the middle of the window however large it is.
QWidget* notice(QStyle::StandardPixmap icon, const QString& text, const QString& name, QSize size,
                QWidget* host) {
    // Made without a parent; adding it to the stacked widget later reparents it.
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* centring = new QVBoxLayout(page);
    auto* frame = new QWidget(page);
    frame->setObjectName(name + QStringLiteral("-frame"));
    frame->setFixedSize(size);
    centring->addWidget(frame, 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(14);
    auto* symbol = new QLabel(frame);
    symbol->setPixmap(host->style()->standardIcon(icon).pixmap(36, 36));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    auto* message = plainLabel(text, frame);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);
    auto* close = new QPushButton(QStringLiteral("Close"), frame);
    close->setObjectName(name + QStringLiteral("-close"));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, host, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignCenter);
    return page;
}

}  // namespace

MissedTrackerReportHost::MissedTrackerReportHost(Source source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("report-window"));
    // Replaced before any sheet copies the actions, so Cancel and Escape on the sheet close this
    // window, which then discards the sheet.
    source_.actions.dismiss = [this] { close(); };
    pages_ = new QStackedWidget(this);
    pendingNotice_ = notice(QStyle::SP_MessageBoxWarning,
                            QStringLiteral("Resolve the direct share link before reporting a missed tracker."),
                            QStringLiteral("report-pending-notice"), QSize(440, 220), this);
    emptyState_ = notice(QStyle::SP_FileDialogInfoView,
                         qtext(MissedTrackerReport::SharedCopy::emptyStateMessage),
                         QStringLiteral("report-empty-state"), QSize(400, 220), this);
    pages_->addWidget(pendingNotice_);
    pages_->addWidget(emptyState_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
}

void MissedTrackerReportHost::refresh() {
    const std::optional<CleanResult> result = source_.lastCleanedResult();
    // A resumed sheet counts as a result, so it stays on screen while lastCleanedResult() is
    // empty.
    state_ = reportHostState(source_.pendingShareResolution(), result.has_value() || sheetResumed_);
    switch (state_) {
    case ReportHostState::pendingResolution:
        pages_->setCurrentWidget(pendingNotice_);
        return;
    case ReportHostState::noResult:
        pages_->setCurrentWidget(emptyState_);
        return;
    case ReportHostState::sheet:
        break;
    }
    // sheetResumed_ is true only while sheet_ exists, so a sheet built here is pinned to the
    // current last clean.
    if (sheet_ == nullptr) {
        sheet_ = new MissedTrackerReportSheet(
            MissedTrackerReportDraft(*result, source_.environment(), source_.clock), source_.actions,
            QString::fromLatin1(noteHelpText));
        pages_->addWidget(sheet_);
    }
    // The caption shows only when a last clean exists and differs from the pinned one. With A
    // pinned, a last clean of A hides it, B shows it, and no last clean hides it.
    sheet_->setNewerCleanNotice(result && *result != sheet_->draft().result());
    pages_->setCurrentWidget(sheet_);
}

void MissedTrackerReportHost::resume(const CleanResult& pinned, const std::string& note) {
    // The old sheet goes first, which also clears sheetResumed_ until it is set again below.
    discardSheet();
    MissedTrackerReportDraft draft(pinned, source_.environment(), source_.clock);
    draft.setNote(note);
    sheet_ = new MissedTrackerReportSheet(std::move(draft), source_.actions,
                                          QString::fromLatin1(noteHelpText));
    pages_->addWidget(sheet_);
    sheetResumed_ = true;
    refresh();
}

void MissedTrackerReportHost::discardSheet() {
    sheetResumed_ = false;
    if (sheet_ != nullptr) {
        pages_->removeWidget(sheet_);
        // deleteLater, not delete: a close started by the sheet's own Cancel button arrives here
        // while that button's click is still being handled.
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
}

void MissedTrackerReportHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every show re-reads the source, so a window reopened after a new clean or a finished
    // resolution shows the matching page.
    refresh();
}

// A close, not a hide: the window system also hides a window it minimises,
// and a minimised report is a draft the user means to come back to.
void MissedTrackerReportHost::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The base handler accepts the close, and only then does the sheet go, so the next opening
    // builds a fresh one.
    discardSheet();
}

void MissedTrackerReportHost::keyPressEvent(QKeyEvent* event) {
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // On the two notice pages Return, Enter and Escape all close the window. On the sheet page the
    // keys go on to the base handler, the sheet having handled its own.
    if (state_ != ReportHostState::sheet && (confirm || event->key() == Qt::Key_Escape)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace scourlet::app
