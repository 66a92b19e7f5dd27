// SignalReaction: what a termination signal (SIGTERM, SIGINT, SIGHUP) does at
// each stage of the tray application's life. TerminationSignals acts on it
// in its signal handler.
//
//   starting  until the event loop runs: the process ends at once, status 0.
//             Nothing is unsaved yet (the settings a start writes it writes
//             again at the next), and a start may wait on things the event
//             loop would not see (a display, a lock).
//   running   the first signal asks the event loop to quit; the quit writes
//             the settings.
//   quitting  the settings are being written at quit.
//   ending    they were written, or what could not be was told.
// A second signal always ends the process at once, and so does any signal
// once the quit's deadline has passed. Ended at once before its settings
// were written, the process says so and ends with status 1; otherwise with
// status 0.
//
//   const SignalReaction reaction = SignalReaction::of(stage, ++count, now >= deadline);
//   if (reaction.act == SignalReaction::Act::end) _exit(reaction.status);
//
// Plain values: safe in a signal handler.
#pragma once

namespace scourlet::app {

struct SignalReaction {
    enum class Stage { starting, running, quitting, ending };
    enum class Act {
        quit,  // ask the event loop to quit
        wait,  // nothing: the quit under way ends the process soon
        end,   // end the process at once, with `status`
    };

    Act act = Act::wait;
    int status = 0;
    // Ended before the settings were written at quit: it says so.
    bool settingsUnwritten = false;

    bool operator==(const SignalReaction&) const = default;

    // What the `count`-th signal of the process (1 for the first) does in
    // `stage`, once the quit's deadline has passed or not (`overdue`).
    static SignalReaction of(Stage stage, int count, bool overdue);
};

}  // namespace scourlet::app
