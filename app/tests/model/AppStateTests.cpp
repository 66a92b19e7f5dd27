#include "app/shell/AppState.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "FakeAppServices.h"
#include "ScourletCore/config/BuildSettings.h"
#include "ScourletCore/linkrewriting/PrivacyRedirectSettings.h"
#include "ScourletCore/platform/FileUserDefaults.h"
#include "ScourletCore/platform/internal/DefaultsValueCoding.h"
#include "ScourletCore/ruleupdates/SignedRuleStore.h"
#include "support/FailingWrites.h"
#include "support/FixtureSigner.h"
#include "support/RecordingNotificationPoster.h"
#include "support/RuleFeedFixture.h"
#include "support/TempDir.h"

namespace scourlet::app {
namespace {

using namespace std::chrono_literals;

// The fake services make the Qt application the AppState posts to.
class AppStateTest : public ::testing::Test, public scourlet::testing::FakeAppServices {};

TEST_F(AppStateTest, StartsCleaningWithTheShippedRulesAndNoSharedSuite) {
    AppState state(services());  // no app-group store
    EXPECT_TRUE(state.monitor()->isStarted());
    EXPECT_FALSE(state.rulesEngine()->categories.get().empty());
    pasteboard->copy("https://example.com/page?utm_source=news&id=7");
    timers->advance(500ms);
    EXPECT_EQ(pasteboard->text().value_or(""), "https://example.com/page?id=7");
    EXPECT_EQ(state.monitor()->cleanedCountToday(), 1);
    EXPECT_TRUE(state.lastCleanRecorder()->current().has_value());
}

// The settings folder cannot be made (a file stands in its place): the user
// is told at once, once, with the folder and the reason; every change stays
// and is written with the first change after the folder can be made, which
// is told too.
TEST_F(AppStateTest, SettingsThatCannotBeWrittenAreToldKeptAndSavedLater) {
    namespace fs = std::filesystem;
    scourlet::testing::TempDir dir;
    const fs::path folder = dir / "scourlet";
    scourlet::testing::writeFile(folder, "a file where the settings folder goes");
    const fs::path file = folder / "com.morrowgate.scourlet.json";
    auto store = std::make_shared<FileUserDefaults>(file);
    auto poster = std::make_shared<scourlet::testing::RecordingNotificationPoster>();
    poster->answerAtOnce(true);
    AppState::Services s = services();
    s.standardDefaults = store;
    s.poster = poster;
    AppState state(std::move(s));
    const auto titles = [&] {
        std::vector<std::string> seen;
        for (const auto& posted : poster->posted()) {
            seen.push_back(posted.title);
        }
        return seen;
    };
    const auto written = [&] {
        (void)store->synchronize();
        mainQueue->runAll();
    };

    state.notificationManager()->setIsEnabled(false);
    written();
    ASSERT_TRUE(store->lastWriteError().has_value());
    ASSERT_EQ(titles(), std::vector<std::string>{"Settings Not Saved"});
    const std::string body = poster->posted().back().body;
    EXPECT_EQ(body, SettingsSaveStatus::notSavedBody(folder, *store->lastWriteError()));
    EXPECT_NE(body.find(folder.string() + ": "), std::string::npos) << body;
    EXPECT_EQ(body.find("\"" + folder.string()), std::string::npos) << "folder named once: " << body;
    const auto problem = state.settingsSaveStatus()->problem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->rfind("Settings are not being saved in " + folder.string() + ": ", 0), 0u)
        << *problem;

    // "Reset All Statistics" fails the same way: kept, and not told twice.
    pasteboard->copy("https://example.com/page?utm_source=news&id=7");
    timers->advance(500ms);
    ASSERT_EQ(state.statsTracker()->totalCleaned(), 1);
    state.statsTracker()->resetStats();
    written();
    EXPECT_EQ(titles().size(), 1u);
    EXPECT_EQ(state.statsTracker()->totalCleaned(), 0);
    EXPECT_FALSE(state.notificationManager()->isEnabled());

    fs::remove(folder);
    state.monitor()->setIsEnabled(false);
    written();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Settings Not Saved", "Settings Saved"}));
    EXPECT_EQ(poster->posted().back().body, SettingsSaveStatus::savedAgainBody(folder));
    EXPECT_FALSE(state.settingsSaveStatus()->problem().has_value());
    const auto onDisk = FileUserDefaults::readOnlySnapshot(file);
    EXPECT_TRUE(onDisk.contains(std::string(NotificationManager::kEnabledKey)))
        << "the change made while failing was written";
    const auto total = onDisk.find(std::string(StatsTracker::kTotalKey));
    EXPECT_TRUE(total == onDisk.end() || total->second == DefaultsValue(std::int64_t{0}))
        << "the reset was written";
}

// Runs what the application's main queue gets until `done` holds or `limit`
// has passed; whether it held.
template <class Done>
bool runQueueUntil(scourlet::testing::ManualMainQueue& queue, Done done,
                   std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        queue.runAll();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Another copy of the application (under another display of the same user)
// and a person editing the file change the settings file: this copy takes it
// up, as the folder tells it, with no read of its own in between: the site
// exception acts on the next link, both ways, and the cleaner's privacy
// rewrite settings are made again.
TEST_F(AppStateTest, WhatAnotherCopyOrAPersonWritesToTheSettingsFileActsHere) {
    scourlet::testing::TempDir dir;
    const auto file = dir / "scourlet" / "com.morrowgate.scourlet.json";
    AppState::Services s = services();
    auto store = std::make_shared<FileUserDefaults>(file);
    s.standardDefaults = store;
    AppState state(std::move(s));
    mainQueue->runAll();
    const auto copyAndPoll = [&](std::string link) {
        pasteboard->copy(std::move(link));
        timers->advance(500ms);
        return pasteboard->text().value_or("");
    };
    const std::string tracked = "https://shop.example/item?id=7&utm_source=news";
    ASSERT_EQ(copyAndPoll(tracked), "https://shop.example/item?id=7");

    auto otherStore = std::make_shared<FileUserDefaults>(file);
    DomainExceptionStore otherExceptions(otherStore);
    otherExceptions.disable("shop.example");
    otherStore->setBool(PrivacyRedirectSettings::redditRedirectEnabledKey, true);
    ASSERT_TRUE(otherStore->synchronize());
    EXPECT_TRUE(runQueueUntil(*mainQueue, [&] {
        return state.exceptionStore()->isDisabled("shop.example") &&
               state.monitor()->urlCleaner()->privacyRedirectSettings().redditRedirectEnabled;
    }));
    EXPECT_EQ(copyAndPoll(tracked), tracked) << "the other copy's exception acts here";

    // A person's edit that takes the exception back, written in place, once
    // this copy has written what it had (an edit in place while a program
    // writes the file is lost, as the README says).
    ASSERT_TRUE(store->synchronize());
    auto onDisk = FileUserDefaults::readOnlySnapshot(file);
    onDisk.erase(std::string(DomainExceptionStore::kStorageKey));
    scourlet::testing::writeFile(
        file, *internal::encodeDefaultsFile({std::make_move_iterator(onDisk.begin()),
                                             std::make_move_iterator(onDisk.end())}));
    EXPECT_TRUE(runQueueUntil(*mainQueue,
                              [&] { return !state.exceptionStore()->isDisabled("shop.example"); }));
    EXPECT_EQ(copyAndPoll(tracked + "&fbclid=2"), "https://shop.example/item?id=7");
}

// A hand edit with a JSON mistake: said once, on the log and in a
// notification, naming the file, the line and column and the copy; the
// settings read before stay in force; a fixed file is taken up.
TEST_F(AppStateTest, ASettingsFileWithAMistakeIsToldOnceAndItsSettingsStay) {
    scourlet::testing::TempDir dir;
    const auto file = dir / "scourlet" / "com.morrowgate.scourlet.json";
    {
        auto before = std::make_shared<FileUserDefaults>(file);
        DomainExceptionStore(before).disable("shop.example");
    }
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    auto poster = std::make_shared<scourlet::testing::RecordingNotificationPoster>();
    poster->answerAtOnce(true);
    AppState::Services s = services();
    s.standardDefaults = std::make_shared<FileUserDefaults>(file);
    s.poster = poster;
    s.log = log;
    AppState state(std::move(s));
    mainQueue->runAll();
    ASSERT_TRUE(state.exceptionStore()->isDisabled("shop.example"));
    const auto told = [&] {
        std::vector<std::string> bodies;
        for (const auto& posted : poster->posted()) {
            if (posted.title == SettingsReadStatus::kTitle) {
                bodies.push_back(posted.body);
            }
        }
        return bodies;
    };

    const std::string broken = scourlet::testing::readFile(file) + ",";
    scourlet::testing::writeFile(file, broken);
    ASSERT_TRUE(runQueueUntil(*mainQueue, [&] { return !told().empty(); }));
    std::this_thread::sleep_for(200ms);
    mainQueue->runAll();
    ASSERT_EQ(told().size(), 1u);
    const std::string body = told()[0];
    EXPECT_NE(body.find("\"" + file.string() + "\" cannot be read: line "), std::string::npos)
        << body;
    EXPECT_NE(body.find(file.string() + ".corrupt-"), std::string::npos) << body;
    EXPECT_TRUE(state.exceptionStore()->isDisabled("shop.example"));
    std::rewind(log);
    char line[4096] = {};
    ASSERT_NE(std::fgets(line, sizeof line, log), nullptr);
    EXPECT_EQ(std::string(line), "Scourlet: " + body + "\n");
    EXPECT_EQ(std::fgetc(log), EOF) << "one line";
    std::fclose(log);

    scourlet::testing::writeFile(file, "{}");
    EXPECT_TRUE(runQueueUntil(*mainQueue,
                              [&] { return !state.exceptionStore()->isDisabled("shop.example"); }));
    EXPECT_EQ(told().size(), 1u);
}

// At quit nothing is kept any more: the settings of a folder on a file system
// mounted read-only are lost, and the user is told where, why, and that they
// are lost, once for the two settings files of one folder.
TEST(SettingsSaveStatusTest, SettingsLostAtQuitNameTheFolderAndTheSystemsReason) {
    namespace fs = std::filesystem;
    scourlet::testing::SmallFilesystem disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const fs::path folder = disk / "scourlet";
    fs::create_directories(folder);
    if (!disk.makeReadOnly()) {
        GTEST_SKIP() << disk.whyNot();
    }
    std::map<fs::path, Error> failures;
    for (const char* name :
         {"com.morrowgate.scourlet.json", "group.com.morrowgate.scourlet.json"}) {
        FileUserDefaults store(folder / name);
        store.setBool("enabled", false);
        ASSERT_FALSE(store.synchronize());
        failures.emplace(store.file(), store.lastWriteError().value());
    }
    const std::string lostHere =
        "Scourlet could not save its settings in " + folder.string() + ": Read-only file system. ";
    const std::string lost = "The changes made since the last save are lost.";
    const auto told = SettingsSaveStatus::lostAtQuit(failures);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->title, "Settings Lost");
    EXPECT_EQ(told->body, lostHere + lost);

    // Another folder, or another reason, is named too.
    failures.emplace("/elsewhere/x.json",
                     Error{"could not write \"/elsewhere/x.json\": Disk quota exceeded"});
    const std::string both = SettingsSaveStatus::lostAtQuit(failures)->body;
    EXPECT_NE(
        both.find("Scourlet could not save its settings in /elsewhere: Disk quota exceeded. "),
        std::string::npos)
        << both;
    EXPECT_NE(both.find(lostHere), std::string::npos) << both;
    EXPECT_TRUE(both.ends_with(". " + lost)) << both;
    EXPECT_FALSE(SettingsSaveStatus::lostAtQuit({}).has_value());
}

TEST_F(AppStateTest, ChangesArriveAsOneChangedOnALaterTurn) {
    AppState state(services());
    QCoreApplication::processEvents();  // the start-up turn
    std::vector<std::size_t> seen;
    QObject::connect(&state, &AppState::changed, [&] {
        seen.push_back(state.exceptionStore()->disabledDomains().size());
    });
    state.exceptionStore()->disable("a.example");
    state.exceptionStore()->disable("b.example");
    state.monitor()->setIsEnabled(false);
    EXPECT_TRUE(seen.empty());  // never inside the announcement
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<std::size_t>{2}));  // one, and it sees the new values
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(AppStateTest, StatisticsAloneDoNotAnnounce) {
    AppState state(services());
    QCoreApplication::processEvents();  // the start-up turn: the update check records versions
    QCoreApplication::processEvents();  // and the tray redraws for it
    int changes = 0;
    QObject::connect(&state, &AppState::changed, [&] { ++changes; });
    state.statsTracker()->setCollectionEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
}

TEST_F(AppStateTest, AnActivationThatChangesNothingAnnouncesNothing) {
    AppState state(services());
    QCoreApplication::processEvents();  // the start-up turn: the update check records versions
    QCoreApplication::processEvents();  // and the tray redraws for it
    int changes = 0;
    QObject::connect(&state, &AppState::changed, [&] { ++changes; });
    // The tray menu opens: the update store is written again with what it holds.
    state.applicationBecameActive();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    // A write that changes it still announces.
    state.updateAwareness()->setAutomaticChecks(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
}

TEST_F(AppStateTest, ForegroundHooksRunAfterStartAndOnEveryActivation) {
    AppState state(services());
    int calls = 0;
    state.addForegroundHook([&] { ++calls; });
    EXPECT_EQ(calls, 0);  // not before the event loop turns
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    state.applicationBecameActive();
    state.applicationBecameActive();
    EXPECT_EQ(calls, 3);
}

TEST_F(AppStateTest, StopMonitoringEndsPolling) {
    AppState state(services());
    state.stopMonitoring();
    pasteboard->copy("https://example.com/?utm_source=x");
    timers->advance(1s);
    EXPECT_EQ(pasteboard->text().value_or(""), "https://example.com/?utm_source=x");
}

TEST_F(AppStateTest, LoadsTheVerifiedInstalledRulesAndReloadsCommandGuardOnANewVersion) {
    using scourlet::testing::RuleRelease;
    // A bundle whose trusted key the test holds, and an installed release
    // newer than the one it ships.
    const scourlet::testing::TempDir dir;
    const auto key = scourlet::testing::FixtureKey::generate("rules-test");
    std::filesystem::copy(SCOURLET_BUNDLE_DIR, dir / "bundle",
                          std::filesystem::copy_options::recursive);
    const RuleRelease shipped("2026.03.01.5", config::kMakerHost);
    const RuleRelease installed("2026.03.02.1", config::kMakerHost);
    scourlet::testing::writeFile(dir / "bundle" / "rule-feed-keys.json",
                                 scourlet::testing::keysetText({&key}));
    scourlet::testing::writeFile(dir / "bundle" / "manifest.json", shipped.manifestText());
    const SignedRuleFeed::Store store{dir / "installed", scourlet::testing::keysetText({&key})};
    ASSERT_TRUE(store.install(installed.signedRecord(key), shipped.version).ok());

    const ResourceBundle fixtureBundle(dir / "bundle");
    auto s = services();
    s.bundle = &fixtureBundle;
    s.installedRulesRoot = dir / "installed";
    int commandGuardLoads = 0;
    s.loadCommandGuard = [&] {
        ++commandGuardLoads;
        return std::make_shared<CommandGuard>();
    };
    AppState state(std::move(s));
    EXPECT_EQ(state.rulesUpdater()->installedVersion(), installed.version);
    ASSERT_EQ(state.rulesEngine()->compiledProviders().size(), 2u);
    EXPECT_EQ(state.rulesEngine()->compiledProviders()[0]->name, "Fixture clear_2026_03_02_1");

    QCoreApplication::processEvents();
    const int loadsAtStart = commandGuardLoads;
    const auto version = state.rulesUpdater()->installedCommandGuardVersion();
    state.rulesUpdater()->setInstalledCommandGuardVersion(version);  // the same: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(commandGuardLoads, loadsAtStart);
    state.rulesUpdater()->setInstalledCommandGuardVersion("2026.04.01.1");
    EXPECT_EQ(commandGuardLoads, loadsAtStart);  // on a later turn
    QCoreApplication::processEvents();
    EXPECT_EQ(commandGuardLoads, loadsAtStart + 1);
}

}  // namespace
}  // namespace scourlet::app
