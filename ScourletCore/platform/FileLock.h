// FileLock: an advisory lock (flock) held for the life of the object, by
// which processes take turns at files they share. The project's one lock
// between processes; it comes in two kinds, by what it rests on.
//
// - A lock file (Kind::lockFile): for files that only this program's
//   processes touch, in a folder of one user (the settings, the installed
//   stores, the application's single instance). The file is made, mode 0600,
//   when missing and is never removed; a symbolic link there is refused.
//   Someone who deletes the file while it is held lets the next holder in:
//   use it only where nobody but the program works.
// - A folder itself (Kind::folder): for a folder that people work in too,
//   such as a tree a tool writes for publishing. No file is made, so there is
//   nothing to delete, and anyone who may read the folder may take the lock.
//   The folder is locked exclusively and every folder above it (as its ".."
//   entries lead, whatever name the folder was given) shared: a holder of a
//   folder and a holder of a folder inside it exclude each other, holders of
//   two folders side by side do not. A folder above it that this user may
//   not read is passed over (no holder of that folder itself can be this
//   user, who could not lock it either).
//
//   auto lock = FileLock::acquire(root / "install.lock");            // waits
//   if (!lock) return fail(lock.error().message);
//   auto tree = FileLock::tryAcquire(outFolder, FileLock::Kind::folder);
//   if (!tree) return fail(tree.error().message);     // could not open or lock
//   if (!*tree) return busy();                        // another holder has it now
//
// Once locked, the path must still name what was locked; when another
// process replaced or removed it meanwhile, the lock is taken again on what
// the path names now (a few times, then it fails). A process that dies
// releases its locks with its descriptors. Locks are per open file: two
// FileLocks of one process on one target exclude each other too.
//
// acquire() waits without a time limit, so call it off the main thread;
// tryAcquire() never waits. Folders are always locked from the top down, so
// waiting holders of nested folders cannot deadlock.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "ScourletCore/platform/Result.h"

namespace scourlet {

class FileLock {
public:
    enum class Kind { lockFile, folder };

    // Waits for the lock on `path`. Fails when the lock file cannot be
    // opened or made (its folder must exist), when the folder cannot be
    // opened (it must exist), or when it cannot be locked, with a message
    // naming the path in quotes and then the system's reason ("Could not open
    // the folder \"/srv/tree\": Permission denied").
    static Result<FileLock, Error> acquire(const std::filesystem::path& path,
                                           Kind kind = Kind::lockFile);

    // As acquire(), but without waiting: nothing when another holder has
    // the lock (or, for a folder, a folder inside it or around it) now.
    static Result<std::optional<FileLock>, Error> tryAcquire(const std::filesystem::path& path,
                                                             Kind kind = Kind::lockFile);

    // Takes over `descriptor`, a lock file this process has open already
    // (one it kept open across exec() to go on holding its lock): locks it
    // without waiting, which keeps a lock already held on that open file, and
    // owns it from then on; it is closed on exec() again from here on.
    // Nothing, with the descriptor closed, when it is no regular file or
    // another holder has the lock.
    static std::optional<FileLock> adopt(int descriptor);

    // The locked file or folder, open read-only, valid while the lock is
    // held: for openat() or fchdir(), which reach what was locked even when
    // its name has since been moved.
    int descriptor() const { return fds_.back(); }

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::vector<int> fds) : fds_(std::move(fds)) {}
    // Every descriptor the lock holds: the folders above a locked folder,
    // outermost first, then what was locked.
    std::vector<int> fds_;
};

}  // namespace scourlet
