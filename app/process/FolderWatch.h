// FolderWatch: tells a thread that waits in poll() that something went from a
// folder (an entry removed, renamed away or replaced), that the folder
// itself was removed or moved away, or that the folder it is in was (a
// runtime folder moved away and made again), so that the thread looks again
// only then instead of on a timer.
//
//   FolderWatch watch;
//   FolderWatch::Armed armed = watch.arm(folder);   // then look at the folder once
//   ... poll() on watch.descriptor() for POLLIN ...
//   if (watch.changed()) { look; armed = watch.arm(folder); }
//
// A watch is on the folder the path names when arm() runs, and on the one it
// is in; a folder put at either path later is watched from the next arm(),
// which tells so. What came
// before arm() is not reported: look once after it, and again when the next
// arm() finds that the folder is another one or went. New entries, opens and
// writes are not reported, so that making the files again after a look wakes
// the thread at most once more.
//
// Built per platform, CMake choosing the source: on Linux by inotify. Where
// there is no watching, descriptor() is -1, arm() answers `none` and
// changed() false: the caller looks again on a timer (InstanceStart's
// nextLook()).
//
// One thread.
#pragma once

#include <filesystem>

namespace scourlet::app {

class FolderWatch {
public:
    // What arm() watches now. Not watched: nothing at the path, not a folder
    // (a link is not followed), or no watching on this system.
    enum class Armed {
        same,     // the folder it watched already
        another,  // another folder than before (the first one, or one put at the path
                  // since), or the folder is the same and the one it is in is another
        lost,     // none, where it watched a folder before: the folder went
        none,     // none, as before
    };

    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Readable (POLLIN) when a change was reported; -1 where nothing can be
    // watched.
    int descriptor() const { return fd_; }

    // Watches the folder at `folder` as it is now, and no longer the one
    // watched before when that is another.
    Armed arm(const std::filesystem::path& folder);

    // Reads what was reported, without waiting: true when something was
    // since the last call.
    bool changed();

private:
    int fd_ = -1;
    int watched_ = -1;
    int watchedParent_ = -1;
};

}  // namespace scourlet::app
