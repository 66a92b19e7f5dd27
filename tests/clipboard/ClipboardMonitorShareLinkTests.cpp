/*
 * These tests cover how the clipboard monitor handles share links. A copied share link is cleaned
 * locally and left pending. Resolution starts on request, or right after the clean when automatic
 * resolution is on. The resolver runs as a job on the executor, and its answer is applied later
 * from the main queue, only while the clipboard still holds what was cleaned. Tests drive each
 * step with copyAndPoll, resolvePendingShareLink and settle, then inspect the fake pasteboard,
 * executor, stats, recorder and poster. A parameterised suite makes each kind of monitor write
 * lose to another program's copy and checks that nothing of the write is kept.
 */
#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "ScourletCore/clipboard/ClipboardMonitor.h"
#include "ScourletCore/platform/ThreadExecutor.h"
#include "clipboard/ClipboardMonitorFixture.h"

namespace scourlet {
namespace {

using testing::kAmazonProduct;
using testing::kAmazonShort;
using testing::kInstagramPost;
using testing::kInstagramShare;
using testing::kRiskyCommand;
using testing::kThreadsPost;
using testing::kThreadsShare;

// Every test in this group resolves against canned answers, so the monitor never reaches a real
// service. The third argument of each answer is the host the answer reports as contacted, which
// later shows up in the result's networkResolution operation.
class ShareLinkTest : public testing::ClipboardMonitorTest {
protected:
    // The constructor runs before each test body, so every answer is registered before the first
    // poll.
    ShareLinkTest() {
        // The service answers with tracking of its own, which the local clean removes.
        resolver.answer(kInstagramShare, std::string(kInstagramPost) + "?utm_source=ig_web",
                        "www.instagram.com");
        resolver.answer(kThreadsShare, kThreadsPost, "www.threads.net");
        resolver.answer(kAmazonShort, kAmazonProduct, "a.co");
    }

    // Wraps a link in words, so tests can check that only the link changes. For example,
    // sentence(kThreadsShare) gives "Look at this " + kThreadsShare + " today".
    std::string sentence(std::string_view link) const {
        return "Look at this " + std::string(link) + " today";
    }
};

// --- One share link --------------------------------------------------------------

TEST_F(ShareLinkTest, CopiedShareLinkWaitsForResolutionWithoutBeingCounted) {
    // The share link carries no tracking, so nothing is written. The result is still stored, with
    // original and cleaned equal, and it is marked pending but not counted or notified. With
    // automatic resolution off, no job is submitted.
    copyAndPoll(sentence(kInstagramShare));
    EXPECT_TRUE(pasteboard->writes().empty());
    EXPECT_TRUE(monitor().hasPendingShareLinkResolution());
    ASSERT_TRUE(monitor().lastCleanedResult());
    EXPECT_EQ(monitor().lastCleanedResult()->originalURL, kInstagramShare);
    EXPECT_EQ(monitor().lastCleanedResult()->cleanedURL, kInstagramShare);
    EXPECT_TRUE(defaults->contains(ClipboardMonitor::lastCleanedResultKey));
    EXPECT_EQ(monitor().cleanedCountToday(), 0);
    EXPECT_EQ(cleanNotifications(), 0u);
    EXPECT_EQ(executor->submittedCount(), 0u) << "nothing is sent unless asked";
}

TEST_F(ShareLinkTest, TrackedShareLinkIsCleanedLocallyAndStillWaits) {
    // Stripping the tracking parameter writes the bare share link, yet today's count stays 0. A
    // share link's clean is counted only once it has been resolved.
    copyAndPoll(std::string(kInstagramShare) + "?utm_source=x");
    EXPECT_EQ(pasteboard->text(), kInstagramShare);
    EXPECT_TRUE(monitor().hasPendingShareLinkResolution());
    EXPECT_EQ(monitor().lastCleanedResult()->cleanedURL, kInstagramShare);
    EXPECT_EQ(monitor().cleanedCountToday(), 0);
    // The monitor's own output, copied again, is not presented anew.
    pasteboard->copy(std::string(kInstagramShare));
    monitor().poll();
    EXPECT_EQ(monitor().lastCleanedResult()->originalURL,
              std::string(kInstagramShare) + "?utm_source=x");
}

TEST_F(ShareLinkTest, ResolvedLinkReplacesTheShareLinkInItsSentenceAndIsCounted) {
    copyAndPoll(sentence(kInstagramShare));
    // The request submits one executor job. Until settle runs that job and the answer it queues,
    // the monitor reports resolving and the pasteboard is untouched.
    monitor().resolvePendingShareLink();
    EXPECT_TRUE(monitor().isResolvingShareLink());
    EXPECT_EQ(executor->pendingCount(), 1u);
    EXPECT_TRUE(pasteboard->writes().empty()) << "the answer is applied on the main queue";

    settle();
    EXPECT_EQ(resolver.calls, std::vector<std::string>{std::string(kInstagramShare)});
    // The canned answer carried utm_source, yet the sentence now holds the bare post link. The
    // resolved link is cleaned locally before it replaces the share link inside the surrounding
    // text.
    EXPECT_EQ(pasteboard->text(), sentence(kInstagramPost));
    EXPECT_FALSE(monitor().isResolvingShareLink());
    EXPECT_EQ(monitor().shareLinkResolutionError(), std::nullopt);
    EXPECT_FALSE(monitor().hasPendingShareLinkResolution());
    // The resolution is what counts the clean, once for today and once in the lifetime stats.
    EXPECT_EQ(monitor().cleanedCountToday(), 1);
    EXPECT_EQ(stats->totalCleaned(), 1);

    const CleanResult& result = *monitor().lastCleanedResult();
    EXPECT_EQ(result.originalURL, kInstagramShare);
    EXPECT_EQ(result.cleanedURL, kInstagramPost);
    ASSERT_FALSE(result.operations.empty());
    // The first operation records the network step and the host named by the canned answer.
    EXPECT_EQ(result.operations.front().kind, CleanOperationKind::networkResolution);
    EXPECT_EQ(result.operations.front().contactedHost, "www.instagram.com");
    ASSERT_TRUE(recorder->current());
    EXPECT_EQ(recorder->current()->surface, "macOSNetworkResolution");
    EXPECT_EQ(poster->posted().back().body, "Resolved direct Instagram link");

    monitor().poll();  // the write was the monitor's own
    EXPECT_EQ(pasteboard->writes().size(), 1u);
}

// Each failure kind, plus a resolver that throws, must leave the pasteboard, last result and
// pending flag as they were, and set only the matching message. A case with no error means the
// resolver throws.
TEST_F(ShareLinkTest, EachFailureIsReportedAndChangesNothing) {
    struct Case {
        std::optional<ShareLinkResolutionError> error;  // nothing: the resolver throws
        std::string_view message;
    };
    for (const Case& c : {
             Case{ShareLinkResolutionError::unsupported, "This is not a supported share link."},
             Case{ShareLinkResolutionError::unsafeRedirect,
                  "The link tried to leave the expected service, so Scourlet stopped."},
             Case{ShareLinkResolutionError::noCanonicalDestination,
                  "The service did not return a canonical post link."},
             Case{ShareLinkResolutionError::requestFailed,
                  "The share link could not be resolved. The current locally processed link was "
                  "kept."},
             Case{std::nullopt,
                  "The share link could not be resolved. The current locally processed link "
                  "remains available."},
         }) {
        // The throw switch is set on every pass, so the throwing case affects only its own pass.
        resolver.throws = !c.error;
        if (c.error) {
            resolver.fail(kThreadsShare, *c.error);
        }
        copyAndPoll(sentence(kThreadsShare));
        // The optional result is compared by value, so any change to any field by the failed
        // request fails the check.
        const auto before = monitor().lastCleanedResult();
        monitor().resolvePendingShareLink();
        settle();
        EXPECT_EQ(monitor().shareLinkResolutionError(), c.message);
        EXPECT_FALSE(monitor().isResolvingShareLink());
        EXPECT_EQ(pasteboard->text(), sentence(kThreadsShare));
        EXPECT_EQ(monitor().lastCleanedResult(), before);
        EXPECT_TRUE(monitor().hasPendingShareLinkResolution());
    }
    // Across all five passes nothing was written and nothing was counted.
    EXPECT_TRUE(pasteboard->writes().empty());
    EXPECT_EQ(monitor().cleanedCountToday(), 0);
}

// The user copies new text while the resolver's job is still queued. When the answer arrives, the
// monitor finds the clipboard changed, keeps the new text and drops the answer.
TEST_F(ShareLinkTest, NewerClipboardContentsWinOverASlowAnswer) {
    copyAndPoll(sentence(kAmazonShort));
    const auto pendingResult = monitor().lastCleanedResult();
    monitor().resolvePendingShareLink();
    ASSERT_EQ(executor->pendingCount(), 1u);

    // The copy is made without a poll, so the change is caught when the answer is applied, not by
    // a tick.
    pasteboard->copy("something the user copied meanwhile");
    settle();
    EXPECT_EQ(pasteboard->text(), "something the user copied meanwhile");
    EXPECT_EQ(monitor().shareLinkResolutionError(),
              "The clipboard changed. Its newer contents were kept.");
    EXPECT_FALSE(monitor().isResolvingShareLink());
    // The pending result is kept, and neither today's count nor the stats moved.
    EXPECT_EQ(monitor().lastCleanedResult(), pendingResult);
    EXPECT_EQ(monitor().cleanedCountToday(), 0);
    EXPECT_EQ(stats->totalCleaned(), 0);
}

// Three requests return early without submitting a job: one with no last result, one with a link
// that cannot be resolved, and one whose clipboard no longer holds the link.
TEST_F(ShareLinkTest, RequestsThatFindNothingToDo) {
    // No last result.
    monitor().resolvePendingShareLink();
    EXPECT_EQ(executor->submittedCount(), 0u);

    // A short link that is pending by its host but has no resolvable shape.
    copyAndPoll("https://a.co/xyz");
    EXPECT_TRUE(monitor().hasPendingShareLinkResolution());
    monitor().resolvePendingShareLink();
    EXPECT_EQ(executor->submittedCount(), 0u);
    EXPECT_EQ(monitor().shareLinkResolutionError(), std::nullopt);

    // The clipboard no longer holds the link.
    copyAndPoll(std::string(kAmazonShort));
    // The copy is again made without a poll, so the request itself compares the clipboard with
    // what was cleaned. Caught this early, the message asks the user to copy the link again.
    pasteboard->copy("other text");
    monitor().resolvePendingShareLink();
    EXPECT_EQ(executor->submittedCount(), 0u);
    EXPECT_EQ(monitor().shareLinkResolutionError(),
              "The clipboard changed. Copy the share link again to resolve it.");
}

// A second request while one is in flight is ignored: the executor still holds only one submitted
// job.
TEST_F(ShareLinkTest, ASecondRequestWhileResolvingIsIgnored) {
    copyAndPoll(std::string(kAmazonShort));
    monitor().resolvePendingShareLink();
    monitor().resolvePendingShareLink();
    EXPECT_EQ(executor->submittedCount(), 1u);
    settle();
    EXPECT_EQ(pasteboard->text(), kAmazonProduct);
    EXPECT_EQ(poster->posted().back().body, "Resolved direct Amazon product link");
}

// With the switch on, the poll that cleans also submits the job, so one job is already waiting
// when copyAndPoll returns.
TEST_F(ShareLinkTest, AutomaticResolutionStartsRightAfterTheClean) {
    monitor().setAutomaticShareLinkResolutionEnabled(true);
    copyAndPoll(sentence(kThreadsShare));
    EXPECT_EQ(executor->pendingCount(), 1u);
    settle();
    EXPECT_EQ(pasteboard->text(), sentence(kThreadsPost));
}

// The monitor is destroyed while its job is queued. Settle still runs the job and its main-queue
// answer, but the short link stays on the pasteboard, so the answer reaches no monitor.
TEST_F(ShareLinkTest, AnswerArrivingAfterTheMonitorIsGoneIsDropped) {
    copyAndPoll(std::string(kAmazonShort));
    monitor().resolvePendingShareLink();
    monitor_.reset();
    settle();
    EXPECT_EQ(pasteboard->text(), kAmazonShort);
}

TEST_F(ShareLinkTest, ResolverRunsOnAnotherThreadAndItsAnswerOnTheMainQueue) {
    // This value is written on the worker thread and read on the test thread, hence the atomic.
    std::atomic<std::thread::id> resolverThread;
    auto env = environment();
    env.executor = std::make_shared<ThreadExecutor>();
    // The resolver records the thread it runs on and answers with the product link for any input.
    env.resolveShareLink = [&](std::string link) {
        resolverThread = std::this_thread::get_id();
        return Result<ResolvedShareLink, ShareLinkResolutionError>(
            ResolvedShareLink{link, std::string(kAmazonProduct), "a.co", 0});
    };
    // A second monitor shares the fixture's parts but uses the threaded environment, so the
    // fixture's own monitor plays no part here.
    auto threaded = std::make_unique<ClipboardMonitor>(cleaner, stats, notifications, makeGuard(),
                                                       defaults, pasteboard, env);
    pasteboard->copy(std::string(kAmazonShort));
    threaded->poll();
    threaded->resolvePendingShareLink();

    // Waits up to ten seconds, checking every millisecond, for the worker to post its answer on
    // the main queue. If the answer never comes, the loop ends and the checks below fail instead
    // of hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mainQueue->pendingCount() == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The resolver ran off the test thread, and its answer has not been applied yet, so the
    // monitor still reports resolving.
    EXPECT_NE(resolverThread.load(), std::this_thread::get_id());
    EXPECT_TRUE(threaded->isResolvingShareLink());
    // Running the main queue on the test thread applies the answer and ends the resolution.
    mainQueue->runAll();
    EXPECT_EQ(pasteboard->text(), kAmazonProduct);
    EXPECT_FALSE(threaded->isResolvingShareLink());
}

// --- Share links inside a text of several links -----------------------------------

TEST_F(ShareLinkTest, BlockCountsItsTrackedLinkAndPresentsItsShareLink) {
    const std::string copied =
        "Read https://news.example/a?utm_source=x then " + std::string(kInstagramShare);
    copyAndPoll(copied);
    // In a block, the tracked link is cleaned and counted at once. The share link becomes the last
    // result and stays pending.
    EXPECT_EQ(pasteboard->text(),
              "Read https://news.example/a then " + std::string(kInstagramShare));
    EXPECT_EQ(monitor().cleanedCountToday(), 1);
    EXPECT_EQ(monitor().lastCleanedResult()->cleanedURL, kInstagramShare);
    EXPECT_TRUE(monitor().hasPendingShareLinkResolution());

    monitor().resolvePendingShareLink();
    settle();
    EXPECT_EQ(pasteboard->text(),
              "Read https://news.example/a then " + std::string(kInstagramPost));
    // Resolving the block's share link counts a second clean.
    EXPECT_EQ(monitor().cleanedCountToday(), 2);
    EXPECT_EQ(monitor().lastCleanedResult()->cleanedURL, kInstagramPost);
    EXPECT_FALSE(monitor().hasPendingShareLinkResolution());
    EXPECT_EQ(monitor().shareLinkResolutionError(), std::nullopt);

    // Restoring still gives back the text as it was first copied.
    EXPECT_TRUE(monitor().restoreLastOriginal());
    EXPECT_EQ(pasteboard->text(), copied);
}

TEST_F(ShareLinkTest, BlockLinksAreResolvedOneAtATimeAndAFailureLeavesItsLinkAlone) {
    // The first share link's resolution fails and the second one succeeds.
    resolver.fail(kInstagramShare, ShareLinkResolutionError::requestFailed);
    const std::string copied =
        "A " + std::string(kInstagramShare) + " B " + std::string(kThreadsShare) + " C";
    copyAndPoll(copied);
    EXPECT_TRUE(pasteboard->writes().empty()) << "nothing to clean locally";

    monitor().resolvePendingShareLink();
    // Links of a block go out one at a time. The executor holds one job, and the next link is
    // queued only after the main queue applies the previous answer.
    EXPECT_EQ(executor->pendingCount(), 1u);
    executor->runAll();
    EXPECT_EQ(executor->pendingCount(), 0u) << "the next link waits for the main queue";
    mainQueue->runAll();
    EXPECT_EQ(executor->pendingCount(), 1u);
    settle();

    EXPECT_EQ(resolver.calls,
              (std::vector<std::string>{std::string(kInstagramShare), std::string(kThreadsShare)}));
    EXPECT_EQ(pasteboard->text(),
              "A " + std::string(kInstagramShare) + " B " + std::string(kThreadsPost) + " C");
    // A partial failure reports one message and counts only the resolved link. The last result
    // stays on the failed share link, which is still pending.
    EXPECT_EQ(monitor().shareLinkResolutionError(),
              "Some shared links could not be resolved and were left unchanged.");
    EXPECT_EQ(monitor().cleanedCountToday(), 1);
    EXPECT_EQ(monitor().lastCleanedResult()->cleanedURL, kInstagramShare);
    EXPECT_TRUE(monitor().hasPendingShareLinkResolution());
    EXPECT_FALSE(monitor().isResolvingShareLink());
}

// The clipboard is checked before the first request and again between a block's links.
TEST_F(ShareLinkTest, BlockResolutionStopsWhenTheClipboardChanges) {
    const std::string copied = std::string(kInstagramShare) + " and " + std::string(kThreadsShare);
    copyAndPoll(copied);

    // Before the request.
    pasteboard->copy("changed before asking");
    monitor().resolvePendingShareLink();
    EXPECT_EQ(executor->submittedCount(), 0u);
    EXPECT_EQ(monitor().shareLinkResolutionError(),
              "The clipboard changed. Its newer contents were kept.");

    // While the first answer is on its way.
    copyAndPoll(copied + " ");
    monitor().resolvePendingShareLink();
    // Running only the executor produces the first answer. The copy then lands before settle
    // applies it, so the second link is never sent.
    executor->runAll();
    pasteboard->copy("changed meanwhile");
    settle();
    EXPECT_EQ(resolver.calls.size(), 1u) << "the second link is not sent";
    EXPECT_EQ(pasteboard->text(), "changed meanwhile");
    EXPECT_EQ(monitor().shareLinkResolutionError(),
              "The clipboard changed. Its newer contents were kept.");
    EXPECT_EQ(monitor().cleanedCountToday(), 0);
    EXPECT_FALSE(monitor().isResolvingShareLink());
}

// Copying the monitor's own block output again is not cleaned or counted a second time. With
// automatic resolution on, its share link is still submitted for resolution.
TEST_F(ShareLinkTest, BlockWrittenByTheMonitorIsNotCleanedAgainButMayBeResolved) {
    copyAndPoll("https://news.example/?utm_source=a " + std::string(kAmazonShort));
    const std::string written = *pasteboard->text();
    ASSERT_EQ(monitor().cleanedCountToday(), 1);

    monitor().setAutomaticShareLinkResolutionEnabled(true);
    pasteboard->copy(written);  // copied again
    monitor().poll();
    EXPECT_EQ(pasteboard->writes().size(), 1u);
    EXPECT_EQ(monitor().cleanedCountToday(), 1);
    EXPECT_EQ(executor->pendingCount(), 1u);
    settle();
    EXPECT_EQ(pasteboard->text(), "https://news.example/ " + std::string(kAmazonProduct));
}

// Whether anything is pending follows the last cleaned block, not the last stored result.
TEST_F(ShareLinkTest, BlockStateDecidesWhatIsPending) {
    copyAndPoll(std::string(kAmazonShort));  // pending single link
    ASSERT_TRUE(monitor().hasPendingShareLinkResolution());
    copyAndPoll("https://a.example/ https://b.example/");
    // The last result is still the share link, but the last clean was of a
    // block without one.
    EXPECT_EQ(monitor().lastCleanedResult()->cleanedURL, kAmazonShort);
    EXPECT_FALSE(monitor().hasPendingShareLinkResolution());
    monitor().resolvePendingShareLink();
    EXPECT_EQ(executor->submittedCount(), 0u);
}

// --- A write that another program's copy overtook ---------------------------------

// Each way the monitor writes to the clipboard, with another program copying
// at the moment of the write: that copy stays, and nothing of the write is
// counted, told or kept; the next tick handles the newer copy as usual.
class OvertakenWriteTest;
// One row of the overtaken-write table: a name for output, an optional setup step, the step whose
// write is overtaken, and the resolution error that step must leave.
struct OvertakenWrite {
    const char* name;
    // What happens first, written and counted as usual (may be empty).
    std::function<void(OvertakenWriteTest&)> before;
    // The step whose write is overtaken.
    std::function<void(OvertakenWriteTest&)> write;
    // The resolution error the step leaves.
    std::optional<std::string_view> error;
};

// Lets the test framework print a row by its name in failure output, rather than dumping the bytes
// of the functions inside it.
void PrintTo(const OvertakenWrite& write, std::ostream* out) {
    *out << write.name;
}

// Inherits the canned resolver answers. The using-declarations make the protected helpers public,
// so the free lambdas in the table can call them.
class OvertakenWriteTest : public ShareLinkTest,
                           public ::testing::WithParamInterface<OvertakenWrite> {
public:
    using ShareLinkTest::copyAndPoll;
    using ShareLinkTest::monitor;
    using ShareLinkTest::sentence;

    // Asks for resolution and settles until both the job and its answer have run.
    void resolve() {
        monitor().resolvePendingShareLink();
        settle();
    }
};

// Only the two rows that resolve leave the clipboard-changed message. In the last row,
// restoreLastOriginal must return false because its write lost.
const OvertakenWrite kOvertakenWrites[] = {
    {"TrackedLink",
     {},
     [](OvertakenWriteTest& t) { t.copyAndPoll("https://news.example/a?ref_src=x"); },
     std::nullopt},
    {"TrackedShareLinkLeftToResolve",
     {},
     [](OvertakenWriteTest& t) { t.copyAndPoll(std::string(kInstagramShare) + "?utm_source=x"); },
     std::nullopt},
    {"TextOfTwoLinks",
     {},
     [](OvertakenWriteTest& t) {
         t.copyAndPoll(
             "see https://news.example/a?ref_src=1 and https://news.example/b?share_id=2");
     },
     std::nullopt},
    {"NeutralizedCommand",
     [](OvertakenWriteTest& t) { t.monitor().setShouldNeutralizeRiskyCommands(true); },
     [](OvertakenWriteTest& t) { t.copyAndPoll(std::string(kRiskyCommand)); }, std::nullopt},
    {"ResolvedShareLink", [](OvertakenWriteTest& t) { t.copyAndPoll(t.sentence(kInstagramShare)); },
     [](OvertakenWriteTest& t) { t.resolve(); }, ClipboardMonitor::clipboardChangedMessage},
    {"ResolvedShareLinksOfAText",
     [](OvertakenWriteTest& t) {
         t.copyAndPoll("a https://news.example/a?ref_src=1 b " + std::string(kInstagramShare));
     },
     [](OvertakenWriteTest& t) { t.resolve(); }, ClipboardMonitor::clipboardChangedMessage},
    {"CopyOriginalURL",
     {},
     [](OvertakenWriteTest& t) { EXPECT_FALSE(t.monitor().restoreLastOriginal()); },
     std::nullopt},
};

TEST_P(OvertakenWriteTest, TheNewerCopyStaysAndNothingOfTheWriteIsKept) {
    const OvertakenWrite& step = GetParam();
    // An earlier clean provides a last result and a record, which every row must leave untouched.
    copyAndPoll("https://news.example/earlier?ref_src=0");  // a clean to keep
    if (step.before) {
        step.before(*this);
    }
    // Snapshot of everything an overtaken write could change, so each row checks that none of it
    // moved.
    const auto lastResult = monitor().lastCleanedResult();
    const auto lastRecord = recorder->current();
    const bool pending = monitor().hasPendingShareLinkResolution();
    const std::int64_t count = monitor().cleanedCountToday();
    const std::int64_t total = stats->totalCleaned();
    const std::int64_t neutralized = stats->neutralizedCommands();
    const std::size_t posted = poster->posted().size();

    const std::string newer = "https://news.example/newer?ref_src=1";
    // The next write loses to this text, as if another program copied it at the moment of writing.
    pasteboard->overtakeNextWriteWith(newer);
    step.write(*this);
    EXPECT_EQ(pasteboard->text(), newer);
    EXPECT_EQ(monitor().lastCleanedResult(), lastResult);
    EXPECT_EQ(recorder->current(), lastRecord);
    EXPECT_EQ(monitor().hasPendingShareLinkResolution(), pending);
    EXPECT_EQ(monitor().cleanedCountToday(), count);
    EXPECT_EQ(stats->totalCleaned(), total);
    EXPECT_EQ(stats->neutralizedCommands(), neutralized);
    EXPECT_EQ(poster->posted().size(), posted);
    EXPECT_EQ(monitor().shareLinkResolutionError(), step.error);
    EXPECT_FALSE(monitor().isResolvingShareLink());

    // The next tick handles the newer copy as a normal one: ref_src is stripped and exactly one
    // clean is added.
    monitor().poll();
    EXPECT_EQ(pasteboard->text(), "https://news.example/newer");
    EXPECT_EQ(monitor().cleanedCountToday(), count + 1);
}

// Each instance is named after its row, so a failure points to the write that lost.
INSTANTIATE_TEST_SUITE_P(EachWrite, OvertakenWriteTest, ::testing::ValuesIn(kOvertakenWrites),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace scourlet
