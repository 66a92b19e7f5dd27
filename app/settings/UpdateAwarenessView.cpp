/*
 * Shows and drives the update settings in four group boxes: automatic checks, app updates, rule
 * updates and the privacy services catalog. Every displayed value comes from one
 * UpdateAwarenessSection, rebuilt by section() from the update controller and the rules updater.
 * refresh applies it to widgets made once in the constructor; the channel segments and cadence
 * entries come from the section as it stood then. User actions go to the awareness model, the
 * rules updater or the router. Announcements from four sources become one queued redraw, and
 * release links are re-read from a fresh section when clicked.
 */
#include "app/settings/UpdateAwarenessView.h"

#include <cassert>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/settings/LinkButton.h"
#include "app/settings/PaneWidgets.h"
#include "app/settings/PlainLabel.h"
#include "app/settings/SegmentedChoice.h"
#include "app/settings/TextColours.h"
#include "app/shell/UpdateLinkOpener.h"

namespace scourlet::app {

namespace {

using Section = UpdateAwarenessSection;
using Tone = Section::Tone;

// A link of the release shown: opened through openReleaseLink(), which reads the
// address again from the release in force when the link is chosen.
LinkButton* releaseLink(std::string_view title, QWidget* parent, const QString& name) {
    // The link starts with an empty URL, which refresh sets later. What opening it does is decided
    // by the opener the caller installs.
    auto* link = new LinkButton(qtext(title), QUrl(), parent);
    link->setObjectName(name);
    return link;
}

void makeCaptionFont(QWidget* widget) {
    QFont font = widget->font();
    // Scales the current font to 85 percent, so a 13-point font becomes 11.05 points.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    widget->setFont(font);
}

// secondary, and any value that no case matches, falls through to the placeholder colour.
QColor toneColour(Tone tone, const QPalette& palette) {
    switch (tone) {
        case Tone::accent:
            return palette.color(QPalette::Highlight);
        case Tone::success:
            return successColour();
        case Tone::failure:
            return failureColour();
        case Tone::secondary:
            break;
    }
    return palette.color(QPalette::PlaceholderText);
}

// Sets the text and the tone's colour and shows the label. The optional overload below hides the
// label when there is no line.
void draw(QLabel* label, const Section::Line& line, const QPalette& source) {
    label->setText(qtext(line.text));
    paintText(label, toneColour(line.tone, source));
    label->setVisible(true);
}

void draw(QLabel* label, const std::optional<Section::Line>& line, const QPalette& source) {
    if (line) {
        draw(label, *line, source);
    } else {
        label->setVisible(false);
    }
}

// The label's prefix is followed by the time as formatUpdateTime writes it. With no stamp, the
// label is hidden and keeps its old text.
void draw(QLabel* label, const std::optional<Section::Timestamp>& stamp) {
    label->setVisible(stamp.has_value());
    if (stamp) {
        label->setText(qtext(stamp->label) + formatUpdateTime(stamp->time));
    }
}

// Only the enabled state and visibility come from the model. The button's text is set once, where
// the button is made.
void draw(QPushButton* button, const Section::Button& model) {
    button->setEnabled(model.enabled);
    button->setVisible(true);
}

void draw(QPushButton* button, const std::optional<Section::Button>& model) {
    if (model) {
        draw(button, *model);
    } else {
        button->setVisible(false);
    }
}

QDateTime localDateTime(std::chrono::system_clock::time_point time) {
    // The time is truncated to whole milliseconds since the epoch, then converted to the local
    // time zone.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime();
}

// The locale's date with the month abbreviated and no weekday ("MMM d, yyyy"
// in en_US, "d MMM yyyy" in fr_FR): Qt offers only the short (numeric) and
// the long (weekday, full month) styles, so it is made from the long one.
QString abbreviatedDateFormat(const QLocale& locale) {
    // Removes the dddd weekday token together with the whitespace around it and the separators
    // after it, including Arabic and full-width commas. For example, dddd, MMMM d, yyyy becomes
    // MMMM d, yyyy, and the replace below then shortens the month to MMM d, yyyy.
    static const QRegularExpression weekday(QStringLiteral("\\s*d{4}[\\s,.\u060C\uFF0C]*"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Trimming drops any whitespace left at either end after the removal.
    return format.trimmed();
}

// A row of buttons, packed to the leading edge (the caller adds a stretch last).
QHBoxLayout* buttonRow(int spacing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    return row;
}

}  // namespace

QString formatUpdateTime(std::chrono::system_clock::time_point time, const QLocale& locale) {
    const QDateTime local = localDateTime(time);
    // The result is the abbreviated date, the word at, then the locale's short time format.
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + QStringLiteral(" at ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QString formatStatusTime(std::chrono::system_clock::time_point time, const QLocale& locale) {
    // A single short date-and-time string, used by section() for the rules status times.
    return locale.toString(localDateTime(time), QLocale::ShortFormat);
}

UpdateAwarenessView::UpdateAwarenessView(std::shared_ptr<UpdateAwarenessController> controller,
                                         std::shared_ptr<RulesUpdater> rules,
                                         std::optional<UpdateSurfaceRouter> router, QWidget* parent)
    : QWidget(parent),
      controller_(std::move(controller)),
      rules_(std::move(rules)),
      router_(router ? std::move(*router) : UpdateSurfaceRouter(controller_, rules_)) {
    // Both are dereferenced throughout the view; a null one is caught here only in builds that
    // keep assertions.
    assert(controller_ && rules_);
    setObjectName(QStringLiteral("update-awareness-view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // Updates.
    auto* updates =
        sectionBox(Section::kUpdatesTitle, this, QStringLiteral("update-section-updates"));
    automaticChecks_ = new QCheckBox(qtext(Section::kAutomaticChecksTitle), updates);
    automaticChecks_->setObjectName(qtext(Section::kAutomaticChecksIdentifier));
    // A user toggle writes straight to the awareness model. refresh blocks this slot while it
    // syncs the box.
    connect(automaticChecks_, &QCheckBox::toggled, this,
            [this](bool checked) { controller_->awareness()->setAutomaticChecks(checked); });
    sectionColumn(updates)->addWidget(automaticChecks_);
    sectionColumn(updates)->addWidget(
        captionLabel(UpdateAwareness::privacyText, updates, QStringLiteral("update-privacy-text")));
    layout->addWidget(updates);

    // App Updates.
    auto* app = sectionBox(Section::kAppTitle, this, QStringLiteral("update-section-app"));
    sectionColumn(app)->addWidget(
        captionLabel(Section::kAppExplanation, app, QStringLiteral("update-explanation-app")));
    // Each button row is packed to the leading edge by the stretch added after its last widget.
    auto* appRow = buttonRow(8);
    checkApp_ = actionButton(UpdateSurfaceAction::checkApp, app);
    checkApp_->setText(qtext(Section::kCheckAppTitle));
    appRow->addWidget(checkApp_);
    downloadApp_ =
        releaseLink(Section::kDownloadAppTitle, app, qtext(Section::kDownloadAppIdentifier));
    // The opener ignores the URL it is given and re-reads the download link from the current
    // section.
    downloadApp_->setOpener(
        [this](const QUrl&, LinkOpened done) { openReleaseLink(true, std::move(done)); });
    appRow->addWidget(downloadApp_);
    appRow->addStretch(1);
    sectionColumn(app)->addLayout(appRow);
    appStatus_ = captionLabel({}, app, QStringLiteral("update-state-app"));
    sectionColumn(app)->addWidget(appStatus_);
    appVersion_ = captionLabel({}, app, QStringLiteral("update-version-app"));
    sectionColumn(app)->addWidget(appVersion_);
    appTimestamp_ = captionLabel({}, app, QStringLiteral("update-timestamp-app"));
    sectionColumn(app)->addWidget(appTimestamp_);
    releaseNotes_ =
        releaseLink(Section::kReleaseNotesTitle, app, QStringLiteral("update-link-releaseNotes"));
    makeCaptionFont(releaseNotes_);
    releaseNotes_->setOpener(
        [this](const QUrl&, LinkOpened done) { openReleaseLink(false, std::move(done)); });
    auto* notesRow = buttonRow(0);
    notesRow->addWidget(releaseNotes_);
    notesRow->addStretch(1);
    sectionColumn(app)->addLayout(notesRow);
    layout->addWidget(app);

    // Rule Updates.
    auto* rulesBox = sectionBox(Section::kRulesTitle, this, QStringLiteral("update-section-rules"));
    sectionColumn(rulesBox)->addWidget(captionLabel(Section::kRulesExplanation, rulesBox,
                                                    QStringLiteral("update-explanation-rules")));
    // The initial section fixes the channel segments and cadence entries. Later refreshes only
    // change which one is selected and whether it is enabled.
    const Section initial = section();
    auto* form = new QFormLayout;
    auto* channelChoice = new SegmentedChoice(qtext(Section::kChannelTitle), rulesBox);
    channelChoice->setObjectName(QStringLiteral("update-setting-rule-channel"));
    channel_ = channelChoice;
    channelButtons_ = new QButtonGroup(channel_);
    channelButtons_->setExclusive(true);
    for (std::size_t row = 0; row < initial.rules.channel.choices.size(); ++row) {
        const auto channelAt = Section::RulesInput::channelAt(row);
        // A row whose channel cannot be resolved gets its index as the object-name suffix instead.
        QPushButton* segment = channelChoice->addSegment(
            qtext(initial.rules.channel.choices[row]),
            QStringLiteral("update-setting-rule-channel-") +
                (channelAt ? qtext(id(*channelAt)) : QString::number(row)));
        // Button ids are row indices, which both refresh and the toggle slot map to channels.
        channelButtons_->addButton(segment, static_cast<int>(row));
    }
    // The segment that becomes checked, by click, key or accessibility action.
    connect(channelButtons_, &QButtonGroup::idToggled, this, [this](int row, bool checked) {
        // idToggled also reports the segment that is being unchecked, and that half is ignored.
        if (!checked) {
            return;
        }
        const auto channel = Section::RulesInput::channelAt(static_cast<std::size_t>(row));
        // Choosing the channel in use again would drop the update it offers.
        if (channel && *channel != rules_->selectedChannel()) {
            rules_->setSelectedChannel(*channel);
        }
    });
    form->addRow(qtext(Section::kChannelTitle), channel_);
    sectionColumn(rulesBox)->addLayout(form);
    channelExplanation_ =
        captionLabel({}, rulesBox, QStringLiteral("update-rule-channel-explanation"));
    sectionColumn(rulesBox)->addWidget(channelExplanation_);

    auto* cadenceForm = new QFormLayout;
    cadence_ = new QComboBox(rulesBox);
    cadence_->setObjectName(QStringLiteral("update-setting-rule-cadence"));
    cadence_->setAccessibleName(qtext(Section::kCadenceTitle));
    for (const std::string& choice : initial.rules.cadence.choices) {
        cadence_->addItem(qtext(choice));
    }
    // activated fires only for user choices. A row with no cadence, or the cadence already in
    // force, changes nothing.
    connect(cadence_, &QComboBox::activated, this, [this](int row) {
        const auto cadence = Section::RulesInput::cadenceAt(static_cast<std::size_t>(row));
        if (cadence && *cadence != rules_->automaticUpdateCadence()) {
            rules_->setAutomaticUpdateCadence(*cadence);
        }
    });
    cadenceForm->addRow(qtext(Section::kCadenceTitle), cadence_);
    sectionColumn(rulesBox)->addLayout(cadenceForm);
    sectionColumn(rulesBox)->addWidget(captionLabel(
        Section::kCadenceExplanation, rulesBox, QStringLiteral("update-rule-cadence-explanation")));

    auto* rulesRow = buttonRow(10);
    checkRules_ = actionButton(UpdateSurfaceAction::checkRules, rulesBox);
    checkRules_->setText(qtext(Section::kCheckRulesTitle));
    rulesRow->addWidget(checkRules_);
    installRules_ = actionButton(UpdateSurfaceAction::installRules, rulesBox);
    installRules_->setText(qtext(Section::kInstallRulesTitle));
    rulesRow->addWidget(installRules_);
    rulesRow->addStretch(1);
    sectionColumn(rulesBox)->addLayout(rulesRow);
    rulesStatus_ = captionLabel({}, rulesBox, QStringLiteral("update-state-rules"));
    sectionColumn(rulesBox)->addWidget(rulesStatus_);
    // The container for the rule change list, which showChanges fills or empties.
    changes_ = new QWidget(rulesBox);
    changes_->setObjectName(QStringLiteral("update-rule-changes"));
    changesLayout_ = new QVBoxLayout(changes_);
    changesLayout_->setContentsMargins(0, 0, 0, 0);
    changesLayout_->setSpacing(4);
    sectionColumn(rulesBox)->addWidget(changes_);
    rulesVersion_ = captionLabel({}, rulesBox, QStringLiteral("update-version-rules"));
    sectionColumn(rulesBox)->addWidget(rulesVersion_);
    commandGuardVersion_ =
        captionLabel({}, rulesBox, QStringLiteral("update-version-commandGuard"));
    sectionColumn(rulesBox)->addWidget(commandGuardVersion_);
    rulesTimestamp_ = captionLabel({}, rulesBox, QStringLiteral("update-timestamp-rules"));
    sectionColumn(rulesBox)->addWidget(rulesTimestamp_);
    commandGuardNote_ = captionLabel({}, rulesBox, QStringLiteral("update-rule-commandGuard-note"));
    sectionColumn(rulesBox)->addWidget(commandGuardNote_);
    layout->addWidget(rulesBox);

    // Privacy Services Catalog.
    auto* catalog =
        sectionBox(Section::kCatalogTitle, this, QStringLiteral("update-section-catalog"));
    sectionColumn(catalog)->addWidget(captionLabel(Section::kCatalogExplanation, catalog,
                                                   QStringLiteral("update-explanation-catalog")));
    auto* catalogRow = buttonRow(8);
    checkCatalog_ = actionButton(UpdateSurfaceAction::checkCatalog, catalog);
    checkCatalog_->setText(qtext(Section::kCheckCatalogTitle));
    catalogRow->addWidget(checkCatalog_);
    installCatalog_ = actionButton(UpdateSurfaceAction::installCatalog, catalog);
    installCatalog_->setText(qtext(Section::kInstallCatalogTitle));
    catalogRow->addWidget(installCatalog_);
    catalogRow->addStretch(1);
    sectionColumn(catalog)->addLayout(catalogRow);
    catalogStatus_ = captionLabel({}, catalog, QStringLiteral("update-state-catalog"));
    sectionColumn(catalog)->addWidget(catalogStatus_);
    catalogVersion_ = captionLabel({}, catalog, QStringLiteral("update-version-catalog"));
    sectionColumn(catalog)->addWidget(catalogVersion_);
    catalogTimestamp_ = captionLabel({}, catalog, QStringLiteral("update-timestamp-catalog"));
    sectionColumn(catalog)->addWidget(catalogTimestamp_);
    layout->addWidget(catalog);
    layout->addStretch(1);

    // All four sources announce before they change, and they share one scheduled redraw.
    const auto announce = [this] { scheduleRefresh(); };
    subscriptions_.push_back(controller_->awareness()->objectWillChange().connect(announce));
    subscriptions_.push_back(rules_->objectWillChange().connect(announce));
    subscriptions_.push_back(controller_->catalog()->objectWillChange().connect(announce));
    subscriptions_.push_back(controller_->desktop()->objectWillChange().connect(announce));
    // The first draw is made from the state in force at construction.
    refresh();
}

UpdateAwarenessView::~UpdateAwarenessView() {
    // No announcement may reach a half-destroyed view.
    subscriptions_.clear();
}

QPushButton* UpdateAwarenessView::actionButton(UpdateSurfaceAction action, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(qtext(accessibilityIdentifier(action)));
    // Clicks go through router_, which carries out the action named for the button.
    connect(button, &QPushButton::clicked, this, [this, action] { router_.perform(action); });
    return button;
}

UpdateAwarenessSection UpdateAwarenessView::section() const {
    // A fresh snapshot is built on every call, with the rules times written by formatStatusTime.
    return Section::make(*controller_,
                         Section::RulesInput::of(*rules_, [](std::chrono::system_clock::time_point time) {
                             return formatStatusTime(time).toStdString();
                         }));
}

void UpdateAwarenessView::scheduleRefresh() {
    // exchange reports whether a redraw was already queued, so four announcements in one turn give
    // a single redraw.
    if (refreshPending_.exchange(true)) {
        return;  // a redraw is already on its way
    }
    // The redraw is queued so that it reads state only after the announced change has been
    // applied.
    QMetaObject::invokeMethod(this, &UpdateAwarenessView::redraw, Qt::QueuedConnection);
}

void UpdateAwarenessView::redraw() {
    // The flag is cleared before refreshing, so an announcement during the refresh schedules
    // another redraw.
    refreshPending_ = false;
    refresh();
}

void UpdateAwarenessView::openReleaseLink(bool download, LinkOpened done) {
    // The link of the release shown now, checked again against the host the
    // release file came from.
    const Section current = section();
    // The link is taken from a section built now, not from the URL set at the last refresh.
    const auto& link = download ? current.app.downloadLink : current.app.releaseNotesLink;
    if (!link) {
        // When the current release has no such link, the opener is told the open failed.
        done(false);
        return;
    }
    openUpdateLink(link->url, std::move(done), controller_->desktop()->host());
}

void UpdateAwarenessView::showChanges(const std::string& title,
                                      const std::vector<std::string>& changes) {
    // An empty change list hides the container, and the step below removes its labels.
    changes_->setVisible(!changes.empty());
    QStringList wanted;
    if (!changes.empty()) {
        wanted.append(qtext(title));
        for (const std::string& change : changes) {
            wanted.append(qtext(change));
        }
    }
    QStringList shown;
    // The existing labels' texts, heading first, are compared with the wanted list, so an
    // unchanged list is left as it is.
    const auto labels = changes_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (const QLabel* label : labels) {
        shown.append(label->text());
    }
    if (shown == wanted) {
        return;
    }
    // Any difference rebuilds the whole list: every label is deleted and the heading and rows are
    // made again.
    for (QLabel* label : labels) {
        delete label;
    }
    if (wanted.isEmpty()) {
        return;
    }
    // The heading is drawn in demi-bold with the normal text colour, so it stands apart from the
    // caption rows under it.
    auto* heading = captionLabel(title, changes_, QStringLiteral("update-rule-changes-title"));
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    heading->setForegroundRole(QPalette::WindowText);
    changesLayout_->addWidget(heading);
    for (const std::string& change : changes) {
        changesLayout_->addWidget(captionLabel(change, changes_));
    }
}

void UpdateAwarenessView::refresh() {
    const Section s = section();
    const QPalette& source = palette();

    {
        // Signals are blocked so that syncing the box does not write back to the awareness model.
        const QSignalBlocker blocker(automaticChecks_);
        automaticChecks_->setChecked(s.updates.automaticChecks);
    }

    draw(checkApp_, s.app.check);
    downloadApp_->setVisible(s.app.downloadLink.has_value());
    // The shown URL follows the section, but clicks still go through openReleaseLink.
    downloadApp_->setUrl(s.app.downloadLink ? QUrl(qtext(s.app.downloadLink->url)) : QUrl());
    draw(appStatus_, s.app.status, source);
    draw(appVersion_, s.app.installed, source);
    draw(appTimestamp_, s.app.lastChecked);
    releaseNotes_->setVisible(s.app.releaseNotesLink.has_value());
    releaseNotes_->setUrl(s.app.releaseNotesLink ? QUrl(qtext(s.app.releaseNotesLink->url))
                                                 : QUrl());

    {
        // Signals are blocked so that checking the selected segment does not call
        // setSelectedChannel. An index with no button leaves the checked segment as it was.
        const QSignalBlocker blocker(channelButtons_);
        if (QAbstractButton* selected =
                channelButtons_->button(static_cast<int>(s.rules.channel.selected))) {
            selected->setChecked(true);
        }
    }
    channel_->setEnabled(s.rules.channel.enabled);
    channelExplanation_->setText(qtext(s.rules.channelExplanation));
    {
        // Blocked so the programmatic selection triggers none of the combo box's change signals.
        const QSignalBlocker blocker(cadence_);
        cadence_->setCurrentIndex(static_cast<int>(s.rules.cadence.selected));
    }
    cadence_->setEnabled(s.rules.cadence.enabled);
    draw(checkRules_, s.rules.check);
    draw(installRules_, s.rules.install);
    draw(rulesStatus_, s.rules.status, source);
    // The change list is rebuilt only when its texts differ from the ones shown.
    showChanges(s.rules.changesTitle, s.rules.changes);
    draw(rulesVersion_, s.rules.installedVersion, source);
    draw(commandGuardVersion_, s.rules.installedCommandGuardVersion, source);
    draw(rulesTimestamp_, s.rules.timestamp);
    draw(commandGuardNote_, s.rules.commandGuardNote, source);

    draw(checkCatalog_, s.catalog.check);
    draw(installCatalog_, s.catalog.install);
    draw(catalogStatus_, s.catalog.status, source);
    draw(catalogVersion_, s.catalog.version, source);
    draw(catalogTimestamp_, s.catalog.lastChecked);
}

}  // namespace scourlet::app
