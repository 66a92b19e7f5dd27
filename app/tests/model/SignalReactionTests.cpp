#include "app/process/SignalReaction.h"

#include <vector>

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

using Stage = SignalReaction::Stage;
using Act = SignalReaction::Act;
using std::chrono::milliseconds;

// Each case is a run of signals, each in a stage and at a time (ms), with
// what it must do; the quit's deadline is at 5000 ms where one is set.
TEST(SignalReactionTest, EachStageEndsTheProgramAsSoonAsItCan) {
    const SignalReaction quit{Act::quit, 0, false};
    const SignalReaction wait{Act::wait, 0, false};
    const SignalReaction endAtOnce{Act::end, 0, false};
    const SignalReaction endUnwritten{Act::end, 1, true};
    struct Signal {
        Stage stage;
        int atMs;
        SignalReaction expected;
    };
    const struct {
        const char* name;
        bool deadline;
        std::vector<Signal> signals;
    } cases[] = {
        {"at start: waits there may not see a signal", false, {{Stage::starting, 0, endAtOnce}}},
        {"running: the quit writes the settings", false, {{Stage::running, 0, quit}}},
        {"running, then again: the loop did not quit",
         false,
         {{Stage::running, 0, quit}, {Stage::running, 1000, endUnwritten}}},
        {"quitting, then again",
         true,
         {{Stage::running, 0, quit}, {Stage::quitting, 500, endUnwritten}}},
        {"quitting after Quit from the menu", true, {{Stage::quitting, 1000, wait}}},
        {"quitting past the deadline", true, {{Stage::quitting, 5000, endUnwritten}}},
        {"settings written, ending", true, {{Stage::ending, 1000, wait}}},
        {"settings written, then again",
         true,
         {{Stage::ending, 1000, wait}, {Stage::ending, 2000, endAtOnce}}},
        {"settings written, past the deadline", true, {{Stage::ending, 6000, endAtOnce}}},
        // About to execute the program again: the new program must not run.
        {"starting again", true, {{Stage::startingAgain, 1000, endAtOnce}}},
        {"starting again after a request the quit took as the same one",
         true,
         {{Stage::running, 0, quit}, {Stage::startingAgain, 50, endAtOnce}}},
        // One stop sent twice at once (timeout(1): to the program, then to
        // its group) is one request; a third one later is a second.
        {"the same request twice",
         true,
         {{Stage::running, 0, quit},
          {Stage::quitting, 1, wait},
          {Stage::quitting, 99, wait},
          {Stage::quitting, 100, endUnwritten}}},
        {"the same request while running",
         false,
         {{Stage::running, 0, quit}, {Stage::running, 50, quit}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignalReaction::Requests requests;
        const auto deadline = c.deadline ? milliseconds(5000) : SignalReaction::Time::max();
        for (const Signal& signal : c.signals) {
            EXPECT_EQ(
                SignalReaction::of(signal.stage, requests, milliseconds(signal.atMs), deadline),
                signal.expected)
                << "at " << signal.atMs << " ms";
        }
    }
}

}  // namespace
}  // namespace scourlet::app
