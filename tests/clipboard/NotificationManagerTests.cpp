/*
 * Tests the notification manager, which reads two on/off switches from a shared settings store,
 * asks a poster for permission and posts titled notifications for cleaned links and risky
 * commands. Each fixture manager shares one in-memory store, one recording poster and one manual
 * main queue, so the poster's permission answer only takes effect once the test runs the queue.
 * Static body builders are checked apart from posting: removals, link resolution and privacy
 * rewrites for cleans, and the primary finding's summary for command warnings.
 */
#include "ScourletCore/clipboard/NotificationManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "support/ManualMainQueue.h"
#include "support/RecordingNotificationPoster.h"

namespace scourlet {
namespace {

using testing::ManualMainQueue;
using testing::RecordingNotificationPoster;

// Builds a clean result whose removal count and listed names are set apart, so tests can make them
// disagree.
CleanResult removal(std::int64_t count, std::vector<std::string> names) {
    CleanResult result;
    result.originalURL = "https://example.com/?a=1";
    result.cleanedURL = "https://example.com/";
    result.paramsRemoved = count;
    result.removedQueryParameters = std::move(names);
    return result;
}

// A network-resolution operation; only the contacted host varies, and it may be absent.
CleanOperation resolution(std::optional<std::string> host) {
    return CleanOperation{CleanOperationKind::networkResolution,
                          "https://a.co/d/abc",
                          "https://www.amazon.com/dp/B0",
                          {},
                          true,
                          std::move(host),
                          std::nullopt};
}

CommandRiskFinding finding(std::string id, CommandRiskSeverity severity, std::string summary) {
    return CommandRiskFinding{std::move(id), "shell", severity, std::move(summary), "", ""};
}

class NotificationManagerTest : public ::testing::Test {
protected:
    // Passing a null poster models a platform with no notification service; defaults and queue are
    // always the fixture's own.
    std::unique_ptr<NotificationManager> makeManager(bool withPoster = true) {
        return std::make_unique<NotificationManager>(defaults, withPoster ? poster : nullptr,
                                                     queue);
    }

    // A manager whose poster has answered the permission request.
    std::unique_ptr<NotificationManager> authorizedManager() {
        // The poster is told to answer at once, yet the answer still reaches the manager only
        // through the queue, hence the runAll.
        auto manager = makeManager();
        poster->answerAtOnce(true);
        manager->requestPermission();
        queue->runAll();
        return manager;
    }

    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<RecordingNotificationPoster> poster =
        std::make_shared<RecordingNotificationPoster>();
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
};

TEST_F(NotificationManagerTest, SwitchesReadOnWhileAbsentAndAreStoredOnEverySet) {
    // Stored false before construction, so the manager must read it; the other switch stays absent
    // and must read as on.
    defaults->setBool(NotificationManager::kCommandWarningsEnabledKey, false);
    auto manager = makeManager();
    EXPECT_TRUE(manager->isEnabled());
    EXPECT_FALSE(manager->areCommandWarningsEnabled());
    // Reading an absent switch as on must not store that default.
    EXPECT_FALSE(defaults->contains(NotificationManager::kEnabledKey)) << "init wrote back";

    // Observers run before the store is written.
    std::optional<bool> storedWhenPublished;
    // The observer samples the store while the setter publishes; seeing no key proves publishing
    // comes before the write.
    Connection watch = manager->isEnabledPublisher().connect([&](const bool&) {
        storedWhenPublished = defaults->contains(NotificationManager::kEnabledKey);
    });
    manager->setIsEnabled(true);
    EXPECT_EQ(storedWhenPublished, false);
    EXPECT_TRUE(defaults->boolForKey(NotificationManager::kEnabledKey));
    manager->setAreCommandWarningsEnabled(true);
    EXPECT_TRUE(defaults->boolForKey(NotificationManager::kCommandWarningsEnabledKey));
}

// What another hand stores (another process, through the settings file's
// store) is published once; what the manager's own setter stores is published
// by the setter only.
TEST_F(NotificationManagerTest, SwitchesFollowWhatAnotherHandStores) {
    // Both switches share one script through this table: key, getter, setter and publisher.
    auto manager = makeManager();
    const struct {
        const char* key;
        std::function<bool()> value;
        std::function<void(bool)> set;
        Signal<bool>& publisher;
    } switches[] = {
        {NotificationManager::kEnabledKey.data(), [&] { return manager->isEnabled(); },
         [&](bool on) { manager->setIsEnabled(on); }, manager->isEnabledPublisher()},
        {NotificationManager::kCommandWarningsEnabledKey.data(),
         [&] { return manager->areCommandWarningsEnabled(); },
         [&](bool on) { manager->setAreCommandWarningsEnabled(on); },
         manager->areCommandWarningsEnabledPublisher()},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.key);
        int published = 0;
        // Counts publications for this switch alone; the connection ends with each loop pass.
        Connection counting = s.publisher.connect([&](const bool&) { ++published; });
        // A direct store write, as another process would make, publishes exactly once.
        defaults->setBool(s.key, false);
        EXPECT_FALSE(s.value());
        EXPECT_EQ(published, 1);
        // Removing the key flips the value back to on, which is a change and so publishes again.
        defaults->removeObject(s.key);
        EXPECT_TRUE(s.value()) << "on while absent";
        EXPECT_EQ(published, 2);
        // The value is on here, so setting false is a change: the setter publishes once more and
        // writes the key.
        s.set(false);
        EXPECT_EQ(published, 3);
        EXPECT_FALSE(defaults->boolForKey(s.key));
    }
}

TEST_F(NotificationManagerTest, PostsOnlyWithPosterPermissionAndSwitch) {
    struct Case {
        const char* name;
        bool withPoster;
        std::optional<bool> answer;  // nothing: the service never answered
        bool cleanSwitch;
        bool warningSwitch;
        std::vector<std::string> expectedTitles;
    };
    // Only the "granted" case meets all three conditions; each other case removes one and loses
    // the matching posts.
    const Case cases[] = {
        {"granted", true, true, true, true, {"URL Cleaned", "Risky command copied"}},
        {"no poster", false, std::nullopt, true, true, {}},
        {"not answered yet", true, std::nullopt, true, true, {}},
        {"denied", true, false, true, true, {}},
        {"cleans off", true, true, false, true, {"Risky command copied"}},
        {"warnings off", true, true, true, false, {"URL Cleaned"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh poster per case drops earlier posts and answers; the store and queue carry over,
        // which is why every case sets both switches.
        poster = std::make_shared<RecordingNotificationPoster>();
        auto manager = makeManager(c.withPoster);
        manager->setIsEnabled(c.cleanSwitch);
        manager->setAreCommandWarningsEnabled(c.warningSwitch);
        manager->requestPermission();
        // With no answer given, the request stays pending and permission is never granted.
        if (c.answer) {
            poster->answerPending(*c.answer);
        }
        queue->runAll();

        manager->sendCleanNotification(removal(1, {"gclid"}));
        // An empty risk result still yields the warning title, so a post depends only on the
        // gates.
        manager->sendCommandWarningNotification(CommandRiskResult{});
        std::vector<std::string> titles;
        for (const auto& n : poster->posted()) {
            titles.push_back(n.title);
        }
        EXPECT_EQ(titles, c.expectedTitles);
    }
}

TEST_F(NotificationManagerTest, PermissionAnswerFromAnotherThreadAppliesOnTheMainQueue) {
    auto manager = makeManager();
    manager->requestPermission();
    EXPECT_EQ(poster->permissionRequests(), 1u);
    // The answer comes from another thread; the manager must not change state until the main queue
    // runs the queued task.
    std::thread service([this] { poster->answerPending(true); });
    service.join();
    EXPECT_FALSE(manager->authorized()) << "written off the main queue";
    EXPECT_FALSE(manager->canPostNotifications());
    queue->runAll();
    EXPECT_TRUE(manager->authorized());
    EXPECT_TRUE(manager->canPostNotifications());

    // A later refusal takes permission away again.
    manager->requestPermission();
    poster->answerPending(false);
    queue->runAll();
    EXPECT_FALSE(manager->canPostNotifications());
}

TEST_F(NotificationManagerTest, AnswerArrivingAfterTheManagerIsGoneIsDropped) {
    auto manager = makeManager();
    manager->requestPermission();
    // The manager is destroyed while its permission request is still pending.
    manager.reset();
    poster->answerPending(true);
    // The answer still queues one task; running it must not reach the destroyed manager.
    EXPECT_EQ(queue->runAll(), 1);  // runs, and touches nothing
}

TEST_F(NotificationManagerTest, EachNotificationHasAFreshUUIDAndTheBody) {
    auto manager = authorizedManager();
    manager->sendCleanNotification(removal(3, {"utm_source", "utm_medium", "fbclid"}));
    // A zero-count clean is posted too, so two notifications are expected.
    manager->sendCleanNotification(removal(0, {}));
    const auto posted = poster->posted();
    ASSERT_EQ(posted.size(), 2u);
    // At most two names are shown; with three names the third becomes "+1 more".
    EXPECT_EQ(posted[0].body, "Removed 3 trackers: utm_source, utm_medium, +1 more");
    // Identifiers must be version-4 UUIDs in uppercase hexadecimal.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(posted[0].identifier, uuid)) << posted[0].identifier;
    EXPECT_NE(posted[0].identifier, posted[1].identifier);
}

TEST_F(NotificationManagerTest, CleanNotificationBody) {
    struct Case {
        const char* name;
        CleanResult result;
        std::string body;
    };
    // The count comes from paramsRemoved, not from how many names are listed: 5 with one name
    // reads "5 trackers: a". A count of 1 uses the singular.
    std::vector<Case> cases = {
        {"no names", removal(0, {}), "Removed 0 trackers"},
        {"one", removal(1, {"gclid"}), "Removed 1 tracker: gclid"},
        {"two names", removal(2, {"a", "b"}), "Removed 2 trackers: a, b"},
        {"more names than two", removal(4, {"a", "b", "c", "d"}),
         "Removed 4 trackers: a, b, +2 more"},
        {"count and names disagree", removal(5, {"a"}), "Removed 5 trackers: a"},
    };
    CleanResult amazon = removal(0, {});
    // The host is matched without regard to case, so "A.CO" counts as the Amazon short host.
    amazon.operations = {resolution("A.CO")};
    cases.push_back({"amazon host in capitals", amazon, "Resolved direct Amazon product link"});
    CleanResult threads = removal(2, {"igsh"});
    // The default-constructed operation before it does not supply the body; the first resolution
    // (Threads) wins over the later one and over the two removals.
    threads.operations = {CleanOperation{}, resolution("www.threads.net"), resolution("a.co")};
    cases.push_back({"first resolution counts", threads, "Resolved direct Threads link"});
    CleanResult instagram = removal(0, {});
    instagram.operations = {resolution(std::nullopt)};
    cases.push_back({"no contacted host", instagram, "Resolved direct Instagram link"});
    CleanResult rewritten = removal(0, {});
    // A privacy rewrite with no removals is described by its source and target hosts.
    rewritten.privacyRedirect =
        PrivacyRedirectInfo{PrivacyRedirectService::xTwitter, "x.com", "nitter.example"};
    cases.push_back(
        {"rewrite only", rewritten, "Rewritten for privacy: x.com \u2192 nitter.example"});
    CleanResult both = rewritten;
    both.paramsRemoved = 2;
    both.removedQueryParameters = {"s", "t"};
    // When the rewrite also removed trackers, the removal body wins.
    cases.push_back({"rewrite with removals", both, "Removed 2 trackers: s, t"});

    for (const Case& c : cases) {
        EXPECT_EQ(NotificationManager::notificationBody(c.result), c.body) << c.name;
    }
}

TEST_F(NotificationManagerTest, CommandWarningUsesThePrimaryFinding) {
    auto manager = authorizedManager();
    // Only the clean notifications follow this switch; warnings depend on the other one.
    manager->setIsEnabled(false);  // does not gate warnings
    CommandRiskResult risk;
    risk.severity = CommandRiskSeverity::danger;
    // Stored out of finding order: the danger finding is still the primary one.
    risk.findings = {
        finding("b-warn", CommandRiskSeverity::warning, "Changes permissions"),
        finding("z-danger", CommandRiskSeverity::danger, "Pipes a download into a shell")};
    manager->sendCommandWarningNotification(risk);
    // Marked neutralized, with no findings: the title changes and a generic sentence leads the
    // fixed note.
    manager->sendCommandWarningNotification(CommandRiskResult{}, true);

    const auto posted = poster->posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].title, "Risky command copied");
    EXPECT_EQ(posted[0].body, "Pipes a download into a shell");
    EXPECT_EQ(posted[1].title, "Risky command neutralized");
    EXPECT_EQ(posted[1].body,
              "Scourlet found a risky terminal command pattern. Clipboard replaced with "
              "commented text.");
}

TEST_F(NotificationManagerTest, NeutralizedNoteFollowsTheSummaryAsASentenceOfItsOwn) {
    struct Case {
        const char* name;
        std::string summary;
        std::string body;
    };
    // The note is joined as its own sentence: a full stop is added only when the summary lacks end
    // punctuation, a trailing blank is dropped first, and an empty summary leaves just the note.
    const std::vector<Case> cases = {
        {"phrase", "Downloads a script and runs it in a shell",
         "Downloads a script and runs it in a shell. Clipboard replaced with commented text."},
        {"full stop", "Runs a download.",
         "Runs a download. Clipboard replaced with commented text."},
        {"exclamation", "Erases the disk!",
         "Erases the disk! Clipboard replaced with commented text."},
        {"trailing blank", "Pipes to a shell ",
         "Pipes to a shell. Clipboard replaced with commented text."},
        {"empty", "", "Clipboard replaced with commented text."},
    };
    for (const Case& c : cases) {
        CommandRiskResult risk;
        risk.severity = CommandRiskSeverity::danger;
        risk.findings = {finding("pipe", CommandRiskSeverity::danger, c.summary)};
        EXPECT_EQ(NotificationManager::commandWarningBody(risk, true), c.body) << c.name;
        // Without neutralizing, the body is the summary as it stands, trailing blank included.
        EXPECT_EQ(NotificationManager::commandWarningBody(risk, false), c.summary) << c.name;
    }
}

}  // namespace
}  // namespace scourlet
