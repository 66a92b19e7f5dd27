// SingleInstanceGuard: one tray application per display (see InstancePlace).
//
// Two running copies on one display would race on its clipboard and count
// every clean twice. The instance holds a lock in the user's runtime folder
// and, right after taking it, answers on a local socket beside it, from a
// thread of its own, so that a start that finds the lock held gets its answer
// while the instance is still starting or busy. No D-Bus session bus is
// needed. What a start waits for and how long is decided by InstanceStart.
//
// The folders are tried in order (InstancePlace::folders()): one where the
// lock or the socket cannot be made is passed over (passedOver() says why),
// and where none can be used the program runs unguarded.
//
// A start asks "show", and the instance answers "ok" (it will show itself)
// or "quitting"; after "ok" the start says "go", and only then does the
// instance show itself. So a start that gave up waiting, or ended, before
// it heard "ok" never has a window shown for it later: what it said (it could
// not reach the instance) stays true.
//
// Quitting: stopAnswering() makes the instance answer "quitting", so that a
// start waits for the lock instead of being told that the instance shows
// itself; the lock is released only when the guard goes away, so the guard is
// made before, and goes after, everything that writes settings.
//
//   SingleInstanceGuard guard(InstancePlace::folders(...), InstancePlace::name(...));
//   if (guard.acquire({}, interrupted) != SingleInstanceGuard::Outcome::instance) return ...;
//   guard.listen([] { return !quitting; }, [] { postShowToMainThread(); }, [] { postQuit(); });
//   ...                                  // at quit:
//   guard.stopAnswering();
//
// acquire() blocks the calling thread while it waits; the functions given to
// listen() run on the guard's thread. The other calls: one thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScourletCore/platform/Result.h"
#include "app/process/InstancePlace.h"
#include "app/process/InstanceStart.h"

namespace scourlet::app {

class SingleInstanceGuard {
public:
    enum class Outcome {
        instance,       // this is the one instance: listen() next
        shown,          // the running instance answered that it shows itself
        unreachable,    // an instance holds the lock and did not answer in time
        stillQuitting,  // the running instance is quitting and did not end in time
        unguarded,      // no folder could be used: runs without the guard
        interrupted,    // `interrupted` said to stop waiting
    };

    // `folders`: where the lock and the socket may live, tried in order; each
    // is created with mode 0700 when missing, and refused when another user
    // owns it or it is not a folder. `name`: the lock's and the socket's.
    SingleInstanceGuard(std::vector<InstancePlace::Folder> folders, std::string name);
    // One folder, made by this user wherever.
    SingleInstanceGuard(std::filesystem::path folder, std::string name);
    // Stops answering, removes the socket and releases the lock.
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // Takes the lock and makes the socket, or asks the instance that holds
    // the lock to show itself and waits for its answer, as InstanceStart
    // decides. `interrupted` is asked at least every 50 ms while it waits.
    Outcome acquire(const InstanceStart::Limits& limits,
                    const std::function<bool()>& interrupted);

    // The folders acquire() could not use, and why.
    const std::vector<InstancePlace::PassedOver>& passedOver() const { return passedOver_; }
    // The folder of the lock acquire() took or found held; nothing when it
    // gave `unguarded`.
    const std::optional<std::filesystem::path>& folder() const { return folder_; }

    // Answers later starts from now on, on a thread of the guard: for each
    // start that asks, `willShow` runs on that thread and says whether the
    // application will show itself (true) or is quitting (false); the start
    // is told which, and `show` runs, on that thread, once a start told that
    // it will has confirmed. Only after acquire() gave `instance`, and once;
    // fails, saying why, when the thread could not be started.
    //
    // The thread also looks whether the lock file and the socket are still
    // where later starts look, whenever something went from the folder or
    // the folder itself went, or the folder it is in (FolderWatch; where
    // nothing can be watched, every `recheck` of InstanceStart::Limits), and
    // takes the lock again and listens again where they were removed. When a
    // later start has become the instance meanwhile (see keepInstance()),
    // `handOver` runs on the thread, once, and the application should quit;
    // starts are told that it is quitting from then on. Idle, the thread does
    // not wake.
    Result<void> listen(std::function<bool()> willShow, std::function<void()> show,
                        std::function<void()> handOver);

    // From now on every start that asks is told that this instance is
    // quitting, and neither `willShow` nor `show` runs any more (once this
    // returns, neither is running either).
    void stopAnswering();

    // For starting the application again in place (exec, InPlaceRestart.h):
    // stops answering later starts without telling them that this instance
    // quits, so that they ask on and the new program answers them, and hands
    // back the lock's descriptor, for the caller to keep open across exec; -1
    // when no lock is held. The lock stays held, and goes with the guard as
    // before should the exec not happen.
    int suspendForExec();
    // In the program started by that exec, instead of acquire(): takes the
    // lock over from `descriptor` (-1: none) where it is the lock file of
    // this guard's name in one of its folders and still held, and makes the
    // socket there afresh; true when this is the instance then (listen()
    // next). Otherwise false, with the descriptor closed and no lock held.
    bool adopt(int descriptor);

private:
    struct HeldLock;
    struct Server;

    // Tries the lock of `name` in `folder` without waiting; `taken` holds it
    // when the answer is lockTaken, `why` says why when it is lockUnusable.
    static InstanceStart::Met takeLock(const InstancePlace::Folder& folder, const std::string& name,
                                       std::unique_ptr<HeldLock>& taken, std::string& why);
    // Makes this the instance, which holds `lock` in `folder`: makes the
    // socket there. False, saying why, when it cannot be made.
    bool becomeInstance(const InstancePlace::Folder& folder, std::unique_ptr<HeldLock> lock,
                        std::string& why);
    // One folder, as acquire() does for each.
    Outcome acquireIn(const InstancePlace::Folder& folder, const InstanceStart::Limits& limits,
                      const std::function<bool()>& interrupted, std::string& unusable);

    std::vector<InstancePlace::Folder> folders_;
    std::string name_;
    InstanceStart::Limits limits_;
    std::vector<InstancePlace::PassedOver> passedOver_;
    std::optional<std::filesystem::path> folder_;
    // While acquire() runs: the instance's server keeps it from then on.
    // Declared first, so that the server (and its socket) goes before a lock
    // held here.
    std::unique_ptr<HeldLock> lock_;
    // The lock and the socket of the instance, and from listen() on the
    // thread that answers there.
    std::unique_ptr<Server> server_;
};

}  // namespace scourlet::app
