/*
 * Turns what is known at the end into the plan ApplicationEnding carries out. A start in place
 * overtaken by a signal becomes a signal quit. An answered run keeps only its status, and every
 * other cause writes the settings, tells of losses and may set one line to say.
 */
#include "app/process/EndingPlan.h"

#include "ScourletCore/platform/PrintableText.h"

namespace scourlet::app {

EndingPlan EndingPlan::of(const Facts& facts) {
    Cause cause = facts.cause;
    // With startAgain and signalArrived the plan has cause signal, releasesInstance true,
    // executesAgain false, an empty line and status 0.
    if (cause == Cause::startAgain && facts.signalArrived) {
        cause = Cause::signal;
    }
    EndingPlan plan;
    plan.cause = cause;
    // Returned with every flag false and no line: there is nothing to write or release.
    if (cause == Cause::answered) {
        plan.status = facts.answeredStatus;
        return plan;
    }
    plan.writesSettings = true;
    plan.notifiesLoss = true;
    plan.releasesInstance = cause != Cause::startAgain;
    plan.executesAgain = cause == Cause::startAgain;
    switch (cause) {
        case Cause::displayGone:
            // An empty display leaves out the quoted name. With ":0", the line reads: its display
            // ":0" went away.
            plan.says =
                "Scourlet quits: its display" +
                (facts.display.empty() ? std::string() : " \"" + printable(facts.display) + "\"") +
                " went away (the session ended).";
            break;
        case Cause::replaced:
            plan.says =
                "Scourlet quits: its lock in the runtime folder was removed, and another "
                "Scourlet started since runs in its place.";
            break;
        case Cause::startAgain:
            plan.says =
                "Scourlet starts again, so that the system tray that is there shows its icon (the "
                "kind of tray is chosen once per run).";
            // This status counts only when the exec fails.
            plan.status = 1;
            break;
        case Cause::answered:
        case Cause::quitChosen:
        case Cause::signal:
            break;
    }
    return plan;
}

}  // namespace scourlet::app
