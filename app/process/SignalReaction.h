// SignalReaction: what a termination signal (SIGTERM, SIGINT, SIGHUP) does at
// each stage of the tray application's life. TerminationSignals acts on it
// in its signal handler.
//
//   starting  until the event loop runs: the process ends at once, status 0.
//             Nothing is unsaved yet (the settings a start writes it writes
//             again at the next), and a start may wait on things the event
//             loop would not see (a display, a lock).
//   running   the first request asks the event loop to quit; the quit writes
//             the settings.
//   quitting  the settings are being written at quit.
//   ending    they were written, or what could not be was told.
//   startingAgain
//             written, and the program is about to be executed again in
//             place: a request ends the process at once, status 0, instead
//             of the new program running although it was asked to end.
// A second request always ends the process at once, and so does any signal
// once the quit's deadline has passed. Ended at once before its settings
// were written, the process says so and ends with status 1; otherwise with
// status 0.
//
// Signals that come within kSameRequest of the request before them are that
// request, not a second one: one stop is often sent twice at once (timeout(1)
// signals the program and then its process group; a key repeats).
//
//   SignalReaction::Requests requests;   // kept between signals
//   const auto reaction = SignalReaction::of(stage, requests, now, deadline);
//   if (reaction.act == SignalReaction::Act::end) _exit(reaction.status);
//
// Plain values: safe in a signal handler.
#pragma once

#include <chrono>

namespace scourlet::app {

struct SignalReaction {
    enum class Stage { starting, running, quitting, ending, startingAgain };
    enum class Act {
        quit,  // ask the event loop to quit
        wait,  // nothing: the quit under way ends the process soon
        end,   // end the process at once, with `status`
    };
    using Time = std::chrono::nanoseconds;  // on a steady clock

    // The requests to quit that signals made so far.
    struct Requests {
        int count = 0;
        Time lastAt{};  // when the last one began
    };
    static constexpr std::chrono::milliseconds kSameRequest{100};

    Act act = Act::wait;
    int status = 0;
    // Ended before the settings were written at quit: it says so.
    bool settingsUnwritten = false;

    bool operator==(const SignalReaction&) const = default;

    // What a signal that comes at `now` does in `stage`, the quit's deadline
    // being `deadline` (Time::max(): none); `requests` takes it in.
    static SignalReaction of(Stage stage, Requests& requests, Time now, Time deadline);
};

}  // namespace scourlet::app
