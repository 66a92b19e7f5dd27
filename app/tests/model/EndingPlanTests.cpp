#include "app/process/EndingPlan.h"

#include <string>

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

using Cause = EndingPlan::Cause;

// Every way the application ends is a quit that writes the settings and
// tells a loss, then releases the instance with status 0; only a start in
// place keeps its lock (status 1 when the exec fails), and only until a
// signal overtakes it.
TEST(EndingPlanTest, EveryCauseEndsAsAQuitButAStartInPlaceKeepsItsLock) {
    const std::string startsAgain =
        "Scourlet starts again, so that the system tray that is there shows its icon (the kind of "
        "tray is chosen once per run).";
    const std::string replaced =
        "Scourlet quits: its lock in the runtime folder was removed, and another Scourlet "
        "started since runs in its place.";
    const struct {
        const char* name;
        Cause cause;
        bool signalArrived;
        std::string display;
        int answeredStatus;
        // What the plan holds.
        Cause holds;
        bool writes;
        bool releases;
        bool executes;
        std::string says;
        int status;
    } cases[] = {
        {"an answer before the application ran", Cause::answered, false, ":5", 2, Cause::answered,
         false, false, false, "", 2},
        {"Quit from the menu", Cause::quitChosen, false, ":5", 0, Cause::quitChosen, true, true,
         false, "", 0},
        {"a signal", Cause::signal, true, ":5", 0, Cause::signal, true, true, false, "", 0},
        {"the display went away", Cause::displayGone, false, ":5", 0, Cause::displayGone, true,
         true, false, "Scourlet quits: its display \":5\" went away (the session ended).", 0},
        {"the display went away, its name outside text", Cause::displayGone, false, ":5\x1b[31m", 0,
         Cause::displayGone, true, true, false,
         "Scourlet quits: its display \":5\\e[31m\" went away (the session ended).", 0},
        {"the display went away, its name unknown", Cause::displayGone, false, "", 0,
         Cause::displayGone, true, true, false,
         "Scourlet quits: its display went away (the session ended).", 0},
        {"another Scourlet took its place", Cause::replaced, false, ":5", 0, Cause::replaced, true,
         true, false, replaced, 0},
        {"a start in place", Cause::startAgain, false, ":5", 0, Cause::startAgain, true, false,
         true, startsAgain, 1},
        {"a start in place that a signal overtook", Cause::startAgain, true, ":5", 0, Cause::signal,
         true, true, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndingPlan::Facts facts;
        facts.cause = c.cause;
        facts.signalArrived = c.signalArrived;
        facts.display = c.display;
        facts.answeredStatus = c.answeredStatus;
        const EndingPlan plan = EndingPlan::of(facts);
        EXPECT_EQ(plan.cause, c.holds);
        EXPECT_EQ(plan.writesSettings, c.writes);
        // A loss is told by notification wherever settings are written.
        EXPECT_EQ(plan.notifiesLoss, c.writes);
        EXPECT_EQ(plan.releasesInstance, c.releases);
        EXPECT_EQ(plan.executesAgain, c.executes);
        EXPECT_EQ(plan.says, c.says);
        EXPECT_EQ(plan.status, c.status);
    }
}

}  // namespace
}  // namespace scourlet::app
