// FolderWatch: tells a thread that waits in poll() that something happened in
// a folder, so that the thread looks again only then instead of on a timer.
// It watches in one of two ways, by how it was armed:
//
// - arm(folder), for a folder the program keeps entries in (the runtime
//   folder of the single instance): an entry went (removed, renamed away or
//   replaced), the folder itself was removed or moved away, or the folder it
//   is in was (a runtime folder moved away and made again). New entries,
//   opens and writes are not reported, so that making the files again after a
//   look wakes the thread at most once more.
// - armForFile(file), for one file that others write too (a settings file):
//   the file was made, written and closed, replaced by a rename, renamed away,
//   removed, or its permissions or times changed; its folder was made (where
//   folders above it are missing too, the nearest one there is watched for
//   the next one down), removed or moved away. What happens to the folder's
//   other entries is not reported, so that the files beside it (a writer's
//   temporary file, a lock file, another program's files) cost nothing. A
//   symbolic link in the folder's path is followed; the file itself is
//   watched by its name, so a link at the file's place reports the link's
//   changes, not its target's (arm a second watch for the target).
//
//   FolderWatch watch;
//   FolderWatch::Armed armed = watch.arm(folder);   // then look at the folder once
//   ... poll() on watch.descriptor() for POLLIN ...
//   if (watch.changed()) { look; armed = watch.arm(folder); }
//
// A watch is on the folder the path names when it is armed, and on the one it
// is in; a folder put at either path later is watched from the next arming,
// which tells so. What came before the arming is not reported: look once
// after it, and again when the next arming finds that the folder is another
// one or went.
//
// Built per platform, CMake choosing the source: on Linux by inotify. Where
// there is no watching, descriptor() is -1, arming answers `none` and
// changed() false: the caller looks again on a timer (InstanceStart's
// nextLook(), SettingsFileWatch).
//
// One thread.
#pragma once

#include <filesystem>
#include <string>

namespace scourlet {

class FolderWatch {
public:
    // What an arming watches now. Not watched: nothing at the path, not a
    // folder (arm() does not follow a link there), or no watching on this
    // system.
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

    // Watches what happens to the file at `file` and to its folder (see
    // above). The answer is about the folder: `none` or `lost` when it is not
    // there (its nearest ancestor that is there is watched meanwhile).
    Armed armForFile(const std::filesystem::path& file);

    // Reads what was reported, without waiting: true when something the
    // arming asked for was, since the last call.
    bool changed();

private:
    // One watch of the inotify descriptor, with the name of the one entry
    // that matters in it (empty: every entry).
    struct Watch {
        int number = -1;
        std::string onlyEntry;
    };

    Armed watchFolder(Watch& watch, const std::filesystem::path& path, unsigned mask,
                      std::string onlyEntry);
    bool reports(const Watch& watch, int number, const char* name, unsigned length) const;

    int fd_ = -1;
    Watch folder_;
    Watch parent_;
};

}  // namespace scourlet
