/*
 * Builds the General settings pane from grouped sections: switches, a command-risk threshold
 * choice, buttons that open the welcome and report windows, and the About text. Every shown value
 * comes from refresh(). refresh() reads the clipboard monitor, the notification manager and
 * launch-at-login into GeneralSettingsInputs, turns them into GeneralSettingsContent, and writes
 * that into the widgets with their signals blocked. Each control's handler hands its change to the
 * owner of that setting and then calls refresh(), so the control shows what the owner holds
 * afterwards. Changes made elsewhere arrive through objectWillChange and are merged into one
 * queued refresh.
 */
#include "app/settings/GeneralSettingsPane.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ScourletCore/clipboard/CommandGuard.h"
#include "ScourletCore/clipboard/MissedTrackerReport.h"
#include "app/settings/GeneralSettingsContent.h"
#include "app/settings/PaneScrollArea.h"
#include "app/settings/PaneWidgets.h"
#include "app/settings/PlainLabel.h"
#include "app/settings/SegmentedChoice.h"
#include "app/settings/SettingsPane.h"
#include "app/settings/TextColours.h"
#include "app/shell/WindowIds.h"

namespace scourlet::app {

using namespace general_settings;

namespace {

// Only the title and object id are set here; the checked and enabled state come from display()
// during refresh().
QCheckBox* switchFor(const GeneralSettingsContent::Switch& shown, QWidget* parent) {
    auto* box = new QCheckBox(qtext(shown.title), parent);
    box->setObjectName(qtext(shown.id));
    return box;
}

// The check is set under a QSignalBlocker so the toggled handler does not run and write the shown
// value back to its owner. The check is changed only when it differs; the enabled state is always
// applied.
void display(QCheckBox* box, const GeneralSettingsContent::Switch& shown) {
    if (box->isChecked() != shown.on) {
        const QSignalBlocker quiet(box);
        box->setChecked(shown.on);
    }
    box->setEnabled(shown.enabled);
}

}  // namespace

GeneralSettingsPane::GeneralSettingsPane(std::shared_ptr<ClipboardMonitor> monitor,
                                         std::shared_ptr<NotificationManager> notifications,
                                         std::shared_ptr<LaunchAtLogin> launchAtLogin,
                                         Actions actions, QWidget* parent)
    : QWidget(parent),
      monitor_(std::move(monitor)),
      notifications_(std::move(notifications)),
      launchAtLogin_(std::move(launchAtLogin)),
      actions_(std::move(actions)) {
    setObjectName(qtext(kPaneId));
    // Ids and titles only; values come with refresh().
    const GeneralSettingsContent names = GeneralSettingsContent::from({});

    auto* scroll = new PaneScrollArea(qtext(rawValue(SettingsPane::settings)), this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form has no parent until setWidget hands it to the scroll area once every section is
    // filled.
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setSpacing(16);

    // Welcome
    QGroupBox* welcome = sectionBox(kWelcomeSection, form);
    welcome->layout()->addWidget(plainLabel(qtext(kWelcomeText), welcome));
    welcome->layout()->addWidget(captionLabel(kWelcomeCaption, welcome));
    auto* welcomeButtons = new QHBoxLayout;
    QPushButton* howItWorks = namedButton(kHowItWorksTitle, kHowItWorksId, welcome);
    connect(howItWorks, &QPushButton::clicked, this,
            [this] { actions_.openWindow(kWelcomeWindowId); });
    // The welcome and support report buttons both open the report window. Both are enabled from
    // the same shown.reportEnabled.
    welcomeReport_ =
        namedButton(MissedTrackerReport::SharedCopy::reportActionLabel, kWelcomeReportId, welcome);
    connect(welcomeReport_, &QPushButton::clicked, this,
            [this] { actions_.openWindow(kReportWindowId); });
    welcomeButtons->addWidget(howItWorks);
    welcomeButtons->addWidget(welcomeReport_);
    welcomeButtons->addStretch(1);
    sectionColumn(welcome)->addLayout(welcomeButtons);
    formLayout->addWidget(welcome);

    // Startup
    QGroupBox* startup = sectionBox(kStartupSection, form);
    launch_ = switchFor(names.launchAtLogin, startup);
    // After set(), refresh() shows the box as isOn() reports it, with the failure caption if
    // failureCaption() gives one. A change that did not take therefore does not stay ticked.
    connect(launch_, &QCheckBox::toggled, this, [this](bool on) {
        launchAtLogin_->set(on);
        refresh();
    });
    // The failure caption is selectable and painted in the failure colour. It stays hidden until
    // refresh() sees a failure caption.
    launchFailure_ = plainLabel(QString(), startup, Selectable::yes);
    launchFailure_->setObjectName(qtext(kLaunchAtLoginFailureId));
    makeCaption(launchFailure_);
    paintText(launchFailure_, failureColour());
    launchFailure_->hide();
    startup->layout()->addWidget(launch_);
    startup->layout()->addWidget(launchFailure_);
    formLayout->addWidget(startup);

    // Cleaning
    QGroupBox* cleaning = sectionBox(kCleaningSection, form);
    autoClean_ = switchFor(names.autoClean, cleaning);
    connect(autoClean_, &QCheckBox::toggled, this, [this](bool on) {
        monitor_->setIsEnabled(on);
        refresh();
    });
    autoResolve_ = switchFor(names.autoResolve, cleaning);
    connect(autoResolve_, &QCheckBox::toggled, this, [this](bool on) {
        monitor_->setAutomaticShareLinkResolutionEnabled(on);
        refresh();
    });
    cleaning->layout()->addWidget(autoClean_);
    cleaning->layout()->addWidget(autoResolve_);
    cleaning->layout()->addWidget(captionLabel(kCleaningCaption, cleaning));
    formLayout->addWidget(cleaning);

    // Command Guard
    QGroupBox* guard = sectionBox(kCommandGuardSection, form);
    commandGuard_ = switchFor(names.commandGuard, guard);
    connect(commandGuard_, &QCheckBox::toggled, this, [this](bool on) {
        monitor_->setIsCommandGuardEnabled(on);
        refresh();
    });
    guard->layout()->addWidget(commandGuard_);
    auto* thresholdRow = new QHBoxLayout;
    thresholdTitle_ = plainLabel(qtext(kThresholdTitle), guard);
    thresholdTitle_->setWordWrap(false);
    thresholdRow->addWidget(thresholdTitle_);
    auto* segments = new SegmentedChoice(qtext(kThresholdTitle), guard);
    segments->setObjectName(qtext(kThresholdId));
    // Segment i of the content is kept at thresholdSegments_[i]; refresh() relies on this same
    // order to check segment i from shown.threshold[i].
    for (std::size_t i = 0; i < names.threshold.size(); ++i) {
        const GeneralSettingsContent::Segment& segment = names.threshold[i];
        QPushButton* segmentButton = segments->addSegment(qtext(segment.title), qtext(segment.id));
        // The threshold is captured by value per segment, so each button's handler sets its own
        // severity.
        const CommandRiskSeverity value = segment.value;
        // Checked however it came (click, key, accessibility action): that
        // threshold. Unchecked: refresh() checks the segment of the stored one again.
        connect(segmentButton, &QPushButton::toggled, this, [this, value](bool checked) {
            if (checked) {
                monitor_->setCommandGuardThreshold(value);
            }
            refresh();
        });
        thresholdSegments_[i] = segmentButton;
    }
    thresholdRow->addWidget(segments);
    thresholdRow->addStretch(1);
    sectionColumn(guard)->addLayout(thresholdRow);
    neutralize_ = switchFor(names.neutralize, guard);
    connect(neutralize_, &QCheckBox::toggled, this, [this](bool on) {
        monitor_->setShouldNeutralizeRiskyCommands(on);
        refresh();
    });
    guard->layout()->addWidget(neutralize_);
    auto* testRow = new QHBoxLayout;
    QPushButton* copyTest = namedButton(kCopyTestCommandTitle, kCopyTestCommandId, guard);
    // Put there as the user's own copy on purpose: the next poll tries Command Guard on it.
    connect(copyTest, &QPushButton::clicked, this, [this] { actions_.copyAsUser(kTestCommand); });
    // The rules version caption starts empty and gets its text from shown.rulesCaption in
    // refresh().
    rulesVersion_ = captionLabel({}, guard, qtext(kRulesVersionId));
    rulesVersion_->setWordWrap(false);
    testRow->addWidget(copyTest);
    testRow->addWidget(rulesVersion_);
    testRow->addStretch(1);
    sectionColumn(guard)->addLayout(testRow);
    guard->layout()->addWidget(captionLabel(kCommandGuardCaption, guard));
    formLayout->addWidget(guard);

    // Notifications
    QGroupBox* notices = sectionBox(kNotificationsSection, form);
    cleanNotifications_ = switchFor(names.cleanNotifications, notices);
    // Turning either notification switch on also asks for permission; turning it off only clears
    // the setting.
    connect(cleanNotifications_, &QCheckBox::toggled, this, [this](bool on) {
        notifications_->setIsEnabled(on);
        if (on) {
            notifications_->requestPermission();
        }
        refresh();
    });
    commandNotifications_ = switchFor(names.commandNotifications, notices);
    connect(commandNotifications_, &QCheckBox::toggled, this, [this](bool on) {
        notifications_->setAreCommandWarningsEnabled(on);
        if (on) {
            notifications_->requestPermission();
        }
        refresh();
    });
    notices->layout()->addWidget(cleanNotifications_);
    notices->layout()->addWidget(commandNotifications_);
    notices->layout()->addWidget(captionLabel(kNotificationsCaption, notices));
    formLayout->addWidget(notices);

    // Support
    QGroupBox* support = sectionBox(kSupportSection, form);
    supportReport_ =
        namedButton(MissedTrackerReport::SharedCopy::reportActionLabel, kSupportReportId, support);
    connect(supportReport_, &QPushButton::clicked, this,
            [this] { actions_.openWindow(kReportWindowId); });
    auto* supportRow = new QHBoxLayout;
    supportRow->addWidget(supportReport_);
    supportRow->addStretch(1);
    sectionColumn(support)->addLayout(supportRow);
    // The support caption starts empty; refresh() sets its text from shown.supportCaption.
    supportCaption_ = captionLabel({}, support);
    supportCaption_->setObjectName(qtext(kSupportCaptionId));
    support->layout()->addWidget(supportCaption_);
    formLayout->addWidget(support);

    // About
    QGroupBox* about = sectionBox(kAboutSection, form);
    about->layout()->addWidget(plainLabel(qtext(kAboutText), about));
    about->layout()->addWidget(captionLabel(kFounderLine, about));
    QLabel* contact =
        plainLabel(QStringLiteral("Contact: ") + qtext(kContactAddress), about, Selectable::yes);
    makeCaption(contact);
    about->layout()->addWidget(contact);
    about->layout()->addWidget(
        fixedLinkCaption(kXProfileTitle, kXProfileURL, about, qtext(kXProfileId)));
    formLayout->addWidget(about);
    formLayout->addStretch(1);

    // With setWidgetResizable(true) set above, the form is resized with the scroll area's
    // viewport.
    scroll->setWidget(form);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The handlers only queue a refresh; they read nothing, since the announcement comes before
    // the change it announces.
    monitorSubscription_ = monitor_->objectWillChange().connect([this] { queueRefresh(); });
    notificationsSubscription_ =
        notifications_->objectWillChange().connect([this] { queueRefresh(); });
    // The first refresh fills every value and the enabled states left open while the widgets were
    // built.
    refresh();
}

GeneralSettingsPane::~GeneralSettingsPane() = default;

void GeneralSettingsPane::queueRefresh() {
    // Announced before the change, perhaps from another thread: read it on a later turn, once.
    if (refreshQueued_.exchange(true)) {
        return;
    }
    // A queued call runs refresh() on this widget's thread on a later turn of its event loop,
    // whichever thread made the announcement.
    QMetaObject::invokeMethod(this, &GeneralSettingsPane::refresh, Qt::QueuedConnection);
}

void GeneralSettingsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Launch-at-login is read again each time the pane shows, so a change made outside the program
    // while the pane was hidden is shown.
    launchAtLogin_->refresh();
    refresh();
}

void GeneralSettingsPane::refresh() {
    // The flag is cleared before anything is read, so an announcement that comes while this
    // refresh reads still queues one more refresh.
    refreshQueued_ = false;
    GeneralSettingsInputs inputs;
    inputs.cleaningEnabled = monitor_->isEnabled();
    inputs.automaticShareLinkResolution = monitor_->automaticShareLinkResolutionEnabled();
    inputs.commandGuardEnabled = monitor_->isCommandGuardEnabled();
    inputs.threshold = monitor_->commandGuardThreshold();
    inputs.neutralizeRiskyCommands = monitor_->shouldNeutralizeRiskyCommands();
    const std::shared_ptr<const CommandGuard>& guard = monitor_->commandGuard();
    inputs.rulesVersion =
        guard ? guard->rulesVersion() : std::string(CommandGuard::unavailableRulesVersion);
    inputs.hasLastCleanedResult = monitor_->lastCleanedResult().has_value();
    inputs.pendingShareLinkResolution = monitor_->hasPendingShareLinkResolution();
    inputs.cleanNotifications = notifications_->isEnabled();
    inputs.commandNotifications = notifications_->areCommandWarningsEnabled();
    inputs.launchAtLogin = launchAtLogin_->isOn();
    inputs.launchAtLoginFailure = launchAtLogin_->failureCaption();
    const GeneralSettingsContent shown = GeneralSettingsContent::from(inputs);

    welcomeReport_->setEnabled(shown.reportEnabled);
    supportReport_->setEnabled(shown.reportEnabled);
    supportCaption_->setText(qtext(shown.supportCaption));

    display(launch_, shown.launchAtLogin);
    launchFailure_->setText(qtext(shown.launchAtLoginFailure.value_or(std::string())));
    // The failure text and its visibility both come from the same optional; with no failure the
    // label is emptied and hidden.
    launchFailure_->setVisible(shown.launchAtLoginFailure.has_value());

    display(autoClean_, shown.autoClean);
    display(autoResolve_, shown.autoResolve);
    display(commandGuard_, shown.commandGuard);
    thresholdTitle_->setEnabled(shown.thresholdEnabled);
    for (std::size_t i = 0; i < shown.threshold.size(); ++i) {
        {
            const QSignalBlocker quiet(thresholdSegments_[i]);
            // Blocked so that unchecking a segment here does not run its handler, which would call
            // refresh() again.
            thresholdSegments_[i]->setChecked(shown.threshold[i].selected);
        }
        // setEnabled is outside the blocker's scope, since enabling does not emit toggled.
        thresholdSegments_[i]->setEnabled(shown.thresholdEnabled);
    }
    display(neutralize_, shown.neutralize);
    rulesVersion_->setText(qtext(shown.rulesCaption));
    display(cleanNotifications_, shown.cleanNotifications);
    display(commandNotifications_, shown.commandNotifications);
}

}  // namespace scourlet::app
