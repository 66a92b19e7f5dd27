/*
 * Checks the steps a start goes through to find or become the running instance, and the two checks
 * a running instance makes to keep its place. An InstanceStart begins with first(), which always
 * asks for the lock, and each next(met, time) turns what was met at that time into the following
 * action and how long to wait for it. isEnd() tells which actions finish a start. keepInstance()
 * and nextLook() decide, from the lock found, the socket and the watch on the folder, whether a
 * running instance must act and when it looks again.
 */
#include "app/process/InstanceStart.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

using Met = InstanceStart::Met;
using Action = InstanceStart::Action;

// Each case is what a start meets, when (ms after it began), and what it must
// do next (with how long to wait, or -1 where the wait does not matter).
TEST(InstanceStartTest, EachStartEndsAsWhatItMetDecides) {
    struct Event {
        Met met;
        int atMs;
        Action then;
        int waitMs = -1;
    };
    // Waits in the cases: 1000 ms for an answer when the lock was free, 10000 ms when another
    // holds it, 100 ms for a pause. An ask after a pause waits only the time left, as in 10000 -
    // 101 = 9899. A holder first heard quitting at 9000 moves the limit to 9000 + 10000 = 19000,
    // so at 9100 the wait is 9900; hearing it again at 18000 does not move it, leaving 19000 -
    // 18100 = 900. Finding the lock still held at or past the limit ends the start.
    const struct {
        const char* name;
        std::vector<Event> events;
    } cases[] = {
        {"a free lock, nothing on the socket",
         {{Met::lockTaken, 0, Action::ask, 1000}, {Met::noAnswer, 1, Action::runAsInstance}}},
        {"a free lock beside a socket that accepts and never answers",
         {{Met::lockTaken, 0, Action::ask, 1000}, {Met::silent, 1000, Action::runAsInstance}}},
        {"a free lock beside an instance that is quitting",
         {{Met::lockTaken, 0, Action::ask}, {Met::quitting, 2, Action::runAsInstance}}},
        {"an instance whose lock file was deleted answers",
         {{Met::lockTaken, 0, Action::ask}, {Met::shown, 3, Action::reportShown}}},
        {"no usable runtime folder", {{Met::lockUnusable, 0, Action::runUnguarded}}},
        {"the running instance answers",
         {{Met::lockHeld, 0, Action::ask, 10000}, {Met::shown, 20, Action::reportShown}}},
        {"an instance held until just before the limit, then answering",
         {{Met::lockHeld, 0, Action::ask, 10000}, {Met::shown, 9999, Action::reportShown}}},
        {"an instance not listening yet: asked again on the time left",
         {{Met::lockHeld, 0, Action::ask, 10000},
          {Met::noAnswer, 1, Action::pause, 100},
          {Met::paused, 101, Action::tryLock},
          {Met::lockHeld, 101, Action::ask, 9899},
          {Met::shown, 150, Action::reportShown}}},
        {"an instance that never answers",
         {{Met::lockHeld, 0, Action::ask, 10000},
          {Met::silent, 10000, Action::tryLock},
          {Met::lockHeld, 10000, Action::reportUnreachable}}},
        {"an instance that keeps hanging up",
         {{Met::lockHeld, 0, Action::ask, 10000},
          {Met::noAnswer, 9950, Action::pause, 100},
          {Met::paused, 10050, Action::tryLock},
          {Met::lockHeld, 10050, Action::reportUnreachable}}},
        {"an instance released during the last wait",
         {{Met::lockHeld, 0, Action::ask, 10000},
          {Met::silent, 10000, Action::tryLock},
          {Met::lockTaken, 10000, Action::ask, 1000},
          {Met::noAnswer, 10001, Action::runAsInstance}}},
        {"a quitting instance that ends: the start takes its place",
         {{Met::lockHeld, 0, Action::ask, 10000},
          {Met::quitting, 5, Action::pause, 100},
          {Met::paused, 105, Action::tryLock},
          {Met::lockHeld, 105, Action::ask, 9900},
          {Met::noAnswer, 106, Action::pause, 100},
          {Met::paused, 206, Action::tryLock},
          {Met::lockTaken, 206, Action::ask},
          {Met::noAnswer, 207, Action::runAsInstance}}},
        {"quitting heard late: waited on for the whole limit from then",
         {{Met::lockHeld, 0, Action::ask, 10000},
          {Met::quitting, 9000, Action::pause, 100},
          {Met::paused, 9100, Action::tryLock},
          {Met::lockHeld, 9100, Action::ask, 9900},
          {Met::noAnswer, 18990, Action::pause},
          {Met::paused, 19000, Action::tryLock},
          {Met::lockHeld, 19000, Action::reportStillQuitting}}},
        {"quitting heard again: the limit is not moved twice",
         {{Met::lockHeld, 0, Action::ask, 10000},
          {Met::quitting, 9000, Action::pause},
          {Met::paused, 9100, Action::tryLock},
          {Met::lockHeld, 9100, Action::ask},
          {Met::quitting, 18000, Action::pause},
          {Met::paused, 18100, Action::tryLock},
          {Met::lockHeld, 18100, Action::ask, 900},
          {Met::silent, 19000, Action::tryLock},
          {Met::lockHeld, 19000, Action::reportStillQuitting}}},
    };
    // A default time point; only the milliseconds after it matter to the steps.
    const InstanceStart::TimePoint begin{};
    for (const auto& c : cases) {
        InstanceStart start({});
        EXPECT_EQ(start.first().action, Action::tryLock) << c.name;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const Event& event = c.events[i];
            const InstanceStart::Step step =
                start.next(event.met, begin + std::chrono::milliseconds(event.atMs));
            EXPECT_EQ(step.action, event.then) << c.name << ", event " << i;
            if (event.waitMs >= 0) {
                EXPECT_EQ(step.wait.count(), event.waitMs) << c.name << ", event " << i;
            }
            // Only the last event of each case may end the start: asking, pausing and trying the
            // lock never do, while running as the instance, running unguarded and each report do.
            EXPECT_EQ(InstanceStart::isEnd(step.action), i + 1 == c.events.size())
                << c.name << ", event " << i;
        }
    }
}

// With the lock its own or taken again, the instance only listens again if the socket is no longer
// its own; with the lock unusable it does nothing either way.
TEST(InstanceStartTest, ARunningInstanceKeepsItsPlaceOrHandsOver) {
    const struct {
        LockFound lock;
        bool socketOurs;
        KeepAction expected;
    } cases[] = {
        {LockFound::ours, true, KeepAction::nothing},
        {LockFound::ours, false, KeepAction::listenAgain},
        {LockFound::takenAgain, true, KeepAction::nothing},
        {LockFound::takenAgain, false, KeepAction::listenAgain},
        // A start that found this instance, asking it.
        {LockFound::heldByAnother, true, KeepAction::waitForHolder},
        // A start that found nobody and listens there now.
        {LockFound::heldByAnother, false, KeepAction::handOver},
        {LockFound::unusable, true, KeepAction::nothing},
        {LockFound::unusable, false, KeepAction::nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keepInstance(c.lock, c.socketOurs), c.expected)
            << static_cast<int>(c.lock) << " " << c.socketOurs;
    }
}

// -1: only when the folder's watch reports a change.
TEST(InstanceStartTest, ARunningInstanceLooksAgainOnlyWhenNothingElseWillTellIt) {
    using Armed = FolderWatch::Armed;
    const struct {
        const char* name;
        bool settled;
        Armed armed;
        int lookInMs;
    } cases[] = {
        {"all in place, the same folder watched", true, Armed::same, -1},
        {"a start holds the lock and will let go", false, Armed::same, 2000},
        {"a folder put in place since the watch was armed", true, Armed::another, 0},
        {"the same, while a start holds the lock", false, Armed::another, 0},
        {"the folder went since the watch was armed", true, Armed::lost, 0},
        {"no folder to watch, or no watching here", true, Armed::none, 2000},
        {"the same, while a start holds the lock", false, Armed::none, 2000},
    };
    for (const auto& c : cases) {
        // The look interval is 2000 ms. A missing value, shown as -1, means waiting for the watch
        // alone; that happens only when all is settled and the same folder is still watched. A
        // folder that changed or went since the watch was armed gets a look at once; with no
        // watch, or while a start still holds the lock, the instance looks again after the
        // interval.
        const auto look = nextLook(c.settled, c.armed, std::chrono::milliseconds{2000});
        EXPECT_EQ(look ? look->count() : -1, c.lookInMs) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
