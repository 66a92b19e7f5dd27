// SingleInstanceGuard: one tray application per user session.
//
// Two running copies would race on the clipboard and count every clean twice.
// The instance holds a lock in the user's runtime folder ($XDG_RUNTIME_DIR,
// else a private folder under the temporary folder) and, right after taking
// it, answers on a local socket beside it, from a thread of its own, so that
// a start that finds the lock held gets its answer while the instance is still
// starting or busy. No D-Bus session bus is needed. What a start waits for and
// how long is decided by InstanceStart.
//
// Quitting: stopAnswering() makes the instance answer "quitting", so that a
// start waits for the lock instead of being told that the instance shows
// itself; the lock is released only when the guard goes away, so the guard is
// made before, and goes after, everything that writes settings.
//
//   SingleInstanceGuard guard(SingleInstanceGuard::defaultFolder());
//   if (guard.acquire({}, interrupted) != SingleInstanceGuard::Outcome::instance) return ...;
//   guard.listen([] { postShowToMainThread(); return true; }, [] { postQuit(); });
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
#include <thread>

#include "app/shell/InstanceStart.h"

namespace scourlet::app {

class SingleInstanceGuard {
public:
    enum class Outcome {
        instance,       // this is the one instance: listen() next
        shown,          // the running instance answered that it shows itself
        unreachable,    // an instance holds the lock and did not answer in time
        stillQuitting,  // the running instance is quitting and did not end in time
        unguarded,      // no usable runtime folder: runs without the guard
        interrupted,    // `interrupted` said to stop waiting
    };

    // `folder`: where the lock and the socket live; created with mode 0700
    // when missing, and refused when another user owns it or it is not a
    // folder.
    explicit SingleInstanceGuard(std::filesystem::path folder);
    // Stops answering, removes the socket and releases the lock.
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // Takes the lock, or asks the instance that holds it to show itself and
    // waits for its answer, as InstanceStart decides. `interrupted` is asked
    // at least every 50 ms while it waits.
    Outcome acquire(const InstanceStart::Limits& limits,
                    const std::function<bool()>& interrupted);

    // Answers later starts from now on, on a thread of the guard: for each
    // start that asks, `showRequested` runs on that thread and says whether
    // the application will show itself (true) or is quitting (false); the
    // start is told which. False when the socket could not be made (later
    // starts then report that they could not reach this instance). Only after
    // acquire() gave `instance`, and once.
    //
    // The thread also looks whether the lock file and the socket are still
    // where later starts look, whenever something went from the folder or
    // the folder itself went (FolderWatch; where nothing can be watched,
    // every `recheck` of InstanceStart::Limits), and takes the lock again and
    // listens again where they were removed. When a later start has become
    // the instance meanwhile (see keepInstance()), `handOver` runs on the
    // thread, once, and the application should quit; starts are told that it
    // is quitting from then on. Idle, the thread does not wake.
    bool listen(std::function<bool()> showRequested, std::function<void()> handOver);

    // From now on every start that asks is told that this instance is
    // quitting, and `showRequested` no longer runs (once this returns, it is
    // not running either).
    void stopAnswering();

    // For starting the application again in place (exec, InPlaceRestart.h):
    // stops answering later starts without telling them that this instance
    // quits, so that they ask on and the new program answers them, and hands
    // back the lock's descriptor, for the caller to keep open across exec; -1
    // when no lock is held. The lock stays held, and goes with the guard as
    // before should the exec not happen.
    int suspendForExec();
    // In the program started by that exec, instead of acquire(): takes the
    // lock over from `descriptor` (-1: none) where it is the lock file in
    // this guard's folder and still held; true when this is the instance then
    // (listen() next). Otherwise false, with the descriptor closed.
    bool adopt(int descriptor);

    // The user's runtime folder for the application: "$XDG_RUNTIME_DIR/scourlet",
    // or "<temp>/scourlet-<uid>" when XDG_RUNTIME_DIR is unset or not absolute.
    static std::filesystem::path defaultFolder();

private:
    struct HeldLock;
    struct Server;

    // Tries the lock in `folder` without waiting; `taken` holds it when the
    // answer is lockTaken.
    static InstanceStart::Met takeLock(const std::filesystem::path& folder,
                                       std::unique_ptr<HeldLock>& taken);

    std::filesystem::path folder_;
    InstanceStart::Limits limits_;
    // Until listen(): then the server keeps it. Declared first, so that the
    // server (and its socket) goes before a lock held here.
    std::unique_ptr<HeldLock> lock_;
    std::unique_ptr<Server> server_;
};

}  // namespace scourlet::app
