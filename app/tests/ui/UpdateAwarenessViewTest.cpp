// The update section over a real update controller and rules updater, on a
// scripted maker's host (no network) with a manual executor, main queue and
// clock: what each row shows, what each control writes, and which router
// action each button reaches.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "AccessibleToggle.h"
#include "AccessibleTree.h"
#include "FakeLauncher.h"
#include "QtTestMain.h"
#include "ScourletCore/linkrewriting/PrivacyCatalogManifest.h"
#include "ScourletCore/linkrewriting/PrivacyCatalogStore.h"
#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "ScourletCore/platform/ResourceBundle.h"
#include "ScourletCore/platform/UnixTime.h"
#include "ScourletCore/rules/RulesEngine.h"
#include "ScourletCore/ruleupdates/RulesUpdater.h"
#include "ScourletCore/updateawareness/UpdateAwareness.h"
#include "ScourletCore/updateawareness/UpdateAwarenessController.h"
#include "ScourletCore/updateawareness/UpdateMetadata.h"
#include "ScourletCore/updateawareness/UpdateSurfaceRouter.h"
#include "app/settings/LinkButton.h"
#include "app/settings/UpdateAwarenessView.h"
#include "support/FakeHttpTransport.h"
#include "support/FixtureSigner.h"
#include "support/ManualClock.h"
#include "support/ManualExecutor.h"
#include "support/ManualMainQueue.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"

namespace scourlet::app {

namespace {

constexpr std::string_view kHost = "releases.fixture.example";
const auto kNow =
    std::chrono::system_clock::time_point(std::chrono::seconds(testing::kFixtureGenerated + 100));

// The objects the settings window gives the section, on a scripted host.
struct Fixture {
    // Builds the collaborators in dependency order: the keyset for the fixture key goes into the
    // catalog bundle before the catalog store is given that bundle as its trust, and the clock is
    // set before either updater can read it.
    Fixture() {
        resources.writeKeyset(testing::keysetText({&key}));
        clock->set(kNow);
        // The rules updater gets the same transport, executor, main queue, clock and awareness as
        // the controller, so one settle() drains work queued by both.
        RulesUpdater::Environment rulesEnvironment;
        rulesEnvironment.transport = http;
        rulesEnvironment.executor = executor;
        rulesEnvironment.mainQueue = queue;
        rulesEnvironment.clock = clock;
        rulesEnvironment.awareness = awareness;
        rulesEnvironment.bundle = &bundle;
        rulesEnvironment.host = std::string(kHost);
        // The rules engine and the updater share the in-memory defaults, so channel and cadence
        // writes made through the view can be read back from the same store.
        rules = std::make_shared<RulesUpdater>(std::make_shared<RulesEngine>(defaults, &bundle),
                                               defaults, std::nullopt, temp / "rules",
                                               std::move(rulesEnvironment));
        // "1.4" and "50" are what beforeAnyCheck reads back as the installed version and build;
        // the catalog store keeps its files under the temporary group directory and is handed
        // resources.bundle() and the fixture host as its trust.
        controller = std::make_shared<UpdateAwarenessController>(
            rules, awareness,
            UpdateAwarenessController::Environment{
                http, executor, queue, clock,
                PrivacyCatalogStore(temp / "group" / "PrivacyServices",
                                    PrivacyCatalogStore::Trust{resources.bundle(), std::nullopt,
                                                               std::string(kHost)}),
                "1.4", "50", std::string(kHost)});
    }

    // Each call replaces any earlier view, and the processEvents pass lets the first deferred
    // redraw land before assertions read labels; everyButtonReachesItsRouterAction is the case
    // that passes a recording router here.
    void open(std::optional<UpdateSurfaceRouter> router = std::nullopt) {
        view = std::make_unique<UpdateAwarenessView>(controller, rules, std::move(router));
        view->show();
        QCoreApplication::processEvents();
    }

    // Runs the background work and what it posted, then lets the view redraw.
    void settle() const {
        // The short-circuit order matters: when the executor ran something, the queue is skipped
        // for that pass and the loop repeats. The loop ends only on a pass where both report zero,
        // so main-queue callbacks that submit more background jobs are drained too.
        while (executor->runAll() > 0 || queue->runAll() > 0) {
        }
        QCoreApplication::processEvents();
    }

    // addresses is spliced in after currentVersion and must begin with a comma; with an empty
    // string the body is {"product":"Scourlet","desktop":{"currentVersion":"1.5"}}, a release with
    // neither a notes page nor a download page.
    void serveDesktop(const std::string& addresses) const {
        http->on(
            UpdateMetadata::desktopURL(kHost),
            testing::FakeHttpTransport::ok(
                R"({"product":"Scourlet","desktop":{"currentVersion":"1.5")" + addresses + "}}"));
    }

    // Serves catalog `version`, signed with the fixture key.
    void serveCatalog(std::uint64_t version) const {
        // A one-service catalog stamped with the fixture generation time, which is 100 seconds
        // before kNow.
        testing::FixtureCatalog catalog;
        catalog.version = version;
        catalog.generated = testing::kFixtureGenerated;
        catalog.services = {testing::FixtureService::nitter("alpha", testing::kFixtureReviewed)};
        const auto files = testing::signCatalog(catalog, key);
        // Three routes are registered: the manifest describing the signed payload and envelope,
        // then the payload and the signature at the asset URLs the manifest helper gives for this
        // version.
        http->on(PrivacyCatalogManifest::endpoint(kHost),
                 testing::FakeHttpTransport::ok(
                     testing::FixtureManifest::describing(files.payload, files.envelope, version,
                                                          testing::kFixtureGenerated, kHost)
                         .text()));
        http->on(PrivacyCatalogManifest::expectedAssetURL(version, "json", kHost),
                 testing::FakeHttpTransport::ok(files.payload));
        http->on(PrivacyCatalogManifest::expectedAssetURL(version, "sig", kHost),
                 testing::FakeHttpTransport::ok(files.envelope));
    }

    // findChild searches the whole tree below the view by objectName and returns null when no
    // widget matches both the name and the type.
    template <class T>
    T* find(const char* name) const {
        return view->findChild<T*>(QString::fromUtf8(name));
    }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    // A missing label yields "<missing>", so a QCOMPARE fails with a readable value instead of
    // dereferencing null.
    QString text(const char* name) const {
        auto* found = label(name);
        return found == nullptr ? QStringLiteral("<missing>") : found->text();
    }
    // isVisibleTo(view) judges visibility relative to the view, so the result does not depend on
    // the window itself being on screen; a widget that does not exist counts as not shown.
    bool shown(const char* name) const {
        auto* widget = find<QWidget>(name);
        return widget != nullptr && widget->isVisibleTo(view.get());
    }
    // Reads the colour the label is painted in, its foreground role taken from its own palette,
    // which the view sets per state.
    QColor colour(const char* name) const {
        auto* found = label(name);
        return found->palette().color(found->foregroundRole());
    }

    // Field order is construction order: temp comes first because resources and the constructor
    // build paths inside it, and defaults and clock precede awareness, which is built from them.
    testing::TempDir temp;
    // The same key signs every served catalog and is written into the bundle's keyset by the
    // constructor.
    const testing::FixtureKey key = testing::FixtureKey::generate("catalog-key");
    const testing::FixtureBundle resources{temp / "catalog-bundle"};
    ResourceBundle bundle{SCOURLET_BUNDLE_DIR};
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<testing::FakeHttpTransport> http =
        std::make_shared<testing::FakeHttpTransport>();
    std::shared_ptr<testing::ManualExecutor> executor = std::make_shared<testing::ManualExecutor>();
    std::shared_ptr<testing::ManualMainQueue> queue = std::make_shared<testing::ManualMainQueue>();
    std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>();
    std::shared_ptr<UpdateAwareness> awareness = std::make_shared<UpdateAwareness>(defaults, clock);
    // Both are created in the constructor body, once every member above exists.
    std::shared_ptr<RulesUpdater> rules;
    std::shared_ptr<UpdateAwarenessController> controller;
    // Null until open(); redrawsOnlyOnTheNextTurn resets it to check what happens after the view
    // is gone.
    std::unique_ptr<UpdateAwarenessView> view;
};

// Builds a rules manifest that the tests push into the updater by hand, with no network involved;
// its version string is what the rules state row shows, and commandGuard adds a single Command
// Guard file so that the view's note appears.
RuleUpdateManifest availableRules(std::vector<std::string> notes, bool commandGuard) {
    RuleUpdateManifest manifest;
    manifest.product = "Scourlet";
    manifest.kind = "rules";
    manifest.currentVersion = "2099.01.01.1";
    manifest.notes = std::move(notes);
    if (commandGuard) {
        manifest.files.push_back({RuleUpdateManifest::File::Kind::commandGuard,
                                  "cg.json",
                                  "https://releases.fixture.example/cg.json",
                                  std::string(64, 'a'),
                                  {}});
    }
    return manifest;
}

// A colour counts as red when its red channel is more than twice each of the others: (200,90,90)
// passes since 200 > 180, while (200,120,90) fails since 200 < 240. No exact palette value is
// required.
bool isRed(const QColor& colour) {
    return colour.red() > 2 * colour.green() && colour.red() > 2 * colour.blue();
}

}  // namespace

// Qt Test runs each private slot as one case; each case builds its own Fixture, so no state
// carries over between them.
class UpdateAwarenessViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void beforeAnyCheck();
    void aReleaseShowsOnlyTheLinksItHas();
    void theRulesUpdaterAtWork();
    void changesAndCommandGuardLines();
    void rulesTimestampPrefersTheLastUpdate();
    void catalogOfferAndRejection();
    void everyButtonReachesItsRouterAction();
    void settingsWriteThrough();
    void settingsFollowAccessibilityActions();
    void redrawsOnlyOnTheNextTurn();
    void timesFollowTheLocalZone();
    void timesInUsEnglish();
};

// With fresh defaults and nothing served, each row shows its first-run text, and the
// offer-dependent actions listed below stay hidden.
void UpdateAwarenessViewTest::beforeAnyCheck() {
    Fixture f;
    f.open();
    QVERIFY(f.find<QCheckBox>("update-setting-automatic-checks")->isChecked());
    QCOMPARE(f.text("update-state-app"), QStringLiteral("No app update check has run yet."));
    QCOMPARE(f.text("update-version-app"), QStringLiteral("Installed: Scourlet 1.4 (Build 50)"));
    QCOMPARE(f.text("update-state-rules"), QStringLiteral("No rule update check has run yet."));
    QCOMPARE(f.text("update-state-catalog"), QStringLiteral("Not checked"));
    QCOMPARE(f.text("update-version-catalog"), QStringLiteral("No verified catalog is installed."));
    QCOMPARE(f.text("update-rule-channel-explanation"),
             QStringLiteral("Stable receives rules after beta soak and review."));
    QCOMPARE(f.find<QComboBox>("update-setting-rule-cadence")->currentText(),
             QStringLiteral("Never"));
    QVERIFY(f.find<QPushButton>("update-setting-rule-channel-stable")->isChecked());
    for (const char* hidden :
         {"update-timestamp-app", "update-timestamp-rules", "update-timestamp-catalog",
          "update-action-downloadApp", "update-link-releaseNotes", "update-action-installRules",
          "update-action-installCatalog", "update-rule-changes", "update-rule-commandGuard-note"}) {
        // The widget name is passed as the failure message, so a failure says which row broke.
        QVERIFY2(!f.shown(hidden), hidden);
    }
    for (const char* enabled :
         {"update-action-checkApp", "update-action-checkRules", "update-action-checkCatalog",
          "update-setting-rule-cadence", "update-setting-rule-channel"}) {
        QVERIFY2(f.shown(enabled) && f.find<QWidget>(enabled)->isEnabled(), enabled);
    }
    // Texts from outside are never read as markup.
    QCOMPARE(f.label("update-state-catalog")->textFormat(), Qt::PlainText);
}

void UpdateAwarenessViewTest::aReleaseShowsOnlyTheLinksItHas() {
    Fixture f;
    f.serveDesktop({});
    f.open();
    // Until settle() runs, the check stays queued on the manual executor, so the in-progress text
    // and the disabled button can be observed.
    QTest::mouseClick(f.button("update-action-checkApp"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(f.text("update-state-app"), QStringLiteral("Checking..."));
    QVERIFY(!f.button("update-action-checkApp")->isEnabled());
    f.settle();
    QCOMPARE(f.text("update-state-app"), QStringLiteral("Update available: Scourlet 1.5."));
    // An available update is painted in the palette's Highlight colour, not red.
    QCOMPARE(f.colour("update-state-app"), f.view->palette().color(QPalette::Highlight));
    QVERIFY(f.button("update-action-checkApp")->isEnabled());
    // The served release has no notesUrl or downloadUrl, so neither link is offered.
    QVERIFY(!f.shown("update-action-downloadApp"));
    QVERIFY(!f.shown("update-link-releaseNotes"));
    QVERIFY(f.shown("update-timestamp-app"));
    QCOMPARE(f.text("update-timestamp-app"),
             QStringLiteral("Last checked: ") + formatUpdateTime(kNow));

    // A release with both pages: each link opens its own page, on the host only.
    const std::string base = "https://" + std::string(kHost) + "/scourlet/";
    // Both addresses sit under base on kHost, and the comparisons below expect exactly these
    // addresses back from the launcher.
    f.serveDesktop(R"(,"notesUrl":")" + base + R"(notes","downloadUrl":")" + base + R"(get")");
    QTest::mouseClick(f.button("update-action-checkApp"), Qt::LeftButton);
    f.settle();
    QVERIFY(f.shown("update-action-downloadApp"));
    QVERIFY(f.shown("update-link-releaseNotes"));
    {
        // FakeLauncher records URL opens for its scope; QTRY_ polls while spinning the event loop,
        // because the open need not happen inside the click.
        testing::FakeLauncher browser;
        QTest::mouseClick(f.find<LinkButton>("update-action-downloadApp"), Qt::LeftButton);
        QTRY_COMPARE(browser.opened().size(), 1);
        QTest::mouseClick(f.find<LinkButton>("update-link-releaseNotes"), Qt::LeftButton);
        // The recorded order follows the click order: the download page first, then the notes.
        QTRY_COMPARE(browser.opened(), (QStringList{QString::fromStdString(base + "get"),
                                                    QString::fromStdString(base + "notes")}));
    }
    {
        // No browser: the link says so where it was pressed; a reader hears
        // where it leads before pressing it.
        testing::FakeLauncher noBrowser(testing::FakeLauncher::Kind::noMethod);
        // The accessible description carries the target URL, so it can be heard before the button
        // is pressed.
        auto* notes = f.find<LinkButton>("update-link-releaseNotes");
        QCOMPARE(testing::accessibleOf(notes)->text(QAccessible::Description),
                 QString::fromStdString(base + "notes"));
        QTest::mouseClick(notes, Qt::LeftButton);
        // With a launcher that has no way to open URLs, the button creates a named line beside
        // itself that reports the failure.
        QTRY_VERIFY(notes->notOpenedLine() != nullptr);
        QCOMPARE(notes->notOpenedLine()->objectName(),
                 QStringLiteral("update-link-releaseNotes-not-opened"));
        QVERIFY(notes->notOpenedLine()->isVisible());
    }

    // A failed check: red, and the links of the earlier release are gone.
    f.http->on(UpdateMetadata::desktopURL(kHost), testing::FakeHttpTransport::ok({}, 500));
    QTest::mouseClick(f.button("update-action-checkApp"), Qt::LeftButton);
    f.settle();
    QCOMPARE(f.text("update-state-app"),
             QStringLiteral("Could not check for updates. Try again later."));
    QVERIFY(isRed(f.colour("update-state-app")));
    QVERIFY(!f.shown("update-action-downloadApp"));
}

// After the first click, the rules updater's status is driven by hand, walking the row through
// checking, offer, download and failure.
void UpdateAwarenessViewTest::theRulesUpdaterAtWork() {
    Fixture f;
    f.open();
    // The check starts through the router and runs until the executor is stepped.
    QTest::mouseClick(f.button("update-action-checkRules"), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The status has changed at the click itself, even though the executor has not yet run the
    // queued work.
    QCOMPARE(f.rules->updateStatus().kind(), RulesUpdateStatus::Kind::checkingManifest);
    QVERIFY(!f.button("update-action-checkRules")->isEnabled());
    // While a check runs, the cadence picker is locked, but the channel selector stays usable.
    QVERIFY(!f.find<QComboBox>("update-setting-rule-cadence")->isEnabled());
    QVERIFY(f.find<QWidget>("update-setting-rule-channel")->isEnabled());
    QVERIFY(!f.shown("update-action-installRules"));

    // An update on offer: its install button shows.
    f.rules->setAvailableManifest(availableRules({}, false));
    f.rules->setUpdateStatus(RulesUpdateStatus::updateAvailable(availableRules({}, false)));
    // Each status change needs an event-loop turn before the view shows it, as
    // redrawsOnlyOnTheNextTurn checks.
    QCoreApplication::processEvents();
    QVERIFY(f.shown("update-action-installRules"));
    QVERIFY(f.button("update-action-installRules")->isEnabled());
    QCOMPARE(f.text("update-state-rules"), QStringLiteral("Rules update available: 2099.01.01.1"));
    f.rules->setUpdateStatus(RulesUpdateStatus::downloading());
    QCoreApplication::processEvents();
    QVERIFY(!f.shown("update-action-installRules"));  // only while an update is on offer
    QVERIFY(!f.button("update-action-checkRules")->isEnabled());

    // A failure re-enables both controls and turns the row red.
    f.rules->setUpdateStatus(RulesUpdateStatus::failed("Could not check for rule updates: x"));
    QCoreApplication::processEvents();
    QVERIFY(f.button("update-action-checkRules")->isEnabled());
    QVERIFY(f.find<QComboBox>("update-setting-rule-cadence")->isEnabled());
    QVERIFY(isRed(f.colour("update-state-rules")));
}

// The notes block and the Command Guard note follow the available manifest alone; no status is set
// in this case.
void UpdateAwarenessViewTest::changesAndCommandGuardLines() {
    Fixture f;
    f.open();
    f.rules->setAvailableManifest(availableRules({}, true));
    QCoreApplication::processEvents();
    QVERIFY(!f.shown("update-rule-changes"));
    QVERIFY(f.shown("update-rule-commandGuard-note"));
    QCOMPARE(f.text("update-rule-commandGuard-note"),
             QStringLiteral("This update includes Command Guard detection rules."));

    // Notes that contain a tag and an entity must come back verbatim, which shows the lines are
    // plain text.
    f.rules->setAvailableManifest(
        availableRules({"Adds <b>two</b> parameters", "Fixes &amp;"}, false));
    QCoreApplication::processEvents();
    QVERIFY(f.shown("update-rule-changes"));
    QVERIFY(!f.shown("update-rule-commandGuard-note"));
    QStringList lines;
    // findChildren returns labels in creation order, the heading first and then the note lines,
    // which the list comparison below relies on.
    for (const QLabel* line : f.find<QWidget>("update-rule-changes")->findChildren<QLabel*>()) {
        QCOMPARE(line->textFormat(), Qt::PlainText);
        lines.append(line->text());
    }
    QCOMPARE(lines, (QStringList{QStringLiteral("Changes"),
                                 QStringLiteral("\u2022 Adds <b>two</b> parameters"),
                                 QStringLiteral("\u2022 Fixes &amp;")}));

    // Withdrawn: the block goes.
    f.rules->setAvailableManifest(std::nullopt);
    QCoreApplication::processEvents();
    QVERIFY(!f.shown("update-rule-changes"));
}

// The rules timestamp shows the check time until an install date is known, then switches to that
// date under another prefix.
void UpdateAwarenessViewTest::rulesTimestampPrefersTheLastUpdate() {
    Fixture f;
    f.open();
    // A successful rules check recorded here carries the manual clock's time, kNow, as the
    // assertion below expects.
    f.awareness->success(UpdateClass::rules, "2026.03.01.1", std::nullopt);
    QCoreApplication::processEvents();
    QCOMPARE(f.text("update-timestamp-rules"),
             QStringLiteral("Last checked: ") + formatUpdateTime(kNow));

    // Thirty hours before kNow, so the expected text cannot match the check stamp by accident.
    const auto installedAt = kNow - std::chrono::hours(30);
    f.rules->setLastUpdateDate(installedAt);
    f.rules->setInstalledVersion("2026.03.01.9");
    f.rules->setInstalledCommandGuardVersion("4");
    QCoreApplication::processEvents();
    // The switch must replace the timestamp label, not add a second label with the same name.
    QCOMPARE(f.view->findChildren<QLabel*>(QStringLiteral("update-timestamp-rules")).size(), 1);
    QCOMPARE(f.text("update-timestamp-rules"),
             QStringLiteral("Last updated: ") + formatUpdateTime(installedAt));
    QCOMPARE(f.text("update-version-rules"), QStringLiteral("Installed URL rules: 2026.03.01.9"));
    QCOMPARE(f.text("update-version-commandGuard"),
             QStringLiteral("Installed Command Guard rules: 4"));
}

void UpdateAwarenessViewTest::catalogOfferAndRejection() {
    Fixture f;
    f.open();
    // Nothing served: the check is rejected, in red.
    QTest::mouseClick(f.button("update-action-checkCatalog"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(!f.button("update-action-checkCatalog")->isEnabled());
    f.settle();
    QCOMPARE(f.text("update-state-catalog"),
             QStringLiteral("Update rejected or unavailable. Last verified catalog retained."));
    QVERIFY(isRed(f.colour("update-state-catalog")));
    QVERIFY(!f.shown("update-action-installCatalog"));

    // A newer signed catalog is offered, then installed through the router.
    f.serveCatalog(2);
    QTest::mouseClick(f.button("update-action-checkCatalog"), Qt::LeftButton);
    f.settle();
    // With all three routes served, version 2 verifies and is offered; installing it then moves
    // the row to the installed state and hides the button again.
    QCOMPARE(f.text("update-state-catalog"), QStringLiteral("Verified version 2 ready to install"));
    QCOMPARE(f.colour("update-state-catalog"), f.view->palette().color(QPalette::Highlight));
    QVERIFY(f.shown("update-action-installCatalog"));
    QCOMPARE(f.text("update-timestamp-catalog"),
             QStringLiteral("Last checked: ") + formatUpdateTime(kNow));
    QTest::mouseClick(f.button("update-action-installCatalog"), Qt::LeftButton);
    f.settle();
    QCOMPARE(f.text("update-state-catalog"), QStringLiteral("Verified catalog installed"));
    QCOMPARE(f.text("update-version-catalog"), QStringLiteral("Installed catalog: Version 2"));
    QVERIFY(!f.shown("update-action-installCatalog"));
}

// Clicking each button must call exactly its own router closure, and must neither submit work nor
// send requests by itself.
void UpdateAwarenessViewTest::everyButtonReachesItsRouterAction() {
    Fixture f;
    std::vector<UpdateSurfaceAction> performed;
    // Each recorder returns a closure that appends its fixed action, so the performed vector shows
    // which closure a click reached.
    const auto record = [&performed](UpdateSurfaceAction action) {
        return [&performed, action] { performed.push_back(action); };
    };
    f.open(UpdateSurfaceRouter(
        record(UpdateSurfaceAction::checkApp), record(UpdateSurfaceAction::checkRules),
        record(UpdateSurfaceAction::installRules), record(UpdateSurfaceAction::checkCatalog),
        record(UpdateSurfaceAction::installCatalog)));
    // Both install buttons on offer.
    f.rules->setUpdateStatus(RulesUpdateStatus::updateAvailable(availableRules({}, false)));
    f.serveCatalog(2);
    // The catalog offer is produced through the controller directly, not through a button, so the
    // recording router sees no call before the loop.
    f.controller->catalog()->check();
    f.settle();
    // The counts are taken after settling; any job or request started by a click would raise them.
    const std::size_t jobs = f.executor->submittedCount();
    const std::size_t requests = f.http->sent().size();

    // allCases yields each action, and accessibilityIdentifier gives the object name of its
    // button, so an action without a matching visible button fails here.
    for (const UpdateSurfaceAction action : allCases<UpdateSurfaceAction>()) {
        performed.clear();
        const std::string name = accessibilityIdentifier(action);
        QPushButton* button = f.button(name.c_str());
        QVERIFY2(button != nullptr && button->isVisibleTo(f.view.get()), name.c_str());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(performed, std::vector<UpdateSurfaceAction>{action});
    }
    // The view itself started nothing.
    QCOMPARE(f.executor->submittedCount(), jobs);
    QCOMPARE(f.http->sent().size(), requests);
}

// Each control writes through on the click itself, with no event-loop turn in between.
void UpdateAwarenessViewTest::settingsWriteThrough() {
    Fixture f;
    f.open();
    QTest::mouseClick(f.find<QCheckBox>("update-setting-automatic-checks"), Qt::LeftButton);
    QVERIFY(!f.awareness->automaticChecks());
    QVERIFY(f.defaults->dataForKey(UpdateAwareness::kStorageKey).has_value());
    // A second UpdateAwareness over the same defaults reads the persisted value, which shows that
    // the write reached storage.
    QVERIFY(!UpdateAwareness(f.defaults, f.clock).automaticChecks());  // stored at once

    QTest::mouseClick(f.button("update-setting-rule-channel-beta"), Qt::LeftButton);
    QCOMPARE(f.rules->selectedChannel(), RuleUpdateChannel::beta);
    QCoreApplication::processEvents();
    QVERIFY(f.text("update-rule-channel-explanation").startsWith(QStringLiteral("Beta receives")));
    QVERIFY(f.button("update-setting-rule-channel-beta")->isChecked());

    // Picking the channel in use again keeps the update it offers.
    f.rules->setAvailableManifest(availableRules({"Note"}, false));
    f.rules->setUpdateStatus(RulesUpdateStatus::updateAvailable(availableRules({"Note"}, false)));
    QCoreApplication::processEvents();
    // Clicking the beta button while beta is already selected must not clear the offered manifest.
    QTest::mouseClick(f.button("update-setting-rule-channel-beta"), Qt::LeftButton);
    QVERIFY(f.rules->availableManifest().has_value());
    // Another channel forgets it.
    QTest::mouseClick(f.button("update-setting-rule-channel-stable"), Qt::LeftButton);
    QVERIFY(!f.rules->availableManifest().has_value());
    QCOMPARE(f.rules->selectedChannel(), RuleUpdateChannel::stable);

    auto* cadence = f.find<QComboBox>("update-setting-rule-cadence");
    QCOMPARE(cadence->count(), 4);
    // setCurrentIndex alone does not emit activated, which Qt emits only for user picks, so the
    // signal is emitted by hand; index 2 of the four entries maps to weekly.
    cadence->setCurrentIndex(2);
    Q_EMIT cadence->activated(2);
    QCOMPARE(f.rules->automaticUpdateCadence(), RuleUpdateCadence::weekly);
}

// The same write-through checks as above, driven by accessibility toggle actions instead of mouse
// clicks; the helper returns whether it managed to toggle.
void UpdateAwarenessViewTest::settingsFollowAccessibilityActions() {
    Fixture f;
    f.open();
    auto* automatic = f.find<QCheckBox>("update-setting-automatic-checks");
    QVERIFY(testing::toggleByAccessibility(automatic));
    QVERIFY(!f.awareness->automaticChecks());
    QVERIFY(!UpdateAwareness(f.defaults, f.clock).automaticChecks());
    QVERIFY(testing::toggleByAccessibility(automatic));
    QVERIFY(f.awareness->automaticChecks());

    QPushButton* stable = f.button("update-setting-rule-channel-stable");
    QPushButton* beta = f.button("update-setting-rule-channel-beta");
    QVERIFY(testing::toggleByAccessibility(beta));
    QCOMPARE(f.rules->selectedChannel(), RuleUpdateChannel::beta);
    QCoreApplication::processEvents();
    QVERIFY(beta->isChecked() && !stable->isChecked());
    // The channel in use toggled again stays chosen and keeps the update it offers.
    f.rules->setAvailableManifest(availableRules({"Note"}, false));
    QCoreApplication::processEvents();
    QVERIFY(testing::toggleByAccessibility(beta));
    QVERIFY(beta->isChecked() && !stable->isChecked());
    QVERIFY(f.rules->availableManifest().has_value());
    QVERIFY(testing::toggleByAccessibility(stable));
    QCOMPARE(f.rules->selectedChannel(), RuleUpdateChannel::stable);
    QVERIFY(!f.rules->availableManifest().has_value());
    QCoreApplication::processEvents();
    QVERIFY(stable->isChecked() && !beta->isChecked());
}

// Status changes coalesce: two updates within one turn leave the label untouched until the loop
// runs, and then only the last one shows.
void UpdateAwarenessViewTest::redrawsOnlyOnTheNextTurn() {
    Fixture f;
    f.open();
    f.rules->setUpdateStatus(RulesUpdateStatus::failed("first"));
    f.rules->setUpdateStatus(RulesUpdateStatus::failed("second"));
    QCOMPARE(f.text("update-state-rules"), QStringLiteral("No rule update check has run yet."));
    QCoreApplication::processEvents();
    QCOMPARE(f.text("update-state-rules"), QStringLiteral("second"));

    // Announcements after the view is gone reach nothing.
    f.view.reset();
    f.rules->setUpdateStatus(RulesUpdateStatus::failed("third"));
    f.awareness->setAutomaticChecks(false);
    QCoreApplication::processEvents();
}

// Checks the two time formatters directly, under three zones and with an explicit US English
// locale.
void UpdateAwarenessViewTest::timesFollowTheLocalZone() {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The UTC case reads this instant as Jan 15, 2027 at 8:00 AM; Tokyo, nine hours ahead, gives
    // 5:00 PM, and New York, five hours behind in January, gives 3:00 AM.
    const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    struct Case {
        const char* zone;
        const char* updateTime;  // "Last checked" and "Last updated"
        const char* statusTime;  // "Installed rules … at …"
    };
    const Case cases[] = {
        {"UTC0", "Jan 15, 2027 at 8:00 AM", "1/15/27 8:00 AM"},
        {testing::kTokyoTimeZone, "Jan 15, 2027 at 5:00 PM", "1/15/27 5:00 PM"},
        {testing::kNewYorkTimeZone, "Jan 15, 2027 at 3:00 AM", "1/15/27 3:00 AM"},
    };
    for (const Case& c : cases) {
        // Each ScopedTimeZone sets the zone for one iteration and restores the earlier zone when
        // it goes out of scope.
        testing::ScopedTimeZone zone(c.zone);
        QCOMPARE(formatUpdateTime(time, english), QString::fromUtf8(c.updateTime));
        QCOMPARE(formatStatusTime(time, english), QString::fromUtf8(c.statusTime));
    }
    // A 24-hour locale keeps its own order and clock.
    testing::ScopedTimeZone zone(testing::kTokyoTimeZone);
    const QLocale german(QLocale::German, QLocale::Germany);
    // German puts the day before the month, separated by dots, and uses a 24-hour clock, so 5:00
    // PM in Tokyo becomes 17:00.
    QCOMPARE(formatStatusTime(time, german), QStringLiteral("15.01.27 17:00"));
    const QString update = formatUpdateTime(time, german);
    // Only the start and the end are fixed, which leaves the month spelling in between to the
    // locale.
    QVERIFY2(update.startsWith(QStringLiteral("15. Jan")) && update.endsWith(QStringLiteral(" 17:00")),
             qPrintable(update));
}

// The view writes its times in the user's locale: both styles of the section.
void UpdateAwarenessViewTest::timesInUsEnglish() {
    // The earlier default locale is kept for restoring; the locale and the zone are set before the
    // fixture, so the view formats its labels under both.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testing::ScopedTimeZone zone("UTC0");
    Fixture f;
    f.open();
    const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    f.rules->setUpdateStatus(RulesUpdateStatus::installed("2027.01.15.1", time));
    f.rules->setLastUpdateDate(time);
    QCoreApplication::processEvents();
    const QString status = f.text("update-state-rules");
    const QString stamp = f.text("update-timestamp-rules");
    // The locale is restored before the comparisons because a failing QCOMPARE returns from the
    // slot and would otherwise leave US English as the default for later cases.
    QLocale::setDefault(before);
    // The status row uses the short form and the timestamp uses the long one, both read in UTC.
    QCOMPARE(status, QStringLiteral("Installed rules 2027.01.15.1 at 1/15/27 8:00 AM"));
    QCOMPARE(stamp, QStringLiteral("Last updated: Jan 15, 2027 at 8:00 AM"));
}

SCOURLET_QT_TEST(UpdateAwarenessViewTest);

}  // namespace scourlet::app

#include "UpdateAwarenessViewTest.moc"
