/*
 * Turns what each step met into the next step, for a caller that loops from first() until an end
 * action. Three flags and a deadline persist across calls. The first held lock sets the deadline;
 * the first quitting answer sets it again from that answer, so a quitting holder gets a full
 * patience of its own. keepInstance() and nextLook() hold no state; they map what the running
 * instance found to what it does.
 */
#include "app/process/InstanceStart.h"

namespace scourlet::app {

InstanceStart::Step InstanceStart::next(Met met, TimePoint now) {
    switch (met) {
        case Met::lockTaken:
            holdingLock_ = true;
            // Taking the lock does not end the start: a socket that still answers belongs to an
            // instance whose lock file went, so it is asked first, for at most probeWait.
            return {Action::ask, limits_.probeWait};
        case Met::lockUnusable:
            return {Action::runUnguarded};
        case Met::lockHeld:
            // Only the first held lock starts the patience; later ones keep that deadline. With
            // patience 10000 ms and a first find at t, asking goes on until t+10 s.
            if (!heldSeen_) {
                heldSeen_ = true;
                deadline_ = now + limits_.patience;
            }
            return giveUpOrAsk(now);
        case Met::shown:
            return {Action::reportShown};
        case Met::quitting:
            if (holdingLock_) {
                return {Action::runAsInstance};  // it is going, and the lock is ours
            }
            if (!quittingHeard_) {
                quittingHeard_ = true;
                deadline_ = now + limits_.patience;
            }
            // Pauses, then tries the lock again, until it is taken or a held lock past the
            // deadline ends in reportStillQuitting.
            return {Action::pause, limits_.retryPause};
        case Met::noAnswer:
            // With the lock ours, nothing answering on the socket means no other instance: this
            // start is it.
            if (holdingLock_) {
                return {Action::runAsInstance};
            }
            return {Action::pause, limits_.retryPause};
        case Met::silent:
            if (holdingLock_) {
                return {Action::runAsInstance};
            }
            // The wait ran to the deadline: the lock may have been released meanwhile.
            return {Action::tryLock};
        case Met::paused:
            return {Action::tryLock};
    }
    // Reached only for a value outside the enum.
    return {Action::tryLock};
}

InstanceStart::Step InstanceStart::giveUpOrAsk(TimePoint now) const {
    if (now >= deadline_) {
        return {quittingHeard_ ? Action::reportStillQuitting : Action::reportUnreachable};
    }
    // Rounded up so the ask does not end before the deadline: 0.3 ms left waits 1 ms.
    return {Action::ask, std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now)};
}

KeepAction keepInstance(LockFound lock, bool socketOurs) {
    switch (lock) {
        case LockFound::ours:
        case LockFound::takenAgain:
            // The lock is this instance's again; only a socket that is no longer its own needs
            // listening again.
            return socketOurs ? KeepAction::nothing : KeepAction::listenAgain;
        case LockFound::heldByAnother:
            return socketOurs ? KeepAction::waitForHolder : KeepAction::handOver;
        case LockFound::unusable:
            break;  // runs on as it is: no lock could keep another start out
    }
    return KeepAction::nothing;
}

std::optional<std::chrono::milliseconds> nextLook(bool settled, FolderWatch::Armed armed,
                                                  std::chrono::milliseconds recheck) {
    switch (armed) {
        case FolderWatch::Armed::another:
        case FolderWatch::Armed::lost:
            return std::chrono::milliseconds{0};
        case FolderWatch::Armed::none:
            return recheck;
        case FolderWatch::Armed::same:
            break;
    }
    // The same folder is watched: a settled look waits for a change, an unsettled one looks again
    // after recheck (2000 ms by default).
    return settled ? std::nullopt : std::optional(recheck);
}

}  // namespace scourlet::app
