// EndingPlan: what follows from the way the tray application ends, whatever
// ended it: what is written, what is said, whether its lock and socket go,
// whether the program is executed again, and the exit status. ApplicationEnding
// carries it out, in one place for every cause.
//
// Every cause that ends a running application is a quit: the settings are
// written within the quit's deadline, and what could not be written is said
// in one line on standard error and, where a notification service answers,
// by a notification; the status is 0. The lock and the socket go, but for a
// start in place, which keeps the lock across the exec for the new program
// (and ends with status 1 only when the exec fails). A start in place that a
// termination signal overtook is a quit for that signal.
//
//   const EndingPlan plan = EndingPlan::of({.cause = EndingPlan::Cause::displayGone,
//                                           .display = ":0"});
//   if (!plan.says.empty()) std::fprintf(stderr, "%s\n", plan.says.c_str());
//
// Plain values, no I/O.
#pragma once

#include <string>

namespace scourlet::app {

struct EndingPlan {
    enum class Cause {
        answered,     // it never ran: an option was answered, no display opened, or
                      // another instance was reached; the status is the answer's
        quitChosen,   // Quit from the menu
        signal,       // SIGTERM, SIGINT or SIGHUP
        displayGone,  // the display went away under it (a logout ends the X server)
        replaced,     // another Scourlet took its place (its lock was removed meanwhile)
        startAgain,   // it starts again in place, for a tray of the other kind
    };

    // What is known when the application ends.
    struct Facts {
        Cause cause = Cause::quitChosen;
        // A termination signal asked to quit (it overtakes a start in place).
        bool signalArrived = false;
        // The display the application ran on, as the user names it (outside
        // text: printable() is applied here).
        std::string display;
        // For `answered`: the status of the answer.
        int answeredStatus = 0;
    };

    // The cause that holds: a start in place overtaken by a signal is a quit.
    Cause cause = Cause::quitChosen;
    // The settings stores are written, within the quit's deadline.
    bool writesSettings = false;
    // A loss is said by a notification as well as on standard error, where
    // a notification service answers.
    bool notifiesLoss = false;
    // The single-instance lock and socket go.
    bool releasesInstance = false;
    // The program is executed again in place, the lock carried over.
    bool executesAgain = false;
    // The line the program says on standard error as it ends (empty: none).
    std::string says;
    // The exit status (for executesAgain: when the exec fails).
    int status = 0;

    bool operator==(const EndingPlan&) const = default;

    static EndingPlan of(const Facts& facts);
};

}  // namespace scourlet::app
