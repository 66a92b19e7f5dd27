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
//   The lock rests on the folder alone, not on its name: every path that
//   reaches it (a symbolic link, a bind mount) meets it, and the folders
//   inside or around it are not locked. A process that writes in several
//   folders locks each of them. A FUSE mirror of the folder (bindfs, sshfs)
//   is another file system: its locks reach the folder behind it only when
//   it passes them on.
//
//   auto lock = FileLock::acquire(root / "install.lock");            // waits
//   auto soon = FileLock::acquireBefore(file, now + 5s);  // nothing: still held then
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
// acquireBefore() waits until a deadline, tryAcquire() never waits. A process
// that waits for several locks takes them in one order (folders from the top
// down), so that two cannot deadlock.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "ScourletCore/platform/Result.h"

namespace scourlet {

class FileLock {
public:
    enum class Kind { lockFile, folder };
    // An exclusive lock excludes every other holder; shared ones exclude
    // only an exclusive one, such as a process making a folder inside a
    // folder that another holds to write in.
    enum class Mode { exclusive, shared };

    // Waits for the lock on `path`. Fails when the lock file cannot be
    // opened or made (its folder must exist), when the folder cannot be
    // opened (it must exist), or when it cannot be locked, with a message
    // naming the path in quotes and then the system's reason ("Could not open
    // the folder \"/srv/tree\": Permission denied").
    static Result<FileLock, Error> acquire(const std::filesystem::path& path,
                                           Kind kind = Kind::lockFile, Mode mode = Mode::exclusive);

    // As acquire(), but without waiting: nothing when another holder has
    // the lock now.
    static Result<std::optional<FileLock>, Error> tryAcquire(const std::filesystem::path& path,
                                                             Kind kind = Kind::lockFile,
                                                             Mode mode = Mode::exclusive);

    // As acquire(), but waits only until `deadline`: nothing when another
    // holder still has the lock then. flock() cannot wait with a time limit,
    // so it tries again every few milliseconds (50 at most) meanwhile.
    static Result<std::optional<FileLock>, Error> acquireBefore(
        const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline,
        Kind kind = Kind::lockFile);
    // As above, and gives up as well once `stop` is requested (within one of
    // its pauses): nothing then, as at the deadline. For a thread that a
    // program ending joins.
    static Result<std::optional<FileLock>, Error> acquireBefore(
        const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline,
        const std::stop_token& stop, Kind kind = Kind::lockFile);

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
    int descriptor() const { return fd_; }

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace scourlet
