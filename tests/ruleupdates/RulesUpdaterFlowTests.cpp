/*
 * Exercises RulesUpdater from the first check through install, and the ways a check or install can
 * fail, using the fixture's fake HTTP transport, manual executor, clock, user defaults and
 * awareness state. Each test arranges what the fake feed answers, builds an updater with
 * makeUpdater(), starts a step and calls settle() so the queued background and main-queue work
 * runs. Only then does it assert on the status, the engine's providers, the stored defaults and
 * the awareness entries. StatusLog subscribes to the status publisher so the order of the install
 * phases can be checked. Failure texts are compared by prefix, so transport detail after the fixed
 * wording may vary.
 */
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScourletCore/platform/CurlHttpTransport.h"
#include "ruleupdates/RulesUpdaterFixture.h"
#include "support/SecondsTimeText.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestHttpsServer.h"

namespace scourlet::testing {
namespace {

using std::chrono::seconds;
using Kind = RulesUpdateStatus::Kind;
using Result = AutomaticRuleUpdateResult;

// Shared ending of every refusal by the signed feed; redirects, untrusted keys, extra file entries
// and proofs that do not match all produce this same text, so these tests cannot tell those causes
// apart by the message.
constexpr const char* kRejected =
    "Invalid rules manifest: Signed rule feed rejected or unavailable; bundled or last verified "
    "rules retained.";

// Every status the updater published, in order.
struct StatusLog {
    // Subscribes at construction, so only statuses published after the log exists are recorded;
    // kinds is declared before connection, so the vector exists before the subscription can push
    // into it and is destroyed after the connection member.
    explicit StatusLog(RulesUpdater& updater)
        : connection(updater.updateStatusPublisher().connect(
              [this](const RulesUpdateStatus& s) { kinds.push_back(s.kind()); })) {}
    std::vector<Kind> kinds;
    // Held for the log's whole lifetime, since the callback captures this.
    Connection connection;
};

TEST_F(RulesUpdaterTest, CheckThenInstallReplacesTheRules) {
    const RuleRelease release("2026.03.02.1");
    serve(release);
    auto updater = makeUpdater();
    updater->loadPreferringAppSupport();
    StatusLog log(*updater);

    updater->checkForUpdates();
    // The status changes synchronously, before any queued work has run.
    EXPECT_EQ(updater->updateStatus(), RulesUpdateStatus::checkingManifest());
    settle();
    // On failure the streamed display text shows why the check did not offer the release.
    ASSERT_EQ(updater->updateStatus().kind(), Kind::updateAvailable)
        << updater->updateStatus().displayText(testing::secondsTimeText).value_or("");
    EXPECT_EQ(updater->updateStatus().displayText(testing::secondsTimeText), "Rules update available: 2026.03.02.1");
    ASSERT_TRUE(updater->availableManifest().has_value());
    // Once an offer exists, awareness records both the installed version and the offered one.
    const auto& rules = awareness->state().entries.at(UpdateClass::rules);
    EXPECT_EQ(rules.installedVersion, kShippedVersion);
    EXPECT_EQ(rules.availableVersion, release.version);

    // Moving the clock on makes the install time differ from the check time, so the date
    // assertions below prove the install stamped its own time.
    clock->advance(seconds(60));
    updater->installAvailableUpdate();
    // Download, verification, trial compile and the store install run in the
    // background; the engine only changes on the main queue.
    executor->runAll();
    // After the background jobs the store's state file is already written, yet the providers are
    // unchanged: the engine swap waits for the main queue.
    EXPECT_TRUE(std::filesystem::exists(root() / SignedRuleFeed::Store::kStateFileName));
    EXPECT_NE(providerNames(), namesOf(release));
    // Runs the main-queue step that hands the verified rules to the engine.
    settle();
    // Every phase is published once, in this order, with no repeated or skipped status.
    EXPECT_EQ(log.kinds, (std::vector<Kind>{Kind::checkingManifest, Kind::updateAvailable,
                                            Kind::downloading, Kind::validating,
                                            Kind::installing, Kind::installed}));
    EXPECT_EQ(updater->updateStatus(), RulesUpdateStatus::installed(release.version, clock->now()));
    EXPECT_EQ(providerNames(), namesOf(release));
    EXPECT_EQ(updater->installedVersion(), release.version);
    EXPECT_EQ(updater->lastUpdateDate(), clock->now());
    // A completed install withdraws the offer, here and in awareness.
    EXPECT_EQ(updater->availableManifest(), std::nullopt);
    EXPECT_EQ(defaults->stringForKey(RulesUpdater::kInstalledVersionKey), release.version);
    EXPECT_EQ(defaults->dateForKey(RulesUpdater::kLastUpdateKey), clock->now());
    EXPECT_EQ(awareness->state().entries.at(UpdateClass::rules).installedVersion, release.version);
    EXPECT_EQ(awareness->state().entries.at(UpdateClass::rules).availableVersion, std::nullopt);

    // The next start loads the installed rules.
    engine = std::make_shared<RulesEngine>(std::make_shared<InMemoryUserDefaults>(), &bundle);
    auto restarted = makeUpdater();
    restarted->loadPreferringAppSupport();
    EXPECT_EQ(restarted->installedVersion(), release.version);
    EXPECT_EQ(providerNames(), namesOf(release));

    // Checking again finds nothing newer.
    restarted->checkForUpdates();
    settle();
    EXPECT_EQ(restarted->updateStatus(), RulesUpdateStatus::upToDate(release.version));
}

TEST_F(RulesUpdaterTest, CheckComparesVersionsByTheirNumbers) {
    struct Case {
        const char* installed;  // the shipped version; nothing: no shipped manifest
        const char* offered;
        Kind outcome;
        const char* comparedWith;
    };
    // The first case compares the last parts numerically: 10 beats 9, although the text "10" sorts
    // before "9". Without a shipped manifest the installed side is compared as "0", so any offer
    // counts as newer.
    const Case cases[] = {
        {"2026.03.01.9", "2026.03.01.10", Kind::updateAvailable, "2026.03.01.9"},
        {"2026.03.01.10", "2026.03.01.9", Kind::upToDate, "2026.03.01.10"},
        {"2026.03.01.5", "2026.03.01.5", Kind::upToDate, "2026.03.01.5"},
        {nullptr, "2026.03.01.1", Kind::updateAvailable, "0"},
    };
    for (const Case& c : cases) {
        if (c.installed != nullptr) {
            shipped(RuleRelease(c.installed));
        } else {
            removeShippedManifest();
        }
        serve(RuleRelease(c.offered));
        auto updater = makeUpdater();
        updater->checkForUpdates();
        settle();
        EXPECT_EQ(updater->updateStatus().kind(), c.outcome) << c.offered;
        if (c.outcome == Kind::upToDate) {
            // An up-to-date status carries the version the offer was compared with as its text.
            EXPECT_EQ(updater->updateStatus().text(), c.comparedWith);
        }
        // The manifest is kept only when it is actually offered.
        EXPECT_EQ(updater->availableManifest().has_value(), c.outcome == Kind::updateAvailable);
    }
}

TEST_F(RulesUpdaterTest, CheckFailuresShowTheirTextsAndTellAwarenessNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> appVersion;
        std::string text;
    };
    const std::string manifest = manifestURL(RuleUpdateChannel::stable, kFixtureRulesHost);
    // A freshly generated key the updater does not trust.
    const FixtureKey stranger = FixtureKey::generate("rules-test");
    const Case cases[] = {
        {"no answer",
         [&] { http->on(manifest, FakeHttpTransport::failure(HttpError::Kind::connectionFailed)); },
         std::nullopt, "Could not check for rule updates: Download failed: "},
        {"redirect not followed",
         [&] {
             // The good release is served first, so the unfollowed redirect is the only fault.
             serve(RuleRelease("2026.03.02.1"));
             http->on(manifest, FakeHttpTransport::redirect(manifest + "?moved", 301));
         },
         std::nullopt, std::string("Could not check for rule updates: ") + kRejected},
        {"signed with a key that is not trusted",
         [&] { serveSigned(RuleRelease("2026.03.02.1"), RuleUpdateChannel::stable, stranger); },
         std::nullopt, std::string("Could not check for rule updates: ") + kRejected},
        {"Command Guard rules listed",
         [&] {
             RuleRelease release("2026.03.02.1");
             const std::string base = SignedRuleFeed::rulesBase(kFixtureRulesHost);
             // Adding a command-guard file entry to an otherwise valid release is enough to make
             // the manifest be refused.
             release.manifest["files"].push_back(ruleFileEntry(
                 "command-guard", "command-guard-rules.json",
                 base + release.version + "/command-guard-rules.json", "{}"));
             serve(release);
         },
         std::nullopt, std::string("Could not check for rule updates: ") + kRejected},
        // A minimum too large for 64 bits stays out of reach.
        {"minimum beyond 64 bits",
         [&] {
             RuleRelease release("2026.03.02.1");
             // The application version 1.9.9 is passed through makeUpdater; the failure text
             // repeats the manifest's minimum exactly as written.
             release.manifest["minAppVersion"] = "1.99999999999999999999999";
             serve(release);
         },
         "1.9.9",
         "Could not check for rule updates: Rules require Scourlet 1.99999999999999999999999 or "
         "newer."},
        {"application too old",
         [&] {
             RuleRelease release("2026.03.02.1");
             release.manifest["minAppVersion"] = "2.0";
             serve(release);
         },
         "1.9.9", "Could not check for rule updates: Rules require Scourlet 2.0 or newer."},
    };
    for (const Case& c : cases) {
        // A fresh transport per case keeps routes set by the previous case from answering.
        http = std::make_shared<FakeHttpTransport>();
        c.arrange();
        // Snapshot of awareness; a failed check must leave it exactly as it was.
        const auto awarenessBefore = awareness->state();
        auto updater = makeUpdater(std::nullopt, c.appVersion);
        updater->checkForUpdates();
        settle();
        EXPECT_EQ(updater->updateStatus().kind(), Kind::failed) << c.name;
        // rfind with position 0 matches only at the start, so this is a prefix test and "Download
        // failed: " accepts any detail the transport adds.
        EXPECT_EQ(updater->updateStatus().text().rfind(c.text, 0), 0u)
            << c.name << ": " << updater->updateStatus().text();
        EXPECT_EQ(updater->availableManifest(), std::nullopt) << c.name;
        EXPECT_EQ(awareness->state(), awarenessBefore) << c.name;
    }
}

TEST_F(RulesUpdaterTest, SwitchingTheChannelDuringACheckEndsIdle) {
    serve(RuleRelease("2026.03.02.1"));
    auto updater = makeUpdater();
    updater->checkForUpdates();
    // The channel changes before settle() runs the stable fetch, so that fetch's result is
    // discarded and the status ends idle rather than offering its release.
    updater->setSelectedChannel(RuleUpdateChannel::beta);  // while the fetch runs
    settle();
    EXPECT_EQ(updater->updateStatus(), RulesUpdateStatus::idle());
    EXPECT_EQ(updater->availableManifest(), std::nullopt);
    updater->installAvailableUpdate();
    // With no offer left, an install queues no work at all.
    EXPECT_EQ(executor->pendingCount(), 0u);  // nothing to install

    // The beta channel has its own manifest.
    serve(RuleRelease("2026.03.03.1"), RuleUpdateChannel::beta);
    updater->checkForUpdates();
    settle();
    EXPECT_EQ(updater->updateStatus().displayText(testing::secondsTimeText), "Rules update available: 2026.03.03.1");
}

TEST_F(RulesUpdaterTest, TheManifestURLMustStillBeOneOfTheFeeds) {
    serve(RuleRelease("2026.03.03.1"), RuleUpdateChannel::beta);
    auto beta = makeUpdater(manifestURL(RuleUpdateChannel::beta, kFixtureRulesHost));
    // A manifest URL passed to makeUpdater overrides the selected channel; the beta URL is
    // accepted because it is one of the known feeds.
    beta->checkForUpdates();  // stable selected, beta fetched
    settle();
    EXPECT_EQ(beta->updateStatus().kind(), Kind::updateAvailable);

    const std::string elsewhere = "https://mirror.example/scourlet/rules/manifest.json";
    http->on(elsewhere, FakeHttpTransport::ok("{}"));
    // This host is not one of the feeds; the route would answer, so the unchanged request count
    // proves the URL was refused before any request was sent.
    auto foreign = makeUpdater(elsewhere);
    const auto sentBefore = http->sent().size();
    foreign->checkForUpdates();
    settle();
    EXPECT_EQ(foreign->updateStatus().text(),
              std::string("Could not check for rule updates: ") + kRejected);
    EXPECT_EQ(http->sent().size(), sentBefore);  // refused before any traffic
}

TEST_F(RulesUpdaterTest, BusyUpdaterStartsNothing) {
    const RuleRelease release("2026.03.02.1");
    serve(release);
    auto updater = makeUpdater();
    updater->setAutomaticUpdateCadence(RuleUpdateCadence::daily);
    updater->checkForUpdates();
    settle();
    // The install is queued but not yet run, so the status stays at downloading.
    updater->installAvailableUpdate();
    ASSERT_EQ(updater->updateStatus(), RulesUpdateStatus::downloading());

    // Count of submitted jobs; none of the calls below may add one while the updater is busy.
    const auto jobs = executor->submittedCount();
    updater->checkForUpdates();
    updater->installAvailableUpdate();
    std::optional<Result> result;
    updater->performAutomaticUpdateIfDueNow(clock->now(), [&](Result r) { result = r; });
    EXPECT_EQ(result, Result::busy);
    // A busy automatic run records no check date, neither in memory nor in the defaults.
    EXPECT_EQ(updater->lastAutomaticCheckDate(), std::nullopt);
    EXPECT_FALSE(defaults->contains(RulesUpdater::kLastAutomaticCheckKey));
    EXPECT_EQ(executor->submittedCount(), jobs);
    EXPECT_EQ(updater->updateStatus(), RulesUpdateStatus::downloading());

    // The install started first still completes normally.
    settle();
    EXPECT_EQ(updater->updateStatus().kind(), Kind::installed);
}

TEST_F(RulesUpdaterTest, InstallFailuresKeepTheRulesAndCanBeRetried) {
    struct Case {
        const char* name;
        std::function<void(const RuleRelease&)> spoil;
        std::string text;
    };
    const std::string base = SignedRuleFeed::rulesBase(kFixtureRulesHost);
    const Case cases[] = {
        {"one byte short",
         [&](const RuleRelease& r) {
             // Serving one byte too few fails the byte-count check before any digest is compared.
             http->on(base + r.version + "/data.min.json",
                      FakeHttpTransport::ok(r.clear.substr(0, r.clear.size() - 1)));
         },
         "Downloaded rules were invalid: Unexpected byte count for data.min.json"},
        {"one byte changed",
         [&](const RuleRelease& r) {
             std::string changed = r.supplementary;
             // Flipping the low bit of the middle byte keeps the length, so only the integrity
             // check can catch it.
             changed[changed.size() / 2] ^= 1;
             http->on(base + r.version + "/scourlet-supplementary.json",
                      FakeHttpTransport::ok(changed));
         },
         "Downloaded rules failed integrity check: scourlet-supplementary.json."},
        {"one byte more",
         [&](const RuleRelease& r) {
             // One byte too many fails with the general rejection, not with the byte-count text
             // used for the short file.
             http->on(base + r.version + "/data.min.json", FakeHttpTransport::ok(r.clear + " "));
         },
         kRejected},
        {"redirected",
         [&](const RuleRelease& r) {
             // A 307 redirect to another release's copy of the file is not followed.
             http->on(base + r.version + "/data.min.json",
                      FakeHttpTransport::redirect(base + "2026.03.01.1/data.min.json", 307));
         },
         kRejected},
        {"no answer",
         [&](const RuleRelease& r) {
             http->on(base + r.version + "/data.min.json",
                      FakeHttpTransport::failure(HttpError::Kind::totalTimeout));
         },
         "Download failed: "},
    };
    const RuleRelease shippedRelease(kShippedVersion);
    // Each case offers a higher version than the one the previous case finished by installing,
    // since the store root is not cleared between cases.
    int serial = 1;
    for (const Case& c : cases) {
        const RuleRelease release("2026.04.01." + std::to_string(serial++));
        serve(release);
        auto updater = makeUpdater();
        updater->loadPreferringAppSupport();
        const auto installedBefore = updater->installedVersion();
        updater->checkForUpdates();
        settle();
        ASSERT_EQ(updater->updateStatus().kind(), Kind::updateAvailable) << c.name;

        // The files are spoiled after the check, so the manifest and proof are good and only the
        // download itself fails.
        c.spoil(release);
        updater->installAvailableUpdate();
        settle();
        EXPECT_EQ(updater->updateStatus().kind(), Kind::failed) << c.name;
        EXPECT_EQ(updater->updateStatus().text().rfind(c.text, 0), 0u)
            << c.name << ": " << updater->updateStatus().text();
        EXPECT_EQ(updater->installedVersion(), installedBefore) << c.name;
        // The offer survives a failed install, which is what allows the retry below.
        EXPECT_EQ(updater->availableManifest()->currentVersion, release.version) << c.name;
        EXPECT_NE(providerNames(), namesOf(release)) << c.name;

        // The same offer installs once the files are right.
        serve(release);
        updater->installAvailableUpdate();
        settle();
        EXPECT_EQ(updater->updateStatus().kind(), Kind::installed) << c.name;
        EXPECT_EQ(providerNames(), namesOf(release)) << c.name;
    }
}

// An install downloads only what the verified proof describes: an offer
// without a proof, or one that is not the manifest the proof verified, is
// refused before any request and changes nothing.
TEST_F(RulesUpdaterTest, AnOfferTheProofDoesNotCoverSendsNoRequestAndChangesNothing) {
    const RuleRelease checked("2026.04.01.1");
    const RuleRelease other("2026.05.01.1");
    serve(checked);
    // The other release's files are reachable on the beta feed, so only the proof check stops them
    // from being downloaded.
    serve(other, RuleUpdateChannel::beta);  // its files would download fine
    // Decodes a served manifest; a decode failure is reported inside the helper.
    const auto manifestOf = [](const RuleRelease& release) {
        auto manifest = RuleUpdateManifest::decode(release.manifestText());
        EXPECT_TRUE(manifest.ok());
        return *manifest;
    };
    struct Case {
        const char* name;
        bool checkFirst;  // a check leaves the proof of `checked` pending
        RuleUpdateManifest offered;
    };
    // Same manifest as the checked one, with only the version changed, so it no longer matches
    // what the proof verified.
    RuleUpdateManifest relabelled = manifestOf(checked);
    relabelled.currentVersion = other.version;
    const Case cases[] = {
        {"no proof", false, manifestOf(checked)},
        {"another release's manifest", true, manifestOf(other)},
        {"the checked manifest with another version", true, relabelled},
    };
    for (const Case& c : cases) {
        auto updater = makeUpdater();
        updater->loadPreferringAppSupport();
        const auto installedBefore = updater->installedVersion();
        const auto providersBefore = providerNames();
        if (c.checkFirst) {
            updater->checkForUpdates();
            settle();
            ASSERT_EQ(updater->updateStatus().kind(), Kind::updateAvailable) << c.name;
        }
        const std::size_t sentBefore = http->sent().size();
        // Sets the offer directly, bypassing the check, to hand install a manifest the pending
        // proof may not cover.
        updater->setAvailableManifest(c.offered);
        updater->installAvailableUpdate();
        settle();
        EXPECT_EQ(updater->updateStatus().kind(), Kind::failed) << c.name;
        EXPECT_EQ(updater->updateStatus().text(), kRejected) << c.name;
        EXPECT_EQ(http->sent().size(), sentBefore) << c.name << ": a request was sent";
        EXPECT_EQ(updater->installedVersion(), installedBefore) << c.name;
        EXPECT_EQ(providerNames(), providersBefore) << c.name;
        // The store root is never created, so refusal happens before any write.
        EXPECT_FALSE(std::filesystem::exists(root())) << c.name << ": the store was touched";
    }
}

TEST_F(RulesUpdaterTest, AutomaticRuns) {
    struct Case {
        const char* name;
        RuleUpdateCadence cadence;
        std::optional<std::chrono::system_clock::time_point> lastCheck;
        std::function<void()> arrange;
        Result result;
        Kind status;
        bool checked;
    };
    const std::string manifest = manifestURL(RuleUpdateChannel::stable, kFixtureRulesHost);
    // Daily cadence: an hour ago is not due, while exactly 86400 s ago is. Only cases that check
    // touch the network, and a failing check or install still counts as a check.
    const Case cases[] = {
        {"never", RuleUpdateCadence::never, std::nullopt, [] {}, Result::notDue, Kind::idle, false},
        {"checked an hour ago", RuleUpdateCadence::daily, clock->now() - seconds(3600), [] {},
         Result::notDue, Kind::idle, false},
        {"up to date", RuleUpdateCadence::daily, clock->now() - seconds(86400),
         [&] { serve(RuleRelease(kShippedVersion)); }, Result::succeeded, Kind::upToDate, true},
        {"update found and installed", RuleUpdateCadence::weekly, std::nullopt,
         [&] { serve(RuleRelease("2026.03.02.1")); }, Result::succeeded, Kind::installed, true},
        {"check fails", RuleUpdateCadence::monthly, std::nullopt,
         [&] { http->on(manifest, FakeHttpTransport::failure(HttpError::Kind::totalTimeout)); },
         Result::failed, Kind::failed, true},
        {"install fails", RuleUpdateCadence::daily, std::nullopt,
         [&] {
             const RuleRelease release("2026.03.02.1");
             serve(release);
             http->on(SignedRuleFeed::rulesBase(kFixtureRulesHost) + release.version +
                          "/data.min.json",
                      FakeHttpTransport::ok("{}"));
         },
         Result::failed, Kind::failed, true},
        // A stored date the settings file accepts, further from now than a
        // time point difference can hold.
        {"checked in 1732", RuleUpdateCadence::daily,
         std::chrono::system_clock::time_point(seconds(-7'500'000'000)),
         [&] { serve(RuleRelease(kShippedVersion)); }, Result::succeeded, Kind::upToDate, true},
        // The clock was put back: a check up to a day ahead waits its
        // interval; one further ahead was made by a clock that ran fast, and
        // a check runs now and is dated now.
        {"checked a day ahead", RuleUpdateCadence::daily, clock->now() + seconds(86400), [] {},
         Result::notDue, Kind::idle, false},
        {"checked five weeks ahead", RuleUpdateCadence::monthly,
         clock->now() + seconds(40 * 86400), [&] { serve(RuleRelease(kShippedVersion)); },
         Result::succeeded, Kind::upToDate, true},
    };
    for (const Case& c : cases) {
        // Each case starts with no store, no routes and no last-check date left by the previous
        // one.
        std::filesystem::remove_all(root());
        http = std::make_shared<FakeHttpTransport>();
        defaults = std::make_shared<InMemoryUserDefaults>();
        if (c.lastCheck) {
            // Stored before makeUpdater so the updater reads it as the previous automatic check.
            defaults->setDate(RulesUpdater::kLastAutomaticCheckKey, *c.lastCheck);
        }
        c.arrange();
        auto updater = makeUpdater();
        updater->setAutomaticUpdateCadence(c.cadence);
        const auto lastCheckBefore = updater->lastAutomaticCheckDate();

        std::optional<Result> result;
        updater->performAutomaticUpdateIfDueNow(clock->now(), [&](Result r) { result = r; });
        settle();
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(updater->updateStatus().kind(), c.status) << c.name;
        // Any run that checked is dated now and persisted, whether it succeeded or failed.
        if (c.checked) {
            EXPECT_EQ(updater->lastAutomaticCheckDate(), clock->now()) << c.name;
            EXPECT_EQ(defaults->dateForKey(RulesUpdater::kLastAutomaticCheckKey), clock->now())
                << c.name;
        } else {
            EXPECT_EQ(updater->lastAutomaticCheckDate(), lastCheckBefore) << c.name;
            // A run that was not due sends no request and leaves the date alone.
            EXPECT_TRUE(http->sent().empty()) << c.name;
        }
    }
}

TEST_F(RulesUpdaterTest, AutomaticRunCancelledDuringTheCheckInstallsNothing) {
    serve(RuleRelease("2026.03.02.1"));
    auto updater = makeUpdater();
    updater->setAutomaticUpdateCadence(RuleUpdateCadence::daily);
    std::stop_source cancel;
    std::optional<Result> result;
    updater->performAutomaticUpdateIfDueNow(
        clock->now(), [&](Result r) { result = r; }, cancel.get_token());
    // Stop is requested before settle() runs the check, so the check still finishes, but the run
    // reports cancelled and installs nothing.
    cancel.request_stop();
    settle();
    EXPECT_EQ(result, Result::cancelled);
    EXPECT_EQ(updater->updateStatus().kind(), Kind::updateAvailable);  // what the check found
    EXPECT_EQ(updater->installedVersion(), kShippedVersion);
}

TEST_F(RulesUpdaterTest, OutcomesAfterTheUpdaterEndedAreDropped) {
    serve(RuleRelease("2026.03.02.1"));
    auto updater = makeUpdater();
    updater->checkForUpdates();
    // Dropping the updater before its fetch has run.
    updater.reset();
    settle();  // the fetch runs, its outcome finds no updater
    // No awareness entry appears, so the fetch's outcome reached nothing.
    EXPECT_TRUE(awareness->state().entries.empty());
}

// The whole road over real TLS: the feed host pinned to a local server that
// trusts only the test's own certificate authority.
TEST_F(RulesUpdaterTest, ChecksAndInstallsOverHttps) {
    const RuleRelease release("2026.03.02.1");
    // The manifest and signature served below are the exact bytes this proof holds, signed with
    // the fixture's trusted key.
    const auto proof = release.proof(key);
    TestCertificateAuthority ca("Scourlet rules test CA");
    ca.writePem(dir / "ca.pem");
    // The certificate names the feed host, so TLS name checks pass even though the connection goes
    // to the loopback server.
    TestHttpsServer server(ca.issue({std::string(kFixtureRulesHost)}));
    auto serveBytes = [&](const std::string& path, std::string body) {
        server.on(std::string(kFixtureRulesHost), path,
                  [body](const httplib::Request&, httplib::Response& res) {
                      res.set_content(body, "application/json");
                  });
    };
    const std::string folder = "/scourlet/rules/" + release.version + "/";
    serveBytes("/scourlet/rules/manifest.json", proof.manifest);
    serveBytes("/scourlet/rules/manifest.sig", proof.signature);
    serveBytes(folder + "data.min.json", release.clear);
    serveBytes(folder + "scourlet-supplementary.json", release.supplementary);
    server.start();

    CurlHttpTransport::Settings settings;
    // Routes the feed host's connections to the local server's port on 127.0.0.1.
    settings.connectOverrides.push_back({"", 0, "127.0.0.1", server.port()});
    // Trust only the test CA, so the check succeeds only if the local server's certificate
    // verifies.
    settings.caFile = (dir / "ca.pem").string();
    auto curl = CurlHttpTransport::withSettings(std::move(settings));
    ASSERT_TRUE(curl.ok());
    auto env = environment();
    env.transport = std::make_shared<CurlHttpTransport>(std::move(*curl));
    // Built directly rather than with makeUpdater so that it uses the curl transport instead of
    // the fake one.
    auto updater = std::make_shared<RulesUpdater>(engine, defaults, std::nullopt, root(), env);

    updater->checkForUpdates();
    settle();
    ASSERT_EQ(updater->updateStatus().kind(), Kind::updateAvailable)
        << updater->updateStatus().displayText(testing::secondsTimeText).value_or("");
    updater->installAvailableUpdate();
    settle();
    EXPECT_EQ(updater->updateStatus().kind(), Kind::installed)
        << updater->updateStatus().displayText(testing::secondsTimeText).value_or("");
    EXPECT_EQ(providerNames(), namesOf(release));
    // Exactly four requests: the manifest, its signature and the two rule files; nothing is
    // fetched twice.
    EXPECT_EQ(server.requests().size(), 4u);
}

}  // namespace
}  // namespace scourlet::testing
