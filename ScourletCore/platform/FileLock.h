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
//
// A process that locks a file it opened itself (a temporary it made, one it
// found in a folder it tidies) takes that lock with lockWhileNamed(), which
// makes the same check, and asks names() whether a path it holds still
// names the same file: there is one such check in the project.
//
//   const auto taken = FileLock::lockWhileNamed(fd, temporary, FileLock::Mode::exclusive,
//                                               false, false);
//   if (!taken) return std::strerror(taken.error());
//   if (*taken == FileLock::Named::held) use(fd);     // locked, and still the name's file
#pragma once

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "ScourletCore/platform/Result.h"

namespace scourlet {

class FileLock {
public:
    enum class Kind { lockFile, folder };
    // An exclusive lock excludes every other holder; shared ones exclude
    // only an exclusive one, such as a process making a folder inside a
    // folder that another holds to write in.
    enum class Mode { exclusive, shared };

    // Why a lock could not be taken. The message names the path in quotes
    // and then the reason ("Could not open the folder \"/srv/tree\":
    // Permission denied"); `reason` is the system's errno (EACCES), or 0 when
    // the path named something else each time it was locked; cause() is the
    // reason alone, as text ("Permission denied").
    struct Failure : Error {
        int reason = 0;
        std::string cause() const;
    };

    // Waits for the lock on `path`. Fails when the lock file cannot be
    // opened or made (its folder must exist), when the folder cannot be
    // opened (it must exist), or when it cannot be locked.
    static Result<FileLock, Failure> acquire(const std::filesystem::path& path,
                                             Kind kind = Kind::lockFile,
                                             Mode mode = Mode::exclusive);

    // As acquire(), but without waiting: nothing when another holder has
    // the lock now.
    static Result<std::optional<FileLock>, Failure> tryAcquire(const std::filesystem::path& path,
                                                               Kind kind = Kind::lockFile,
                                                               Mode mode = Mode::exclusive);

    // As acquire(), but waits only until `deadline`: nothing when another
    // holder still has the lock then. flock() cannot wait with a time limit,
    // so it tries again every few milliseconds (50 at most) meanwhile.
    static Result<std::optional<FileLock>, Failure> acquireBefore(
        const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline,
        Kind kind = Kind::lockFile);
    // As above, and gives up as well once `stop` is requested (within one of
    // its pauses): nothing then, as at the deadline. For a thread that a
    // program ending joins.
    static Result<std::optional<FileLock>, Failure> acquireBefore(
        const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline,
        const std::stop_token& stop, Kind kind = Kind::lockFile);

    // What came of lockWhileNamed(): the open file is locked and its path
    // names it; another holder has it; or the path names something else or
    // nothing now (it was replaced or removed meanwhile), and the lock was
    // let go again.
    enum class Named { held, busy, elsewhere };

    // Locks the file or folder open as `fd` (flock, waiting when `wait`),
    // then checks with names() that `path` still names it. A lock on what
    // the path no longer names excludes nobody who comes by the path, so it
    // is let go. The descriptor stays the caller's, open. The system's errno
    // when the lock or the look at `path` fails (ENOENT is `elsewhere`).
    static Result<Named, int> lockWhileNamed(int fd, const std::filesystem::path& path, Mode mode,
                                             bool wait, bool followLinks);

    // Whether `path` (relative to the folder open as `atFolder`, or to the
    // working folder) names the file open as `fd` now: the same device and
    // inode. A final symbolic link is followed when `followLinks`, and is
    // itself what is compared otherwise. Nothing there is false; the
    // system's errno when either cannot be looked at.
    static Result<bool, int> names(const std::filesystem::path& path, int fd, bool followLinks,
                                   int atFolder = AT_FDCWD);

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
