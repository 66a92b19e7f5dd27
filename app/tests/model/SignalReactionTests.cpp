#include "app/shell/SignalReaction.h"

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

using Stage = SignalReaction::Stage;
using Act = SignalReaction::Act;

TEST(SignalReactionTest, EachStageEndsTheProgramAsSoonAsItCan) {
    const SignalReaction quit{Act::quit, 0, false};
    const SignalReaction wait{Act::wait, 0, false};
    const SignalReaction endAtOnce{Act::end, 0, false};
    const SignalReaction endUnwritten{Act::end, 1, true};
    const struct {
        const char* name;
        Stage stage;
        int count;
        bool overdue;
        SignalReaction expected;
    } cases[] = {
        {"at start: waits may not see a signal", Stage::starting, 1, false, endAtOnce},
        {"running: the quit writes the settings", Stage::running, 1, false, quit},
        {"running, a second signal: the loop did not quit", Stage::running, 2, false, endUnwritten},
        {"quitting after Quit from the menu", Stage::quitting, 1, false, wait},
        {"quitting after a signal: the second", Stage::quitting, 2, false, endUnwritten},
        {"quitting past the deadline", Stage::quitting, 1, true, endUnwritten},
        {"settings written, ending", Stage::ending, 1, false, wait},
        {"settings written, a second signal", Stage::ending, 2, false, endAtOnce},
        {"settings written, past the deadline", Stage::ending, 1, true, endAtOnce},
        {"a third signal", Stage::ending, 3, false, endAtOnce},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SignalReaction::of(c.stage, c.count, c.overdue), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
