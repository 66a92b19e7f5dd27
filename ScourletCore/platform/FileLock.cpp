#include "ScourletCore/platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace scourlet {

namespace {

// How often the lock is taken again when the path keeps naming something
// else than what was just locked.
constexpr int kAttempts = 8;
// Far more folders than any path has: a bound on the walk up, whatever the
// file system does.
constexpr int kMostFoldersAbove = 4096;

// The path in quotes, as the settings store names its files: what follows
// the closing quote is the system's reason.
Error systemError(std::string_view what, const std::filesystem::path& path, int error) {
    return Error{std::string(what) + " \"" + path.string() + "\": " + std::strerror(error)};
}

void closeAll(const std::vector<int>& fds) {
    for (const int fd : fds) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What the lock rests on, open read-only (a lock file read-write when it can
// be, as some network file systems lock only files open for writing).
Result<int, Error> openTarget(const std::filesystem::path& path, FileLock::Kind kind) {
    if (kind == FileLock::Kind::folder) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return systemError("Could not open the folder", path, errno);
        }
        return fd;
    }
    // O_NONBLOCK keeps a FIFO at the path from hanging the open.
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0600);
    if (fd < 0) {
        // Why the file could not be made or written (a read-only folder),
        // not why the fallback could not find it.
        const int error = errno;
        fd = ::open(path.c_str(), O_RDONLY | flags);
        if (fd < 0) {
            return systemError("Could not open the lock file", path, error);
        }
    }
    return fd;
}

// The folders above the folder open as `fd`, outermost first, each open
// read-only; those this user may not read are left out. Climbed by ".." from
// the folder itself, so they are the folders it is in now, whatever name it
// was reached by.
std::vector<int> foldersAbove(int fd) {
    std::vector<int> above;
    struct stat below {};
    if (::fstat(fd, &below) != 0) {
        return above;
    }
    // O_PATH needs no permission to read: the climb goes on past a folder
    // that cannot be locked.
    int step = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int count = 0; step >= 0 && count < kMostFoldersAbove; ++count) {
        struct stat here {};
        if (::fstat(step, &here) != 0 || sameFile(here, below)) {
            break;  // the root, its own ".."
        }
        if (const int readable = ::openat(step, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            readable >= 0) {
            above.push_back(readable);
        }
        const int next = ::openat(step, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(step);
        step = next;
        below = here;
    }
    if (step >= 0) {
        ::close(step);
    }
    std::reverse(above.begin(), above.end());
    return above;
}

enum class Locked { yes, busy };

// Locks `fds` in order: the last one exclusively, the others (the folders
// above it) shared. A folder above that cannot be locked for another reason
// than a holder is passed over, as one that cannot be read is.
Result<Locked, Error> lockAll(const std::vector<int>& fds, const std::filesystem::path& path,
                              bool wait) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const bool target = i + 1 == fds.size();
        const int operation = (target ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
        int result = 0;
        while ((result = ::flock(fds[i], operation)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            if (errno == EWOULDBLOCK && !wait) {
                return Locked::busy;
            }
            if (target) {
                return systemError("Could not lock", path, errno);
            }
        }
    }
    return Locked::yes;
}

// The descriptors of a lock on `path`, locked; nothing when another holder
// has it and `wait` is false.
Result<std::optional<std::vector<int>>, Error> lockedDescriptors(const std::filesystem::path& path,
                                                                 FileLock::Kind kind, bool wait) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto fd = openTarget(path, kind);
        if (!fd) {
            return fd.error();
        }
        std::vector<int> fds =
            kind == FileLock::Kind::folder ? foldersAbove(*fd) : std::vector<int>{};
        fds.push_back(*fd);
        const auto locked = lockAll(fds, path, wait);
        if (!locked || *locked == Locked::busy) {
            closeAll(fds);
            if (!locked) {
                return locked.error();
            }
            return std::optional<std::vector<int>>();
        }
        // Someone may have removed or replaced it while this process waited
        // or opened it: a lock on what the path no longer names excludes
        // nobody, so the lock is taken again on what it names now.
        struct stat held {};
        struct stat named {};
        const int found = kind == FileLock::Kind::folder ? ::stat(path.c_str(), &named)
                                                         : ::lstat(path.c_str(), &named);
        if (::fstat(*fd, &held) == 0 && found == 0 && sameFile(held, named)) {
            return std::optional<std::vector<int>>(std::move(fds));
        }
        closeAll(fds);
    }
    return Error{"Could not lock \"" + path.string() +
                 "\": it was replaced each time it was locked"};
}

}  // namespace

Result<FileLock, Error> FileLock::acquire(const std::filesystem::path& path, Kind kind) {
    auto fds = lockedDescriptors(path, kind, true);
    if (!fds) {
        return fds.error();
    }
    return FileLock(std::move(**fds));
}

Result<std::optional<FileLock>, Error> FileLock::tryAcquire(const std::filesystem::path& path,
                                                            Kind kind) {
    auto fds = lockedDescriptors(path, kind, false);
    if (!fds) {
        return fds.error();
    }
    if (!*fds) {
        return std::optional<FileLock>();
    }
    return std::optional<FileLock>(FileLock(std::move(**fds)));
}

std::optional<FileLock> FileLock::adopt(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (descriptor < 0 || flags < 0) {
        return std::nullopt;  // not open: nothing to close
    }
    ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    struct stat info {};
    const std::vector<int> fds{descriptor};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    const auto locked = lockAll(fds, {}, false);
    if (!locked || *locked != Locked::yes) {
        ::close(descriptor);  // not unlocked: the holder is another open file
        return std::nullopt;
    }
    return FileLock(fds);
}

FileLock::FileLock(FileLock&& other) noexcept : fds_(std::exchange(other.fds_, {})) {}

FileLock::~FileLock() {
    // Unlocked outright, not only closed: a child forked meanwhile shares
    // the open files, and must not keep the lock after its parent let go.
    closeAll(fds_);
}

}  // namespace scourlet
