/*
 * Counts a signal as a new request only when it is the first, or when the last request began at
 * least kSameRequest earlier. The stage, whether there were two or more requests, and whether the
 * deadline has passed then pick the reaction.
 */
#include "app/process/SignalReaction.h"

namespace scourlet::app {

SignalReaction SignalReaction::of(Stage stage, Requests& requests, Time now, Time deadline) {
    // lastAt moves only on a new request: signals at 0, 50 and 150 ms count as two requests,
    // because 150 − 0 ≥ 100.
    if (requests.count == 0 || now - requests.lastAt >= kSameRequest) {
        ++requests.count;
        requests.lastAt = now;
    }
    const bool again = requests.count > 1;
    const bool overdue = now >= deadline;
    switch (stage) {
        case Stage::starting:
            return {Act::end, 0, false};
        case Stage::running:
            return again ? SignalReaction{Act::end, 1, true} : SignalReaction{Act::quit};
        case Stage::quitting:
            return again || overdue ? SignalReaction{Act::end, 1, true} : SignalReaction{};
        case Stage::ending:
            return again || overdue ? SignalReaction{Act::end, 0, false} : SignalReaction{};
        case Stage::startingAgain:
            return {Act::end, 0, false};
    }
    return {Act::end, 1, true};
}

}  // namespace scourlet::app
