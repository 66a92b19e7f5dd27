/*
 * Checks how RulesUpdater reads and writes its stored settings, and which rules it takes at
 * start-up. Covered are the defaults when nothing is stored, and strict parsing that ignores wrong
 * case or wrong types without rewriting them. Other tests show a verified installed record winning
 * over a stored version string, with the shipped rules as fallback, and channel, cadence and
 * values written by another copy of the application through the shared defaults.
 * LegacyRulesMoveTest checks the one-time copy of the rules file from a legacy Application Support
 * folder; it calls appSupportRulesURL() and captures what the call prints.
 */
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ScourletCore/clipboard/CommandGuard.h"
#include "ScourletCore/platform/AppDirectories.h"
#include "ruleupdates/RulesUpdaterFixture.h"

namespace scourlet::testing {
namespace {

using std::chrono::seconds;
using TimePoint = std::chrono::system_clock::time_point;
using Kind = RulesUpdateStatus::Kind;

// Building an updater on empty defaults gives the documented defaults without writing any key.
TEST_F(RulesUpdaterTest, EmptySettingsGiveTheDefaultsAndWriteNothing) {
    auto updater = makeUpdater();
    EXPECT_EQ(updater->automaticUpdateCadence(), RuleUpdateCadence::never);
    EXPECT_EQ(updater->selectedChannel(), RuleUpdateChannel::stable);
    EXPECT_EQ(updater->lastUpdateDate(), std::nullopt);
    EXPECT_EQ(updater->lastAutomaticCheckDate(), std::nullopt);
    EXPECT_EQ(updater->updateStatus(), RulesUpdateStatus::idle());
    EXPECT_EQ(updater->availableManifest(), std::nullopt);
    EXPECT_EQ(updater->installedVersion(), kShippedVersion);
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
    // Nothing is loaded until the start-up load.
    EXPECT_TRUE(engine->compiledProviders().empty());
}

// Values count only when stored with the exact text and type; anything else falls back to the
// defaults.
TEST_F(RulesUpdaterTest, StoredSettingsAreReadStrictly) {
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> store;
        RuleUpdateCadence cadence;
        RuleUpdateChannel channel;
        std::optional<TimePoint> lastUpdate;
        std::optional<TimePoint> lastAutomaticCheck;
    };
    // A fixed, positive time point so stored and read dates compare exactly.
    const TimePoint when{seconds(1'700'000'000)};
    const Case cases[] = {
        {"exact raw values",
         [&](UserDefaults& d) {
             d.setString(RulesUpdater::kAutomaticUpdateCadenceKey, "weekly");
             d.setString(RulesUpdater::kSelectedChannelKey, "beta");
             d.setDate(RulesUpdater::kLastUpdateKey, when);
             d.setDate(RulesUpdater::kLastAutomaticCheckKey, when + seconds(5));
         },
         RuleUpdateCadence::weekly, RuleUpdateChannel::beta, when, when + seconds(5)},
        {"other letter case",
         [](UserDefaults& d) {
             // Capitalised names are not accepted, so cadence stays never and the channel stays
             // stable.
             d.setString(RulesUpdater::kAutomaticUpdateCadenceKey, "Daily");
             d.setString(RulesUpdater::kSelectedChannelKey, "Beta");
         },
         RuleUpdateCadence::never, RuleUpdateChannel::stable, std::nullopt, std::nullopt},
        {"numbers under the date keys",
         [](UserDefaults& d) {
             // Numbers under the date keys are not read as dates, and an unknown channel name is
             // ignored.
             d.setDouble(RulesUpdater::kLastUpdateKey, 1'700'000'000.0);
             d.setInteger(RulesUpdater::kLastAutomaticCheckKey, 1'700'000'000);
             d.setString(RulesUpdater::kSelectedChannelKey, "nightly");
         },
         RuleUpdateCadence::never, RuleUpdateChannel::stable, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        defaults = std::make_shared<InMemoryUserDefaults>();
        c.store(*defaults);
        const auto before = defaults->dictionaryRepresentation();
        auto updater = makeUpdater();
        EXPECT_EQ(updater->automaticUpdateCadence(), c.cadence) << c.name;
        EXPECT_EQ(updater->selectedChannel(), c.channel) << c.name;
        EXPECT_EQ(updater->lastUpdateDate(), c.lastUpdate) << c.name;
        EXPECT_EQ(updater->lastAutomaticCheckDate(), c.lastAutomaticCheck) << c.name;
        // Reading never rewrites or removes values it rejected.
        EXPECT_EQ(defaults->dictionaryRepresentation(), before) << c.name;
    }
}

TEST_F(RulesUpdaterTest, StartUpLoadsTheVerifiedInstalledRecordOverAStaleStoredVersion) {
    const RuleRelease newer("2026.03.02.1");
    installed(newer);
    // A stored version older than the installed record; the record must win.
    defaults->setString(RulesUpdater::kInstalledVersionKey, "2020.01.01.1");

    auto updater = makeUpdater();
    // Already decided at construction, before any explicit load.
    EXPECT_EQ(updater->installedVersion(), newer.version);
    ASSERT_TRUE(updater->activeManifest().has_value());
    EXPECT_EQ(updater->activeManifest()->currentVersion, newer.version);

    // Clearing the version and loading again recovers it from the verified record.
    updater->setInstalledVersion(std::nullopt);
    updater->loadPreferringAppSupport();
    EXPECT_EQ(updater->installedVersion(), newer.version);
    EXPECT_EQ(providerNames(), namesOf(newer));
}

TEST_F(RulesUpdaterTest, StartUpFallsBackToTheShippedRules) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"nothing installed", [] {}, kShippedVersion},
        {"installed record below the shipped version",
         [&] { installed(RuleRelease("2026.03.01.4")); }, kShippedVersion},
        {"installed record with an altered rule file",
         [&] {
             installed(RuleRelease("2026.03.02.1"));
             const auto stateFile = root() / SignedRuleFeed::Store::kStateFileName;
             auto state = SignedRuleFeed::State::decode(readFile(stateFile));
             ASSERT_TRUE(state.ok());
             // Flipping one bit of a stored rule file makes the record fail verification, so the
             // shipped rules are used.
             state->active.clear[10] ^= 1;
             writeFile(stateFile, state->encoded());
         },
         kShippedVersion},
        // Without a shipped manifest no installed record is good enough.
        {"no shipped manifest",
         [&] {
             installed(RuleRelease("2026.03.02.1"));
             // With no shipped manifest, installedVersion is nullopt, yet the providers below
             // still come from the shipped rule files.
             removeShippedManifest();
         },
         std::nullopt},
    };
    const RuleRelease shippedRelease(kShippedVersion);
    for (const Case& c : cases) {
        // Each case starts from no store, a restored shipped release and a new engine.
        std::filesystem::remove_all(root());
        shipped(shippedRelease);
        engine = std::make_shared<RulesEngine>(std::make_shared<InMemoryUserDefaults>(), &bundle);
        c.arrange();
        auto updater = makeUpdater();
        // Loading must not change the version chosen at construction.
        EXPECT_EQ(updater->installedVersion(), c.version) << c.name;
        updater->loadPreferringAppSupport();
        EXPECT_EQ(updater->installedVersion(), c.version) << c.name;
        EXPECT_EQ(providerNames(), namesOf(shippedRelease)) << c.name;
        EXPECT_EQ(updater->updateStatus(), RulesUpdateStatus::idle()) << c.name;
    }
}

TEST_F(RulesUpdaterTest, ChoosingAChannelAlwaysWritesAndWithdrawsTheOffer) {
    auto updater = makeUpdater();
    RuleUpdateManifest offered;
    offered.currentVersion = "2026.03.02.1";

    struct Case {
        RulesUpdateStatus before;
        Kind after;
    };
    // Only an offered update is withdrawn to idle; a download in progress or a failure keeps its
    // status.
    const Case cases[] = {
        {RulesUpdateStatus::updateAvailable(offered), Kind::idle},
        {RulesUpdateStatus::downloading(), Kind::downloading},
        {RulesUpdateStatus::failed("Download failed: x"), Kind::failed},
    };
    for (const Case& c : cases) {
        // Removing the key first makes the write below observable even for the value already
        // selected.
        defaults->removeObject(RulesUpdater::kSelectedChannelKey);
        // An awareness offer is set each time so that its withdrawal can be checked.
        awareness->success(UpdateClass::rules, "2026.3.2.1", std::nullopt);
        updater->setAvailableManifest(offered);
        updater->setUpdateStatus(c.before);

        // The channel already selected: still written, still withdrawn.
        updater->setSelectedChannel(RuleUpdateChannel::stable);
        EXPECT_EQ(defaults->stringForKey(RulesUpdater::kSelectedChannelKey), "stable");
        EXPECT_EQ(updater->availableManifest(), std::nullopt);
        EXPECT_EQ(updater->updateStatus().kind(), c.after);
        EXPECT_EQ(awareness->state().entries.at(UpdateClass::rules).availableVersion, std::nullopt);
    }
    updater->setSelectedChannel(RuleUpdateChannel::beta);
    EXPECT_EQ(defaults->stringForKey(RulesUpdater::kSelectedChannelKey), "beta");
    // A new updater reads back the written channel.
    EXPECT_EQ(makeUpdater()->selectedChannel(), RuleUpdateChannel::beta);
}

// What another copy of the application stores (through the settings file's
// store) acts here: its cadence and last check, so that the two do not both
// check; its channel, which withdraws an offer of the other one; and rules it
// installed, which are loaded.
TEST_F(RulesUpdaterTest, WhatAnotherCopyStoresIsFollowed) {
    auto updater = makeUpdater();
    updater->loadPreferringAppSupport();
    ASSERT_EQ(providerNames(), namesOf(RuleRelease(kShippedVersion)));

    defaults->setString(RulesUpdater::kAutomaticUpdateCadenceKey, "weekly");
    // The getter follows a value written straight into the defaults.
    EXPECT_EQ(updater->automaticUpdateCadence(), RuleUpdateCadence::weekly);
    defaults->setDate(RulesUpdater::kLastAutomaticCheckKey, clock->now());
    EXPECT_EQ(updater->lastAutomaticCheckDate(), clock->now());

    RuleUpdateManifest offered;
    offered.currentVersion = "2026.03.02.1";
    updater->setAvailableManifest(offered);
    updater->setUpdateStatus(RulesUpdateStatus::updateAvailable(offered));
    // A channel changed in the defaults withdraws the offer just as setSelectedChannel does.
    defaults->setString(RulesUpdater::kSelectedChannelKey, "beta");
    EXPECT_EQ(updater->selectedChannel(), RuleUpdateChannel::beta);
    EXPECT_EQ(updater->availableManifest(), std::nullopt);
    EXPECT_EQ(updater->updateStatus(), RulesUpdateStatus::idle());

    const RuleRelease newer("2026.03.02.1");
    installed(newer);
    defaults->setDate(RulesUpdater::kLastUpdateKey, clock->now());
    // A stored version backed by an installed record is loaded into the engine.
    defaults->setString(RulesUpdater::kInstalledVersionKey, newer.version);
    EXPECT_EQ(updater->lastUpdateDate(), clock->now());
    EXPECT_EQ(updater->installedVersion(), newer.version);
    EXPECT_EQ(providerNames(), namesOf(newer));
}

TEST_F(RulesUpdaterTest, ChoosingACadenceWritesOnlyItsKey) {
    auto updater = makeUpdater();
    int announced = 0;
    auto connection =
        updater->automaticUpdateCadencePublisher().connect([&](const auto&) { ++announced; });
    updater->setAutomaticUpdateCadence(RuleUpdateCadence::monthly);
    updater->setAutomaticUpdateCadence(RuleUpdateCadence::monthly);
    EXPECT_EQ(announced, 2);  // also an equal value
    // Only the cadence key is written; the last-check date is left untouched.
    EXPECT_EQ(defaults->dictionaryRepresentation().size(), 1u);
    EXPECT_EQ(defaults->stringForKey(RulesUpdater::kAutomaticUpdateCadenceKey), "monthly");
    EXPECT_EQ(updater->lastAutomaticCheckDate(), std::nullopt);
    EXPECT_EQ(makeUpdater()->automaticUpdateCadence(), RuleUpdateCadence::monthly);
}

TEST_F(RulesUpdaterTest, DirectoriesOfTheInstanceAndTheDefaults) {
    auto updater = makeUpdater();
    EXPECT_EQ(updater->installedRulesRootURL(), root());
    EXPECT_EQ(updater->activeRulesDirectoryURL(), root() / "active");
    EXPECT_EQ(updater->previousRulesDirectoryURL(), root() / "previous");

    const auto support = applicationSupportDirectory();
    ASSERT_TRUE(support.has_value());
    const auto defaultRoot = *support / "com.morrowgate.scourlet" / "rules";
    EXPECT_EQ(RulesUpdater::rulesRootURL(), defaultRoot);
    EXPECT_EQ(RulesUpdater::defaultActiveRulesDirectoryURL(), defaultRoot / "active");
    EXPECT_EQ(RulesUpdater::defaultPreviousRulesDirectoryURL(), defaultRoot / "previous");

    // Without an explicit root the updater uses the default rules root.
    auto plain = std::make_shared<RulesUpdater>(engine, defaults, std::nullopt, std::nullopt,
                                                environment());
    EXPECT_EQ(plain->installedRulesRootURL(), defaultRoot);
}

TEST_F(RulesUpdaterTest, CommandGuardVersionComesFromTheStoreTheInstalledFileOrTheShippedRules) {
    // With no stored key and no installed file, the shipped CommandGuard's version is used.
    EXPECT_EQ(makeUpdater()->installedCommandGuardVersion(), CommandGuard().rulesVersion());

    const auto installedFile = CommandGuard::defaultInstalledRulesURL();
    ASSERT_TRUE(installedFile.has_value());
    writeFile(*installedFile, R"({"currentVersion":"2026.04.01.1","rules":[]})");
    EXPECT_EQ(makeUpdater()->installedCommandGuardVersion(), "2026.04.01.1");

    // The stored key takes precedence over the installed file.
    defaults->setString(RulesUpdater::kInstalledCommandGuardVersionKey, "2026.05.01.1");
    EXPECT_EQ(makeUpdater()->installedCommandGuardVersion(), "2026.05.01.1");
    // Removes the file from the test home so later tests see the shipped version again.
    std::filesystem::remove(*installedFile);
}

// The legacy move works in the Application Support folder of the test home.
class LegacyRulesMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        support = *applicationSupportDirectory();
        // Both folders are cleared before and after each test so no file carries over.
        clean();
    }
    void TearDown() override { clean(); }
    void clean() {
        std::filesystem::remove_all(support / "com.morrowgate.scourlet");
        std::filesystem::remove_all(support / "com.quenby.scourlet");
    }
    std::filesystem::path current() const {
        return support / "com.morrowgate.scourlet" / "data.min.json";
    }
    std::filesystem::path legacy() const {
        return support / "com.quenby.scourlet" / "data.min.json";
    }
    // appSupportRulesURL() and what it printed.
    std::string read() {
        ::testing::internal::CaptureStdout();
        // Calling the URL getter performs the legacy copy as a side effect, and it returns the
        // current path whether or not that copy succeeded.
        EXPECT_EQ(RulesUpdater::appSupportRulesURL(), current());
        return ::testing::internal::GetCapturedStdout();
    }

    std::filesystem::path support;
};

// Every refusal prints exactly one line starting with this prefix.
constexpr const char* kSkipped = "RulesUpdater: legacy rules migration skipped \xE2\x80\x94 ";

TEST_F(LegacyRulesMoveTest, CopiesTheOldFileOnceAndKeepsANewerOne) {
    EXPECT_EQ(read(), "");  // neither file: nothing happens
    EXPECT_FALSE(std::filesystem::exists(current()));

    writeFile(legacy(), "old rules");
    EXPECT_EQ(read(), "");
    EXPECT_EQ(readFile(current()), "old rules");
    // The legacy file is copied, not moved.
    EXPECT_EQ(readFile(legacy()), "old rules");  // the old file stays

    writeFile(legacy(), "changed later");
    EXPECT_EQ(read(), "");
    EXPECT_EQ(readFile(current()), "old rules");  // a file here is never replaced
}

TEST_F(LegacyRulesMoveTest, RefusesWhatIsNotABoundedRegularFile) {
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        // A pipe would block a plain copy for ever.
        {"pipe",
         [&] {
             std::filesystem::create_directories(legacy().parent_path());
             // Named pipe at the legacy path.
             ASSERT_EQ(::mkfifo(legacy().c_str(), 0600), 0);
         }},
        {"link to a readable file",
         [&] {
             writeFile(support / "elsewhere.json", "somebody else's file");
             std::filesystem::create_directories(legacy().parent_path());
             // A link is refused even though its target is a readable file.
             std::filesystem::create_symlink(support / "elsewhere.json", legacy());
         }},
        {"file over 4 MiB",
         [&] { writeFile(legacy(), std::string(RulesUpdater::kLegacyRulesFileCap + 1, 'x')); }},
        {"new folder cannot be made",
         [&] {
             writeFile(legacy(), "old rules");
             // A plain file where the new folder should be makes creating the folder fail.
             writeFile(support / "com.morrowgate.scourlet", "a file in the way");
         }},
    };
    for (const Case& c : cases) {
        clean();
        c.plant();
        const std::string printed = read();
        EXPECT_EQ(printed.rfind(kSkipped, 0), 0u) << c.name << ": " << printed;
        // Exactly one line is printed per refusal.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << c.name;
        // Nothing usable is left at the current path in any case.
        EXPECT_FALSE(std::filesystem::is_regular_file(current())) << c.name;
    }
    // clean() does not cover the link target, so it is removed here.
    std::filesystem::remove(support / "elsewhere.json");
}

}  // namespace
}  // namespace scourlet::testing
