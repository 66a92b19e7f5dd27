/*
 * Shows usage statistics for one chosen time window: two headline totals, a per-category list and
 * three cards of counts, with a switch for collection and a CSV export. The constructor lays out
 * the fixed widgets. It subscribes to the tracker's will-change announcements and, when a monitor
 * is given, to the monitor's. Each announcement goes through queueRefresh, which folds a burst
 * into one queued refresh. refresh builds a StatsPresentation from the tracker's snapshot for
 * window_. On its first run it builds the category rows and cards, then it writes every count into
 * the labels held by position in categoryCounts_ and cardCounts_.
 */
#include "app/settings/StatsPane.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/CSVDocument.h"
#include "app/settings/LastCleanDetail.h"
#include "app/settings/PaneScrollArea.h"
#include "app/settings/PlainLabel.h"
#include "app/settings/SegmentedChoice.h"
#include "app/settings/SettingsPane.h"
#include "app/settings/StatsPresentation.h"
#include "app/shell/SymbolImage.h"

namespace scourlet::app {

namespace {

// A count and its unit, always on one line.
QLabel* countLabel(QWidget* parent) {
    // The label starts empty and refresh writes its text. The placeholder role draws it in the
    // palette's placeholder colour, set apart from the row's label.
    auto* label = plainLabel(QString(), parent);
    label->setWordWrap(false);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A headline total in 28-point bold. The object name lets it be found by name, and refresh fills
// in the number.
QLabel* bigNumber(QWidget* parent, const QString& name) {
    auto* label = plainLabel(QString(), parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSize(28);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A card: its title and a row per pair, each count named after the card and
// its label; the counts are filled in by the pane.
QWidget* card(const QString& title, const StatsPresentation::Card& rows, std::vector<QLabel*>& counts,
              QWidget* parent) {
    // Object names follow the title. For a card titled Confidence the frame is
    // stats-card-Confidence, and the count of its row labelled X is stats-card-Confidence-X.
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("stats-card-") + title);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(10);
    auto* heading = plainLabel(title, frame);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    for (const auto& [label, count] : rows) {
        auto* row = new QHBoxLayout;
        row->addWidget(plainLabel(qtext(label), frame));
        auto* value = countLabel(frame);
        value->setObjectName(QStringLiteral("stats-card-") + title + QLatin1Char('-') + qtext(label));
        // Counts are appended to the caller's vector in row order, and refresh later indexes that
        // vector by position. Cards must therefore be built in the same order that refresh reads
        // them.
        counts.push_back(value);
        row->addWidget(value);
        row->addStretch(1);
        layout->addLayout(row);
    }
    // The stretch keeps the rows packed at the top when the frame is given more height than they
    // need.
    layout->addStretch(1);
    return frame;
}

}  // namespace

StatsPane::StatsPane(std::shared_ptr<StatsTracker> tracker, std::shared_ptr<const ClipboardMonitor> monitor,
                     std::shared_ptr<FileSaver> saver, QWidget* parent)
    : QWidget(parent), tracker_(std::move(tracker)), saver_(std::move(saver)) {
    setObjectName(QStringLiteral("stats-pane"));
    auto* scroll = new PaneScrollArea(qtext(rawValue(SettingsPane::stats)), this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(16);

    auto* picker = new QHBoxLayout;
    picker->addWidget(plainLabel(QStringLiteral("Window"), content));
    auto* choice = new SegmentedChoice(QStringLiteral("Window"), content);
    choice->setObjectName(QStringLiteral("stats-window"));
    auto* windows = new QButtonGroup(this);
    for (StatsWindow window : allCases<StatsWindow>()) {
        QPushButton* segment = choice->addSegment(
            qtext(rawValue(window)), QStringLiteral("stats-window-") + qtext(rawValue(window)));
        segment->setChecked(window == window_);
        windows->addButton(segment);
        // The group keeps one segment checked; the one that becomes checked,
        // by click, key or accessibility action, is the window shown.
        connect(segment, &QPushButton::toggled, this, [this, window](bool checked) {
            // toggled also fires for the segment that is being unchecked. Only the newly checked
            // one acts, so each switch causes a single refresh.
            if (checked) {
                window_ = window;
                refresh();
            }
        });
    }
    picker->addWidget(choice);
    picker->addStretch(1);
    layout->addLayout(picker);

    auto* totals = new QGridLayout;
    cleaned_ = bigNumber(content, QStringLiteral("stats-total-cleaned"));
    cleanedLabel_ = plainLabel(QString(), content);
    cleanedLabel_->setObjectName(QStringLiteral("stats-total-cleaned-label"));
    warnings_ = bigNumber(content, QStringLiteral("stats-total-warnings"));
    // Cleaned counts sit in the left column and warnings in the right, right-aligned. Each number
    // sits above its label.
    warnings_->setAlignment(Qt::AlignRight);
    warningsLabel_ = plainLabel(QString(), content);
    warningsLabel_->setObjectName(QStringLiteral("stats-total-warnings-label"));
    warningsLabel_->setAlignment(Qt::AlignRight);
    totals->addWidget(cleaned_, 0, 0);
    totals->addWidget(cleanedLabel_, 1, 0);
    totals->addWidget(warnings_, 0, 1);
    totals->addWidget(warningsLabel_, 1, 1);
    layout->addLayout(totals);

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    collect_ = new QCheckBox(QStringLiteral("Collect Statistics"), content);
    collect_->setObjectName(QStringLiteral("stats-collect"));
    collect_->setChecked(tracker_->isCollectionEnabled());
    collectCaption_ = plainLabel(QString(), content);
    collectCaption_->setObjectName(QStringLiteral("stats-collect-caption"));
    makeCaption(collectCaption_);
    // A user toggle stores the choice, reloads the tracker and redraws at once instead of waiting
    // for an announcement. When refresh syncs the box, its signals are blocked, so that sync never
    // reaches this slot.
    connect(collect_, &QCheckBox::toggled, this, [this](bool enabled) {
        tracker_->setCollectionEnabled(enabled);
        tracker_->load();
        refresh();
    });
    layout->addWidget(collect_);
    layout->addWidget(collectCaption_);

    // The container stays empty here. buildFigures fills it on the first refresh, finding it as
    // the parent of figuresLayout_.
    auto* figures = new QWidget(content);
    figuresLayout_ = new QVBoxLayout(figures);
    figuresLayout_->setContentsMargins(0, 0, 0, 0);
    figuresLayout_->setSpacing(16);
    layout->addWidget(figures);

    LinkButton* link = fixedLinkLabel("How we classify tracking", kTrackingMethodologyURL, content,
                                      QStringLiteral("tracking-methodology-link"));
    layout->addWidget(link);

    auto* exportButton = new QPushButton(QStringLiteral("Export CSV\u2026"), content);
    exportButton->setObjectName(QStringLiteral("stats-export"));
    connect(exportButton, &QPushButton::clicked, this, &StatsPane::exportCSV);
    auto* exportRow = new QHBoxLayout;
    exportRow->addWidget(exportButton);
    exportRow->addStretch(1);
    layout->addLayout(exportRow);
    layout->addStretch(1);

    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // The first refresh sets every label and builds the category list and the cards.
    refresh();

    // Both announce before they change: read them on a later turn, once.
    trackerSubscription_ = tracker_->objectWillChange().connect([this] { queueRefresh(); });
    // The monitor is optional and is kept only through this subscription. With a null monitor,
    // only tracker changes refresh the pane.
    if (monitor) {
        monitorSubscription_ = monitor->objectWillChange().connect([this] { queueRefresh(); });
    }
}

void StatsPane::queueRefresh() {
    // exchange returns the earlier flag, so only the first announcement after a refresh queues
    // one. For example, three announcements before the event loop runs give a single refresh.
    if (refreshQueued_.exchange(true)) {
        return;
    }
    // The refresh is queued so that it reads the tracker after the announced change has been
    // applied.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void StatsPane::refresh() {
    // The flag is cleared first, so an announcement that arrives during this refresh queues
    // another one.
    refreshQueued_ = false;
    const StatsPresentation shown = StatsPresentation::from(tracker_->snapshot(window_), window_);
    cleaned_->setText(QString::number(shown.totalCleaned));
    cleanedLabel_->setText(qtext(shown.cleanedLabel));
    warnings_->setText(QString::number(shown.totalCommandWarnings));
    warningsLabel_->setText(qtext(shown.warningsLabel));
    const bool collecting = tracker_->isCollectionEnabled();
    // The box is set only when it differs, and with its signals blocked, so syncing from the
    // tracker never calls setCollectionEnabled.
    if (collect_->isChecked() != collecting) {
        const QSignalBlocker quiet(collect_);
        collect_->setChecked(collecting);
    }
    collectCaption_->setText(qtext(StatsPresentation::collectionCaption(collecting)));

    // Rows and cards are built once, from the first presentation. Later refreshes only replace
    // their text.
    if (categoryCounts_.empty()) {
        buildFigures(shown);
    }
    // Each category's count goes to the label that was built for the category at the same index.
    for (std::size_t i = 0; i < shown.categories.size(); ++i) {
        categoryCounts_[i]->setText(qtext(shown.categories[i].countText));
    }
    std::size_t next = 0;
    // Cards are read in the order they were built (Command Guard, Monetization Impact,
    // Confidence), stepping through the flat cardCounts_. With two Command Guard rows, for
    // example, the first Monetization Impact row writes cardCounts_[2].
    for (const StatsPresentation::Card* card : {&shown.commandGuard, &shown.impact, &shown.confidence}) {
        for (const auto& row : *card) {
            cardCounts_[next++]->setText(QString::number(row.second));
        }
    }
}

void StatsPane::buildFigures(const StatsPresentation& shown) {
    QWidget* figures = figuresLayout_->parentWidget();
    auto* heading = plainLabel(QStringLiteral("By Category"), figures);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    figuresLayout_->addWidget(heading);
    auto* categories = new QFrame(figures);
    categories->setObjectName(QStringLiteral("stats-categories"));
    categories->setMinimumHeight(220);
    auto* rows = new QVBoxLayout(categories);
    // Icons take the palette's Highlight colour at size 16, scaled for the widget's device pixel
    // ratio. The symbol name is also kept as a property on the label.
    const QColor accent = palette().color(QPalette::Highlight);
    for (const StatsPresentation::CategoryRow& category : shown.categories) {
        auto* row = new QHBoxLayout;
        auto* symbol = new QLabel(categories);
        symbol->setObjectName(QStringLiteral("stats-category-icon-") + qtext(category.name));
        symbol->setProperty("symbolName", qtext(category.iconName));
        symbol->setPixmap(symbolPixmap(category.iconName, 16, accent, devicePixelRatioF()));
        symbol->setFixedWidth(24);
        symbol->setAlignment(Qt::AlignCenter);
        row->addWidget(symbol);
        // The name takes the stretch, which pushes each count to the right edge of its row.
        row->addWidget(plainLabel(qtext(category.name), categories), 1);
        auto* count = countLabel(categories);
        count->setObjectName(QStringLiteral("stats-category-") + qtext(category.name));
        categoryCounts_.push_back(count);
        row->addWidget(count);
        rows->addLayout(row);
    }
    figuresLayout_->addWidget(categories);
    auto* cards = new QWidget(figures);
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(24);
    // The first two cards share one row equally and align to the top, and Confidence goes below
    // them at full width. This build order fixes each card row's index in cardCounts_.
    cardRow->addWidget(card(QStringLiteral("Command Guard"), shown.commandGuard, cardCounts_, cards), 1,
                       Qt::AlignTop);
    cardRow->addWidget(card(QStringLiteral("Monetization Impact"), shown.impact, cardCounts_, cards), 1,
                       Qt::AlignTop);
    figuresLayout_->addWidget(cards);
    figuresLayout_->addWidget(card(QStringLiteral("Confidence"), shown.confidence, cardCounts_, figures));
}

void StatsPane::exportCSV() {
    // The CSV text is produced once from the tracker, before the saver is asked for a path.
    const std::string csv = tracker_->exportCSV();
    // The saver gets the dialog title, a suggested file name, the CSV name filter and the default
    // suffix. The writer it calls with the chosen path writes the CSV text there and returns the
    // result of that write.
    saver_->save(this,
                 {QStringLiteral("Export Statistics"), QStringLiteral("Scourlet-Stats.csv"),
                  QString::fromLatin1(CSVDocument::nameFilter),
                  QString::fromLatin1(CSVDocument::defaultSuffix)},
                 [&csv](const QString& path) { return CSVDocument{csv}.write(path); });
}

}  // namespace scourlet::app
