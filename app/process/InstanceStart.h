// InstanceStart: what a start of the tray application does about the one
// instance of its display, decided from what it met and when.
//
// The instance holds a lock in the runtime folder and answers on a socket
// beside it from the moment it holds the lock. A start tries the lock:
//   - taken: it is the instance, unless something still answers on the
//     socket (an instance whose lock file was deleted), which it then asks
//     to show itself instead;
//   - held: it asks the holder to show itself, and reports that only when
//     the holder answers that it will. A holder that does not answer yet (a
//     start still on its way, a process held by the system) is asked again
//     until `patience` has passed since the lock was first found held. A
//     holder that answers that it is quitting is waited for until it has
//     released the lock, at most `patience` from that answer; the start then
//     takes the lock and becomes the instance.
//
//   InstanceStart start(limits);
//   for (auto step = start.first(); !InstanceStart::isEnd(step.action);) {
//       const InstanceStart::Met met = perform(step);   // try the lock, ask, pause
//       step = start.next(met, clock.now());
//   }
//
// Plain values, no I/O: the caller performs each step.
#pragma once

#include <chrono>
#include <optional>

#include "ScourletCore/platform/FolderWatch.h"

namespace scourlet::app {

class InstanceStart {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Limits {
        // How long a held lock is waited on for an answer; once its holder
        // said it is quitting, how long it is waited on to be released.
        std::chrono::milliseconds patience{10000};
        // Between two tries of the lock, when nobody answered.
        std::chrono::milliseconds retryPause{100};
        // How long a start that took the lock waits for an answer on a socket
        // that accepted it.
        std::chrono::milliseconds probeWait{1000};
        // How soon the running instance looks again at its lock file and
        // socket when no change in its folder will tell it (see nextLook()).
        std::chrono::milliseconds recheck{2000};
    };

    // What the last step met.
    enum class Met {
        lockTaken,     // this start holds the lock now
        lockHeld,      // another process holds it
        lockUnusable,  // no lock can be taken in this folder
        shown,         // the instance answered that it shows itself
        quitting,      // the instance answered that it is quitting
        noAnswer,      // nothing listens, or it hung up without an answer
        silent,        // it accepted the connection but did not answer in time
        paused,        // the pause is over
    };

    enum class Action {
        // Steps.
        tryLock,  // try the lock without waiting
        ask,      // ask the instance on its socket to show itself; wait at most `wait`
        pause,    // wait `wait`
        // Ends.
        runAsInstance,        // this start holds the lock: run, and answer later starts
        runUnguarded,         // no lock to take in this folder: another folder, or none
        reportShown,          // another instance will show itself: end with status 0
        reportUnreachable,    // an instance holds the lock and never answered
        reportStillQuitting,  // an instance said it is quitting and never ended
    };

    struct Step {
        Action action;
        std::chrono::milliseconds wait{0};
    };

    explicit InstanceStart(Limits limits) : limits_(limits) {}

    static bool isEnd(Action action) { return action >= Action::runAsInstance; }

    Step first() const { return {Action::tryLock}; }
    Step next(Met met, TimePoint now);

private:
    Step giveUpOrAsk(TimePoint now) const;

    Limits limits_;
    bool holdingLock_ = false;
    bool heldSeen_ = false;
    bool quittingHeard_ = false;
    TimePoint deadline_;
};

// What the running instance does when it finds that its lock file or its
// socket is no longer where later starts look for them (a cleaner of old
// files, a user, a runtime folder replaced): it takes the lock again where
// it can and listens there again. When another process holds the lock at the
// path now and the socket there is not this instance's, a later start has
// become the instance in the meantime, and this one hands over (quits), so
// that one copy runs. While the socket there is still this instance's, the
// holder is a start that found it and will be answered.
enum class LockFound {
    ours,           // the lock file at the path is the one this instance holds
    takenAgain,     // it was not, and this instance has now locked the one there
    heldByAnother,  // it was not, and another process holds the one there
    unusable,       // it was not, and no lock can be taken there now
};
enum class KeepAction { nothing, listenAgain, waitForHolder, handOver };
KeepAction keepInstance(LockFound lock, bool socketOurs);

// When the running instance looks again, after a look that did what
// keepInstance() decided and arming the watch of its folder (FolderWatch)
// once more: at once when the watch is on another folder now, or the folder
// went (the look may have missed what changed before the watch was armed);
// after `recheck` when nothing watches the folder, or when the look left
// things unsettled (`settled` false: a lock held by a start that will let go
// of it, a lock or socket that could not be made), as no change in the
// folder will tell when that is over; otherwise only when the watch reports
// a change (nothing: no time limit), so that an idle instance whose files are
// in place does not wake.
std::optional<std::chrono::milliseconds> nextLook(bool settled, FolderWatch::Armed armed,
                                                  std::chrono::milliseconds recheck);

}  // namespace scourlet::app
