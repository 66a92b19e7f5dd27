#include "ScourletCore/platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

namespace scourlet {

namespace {

// How often the lock is taken again when the path keeps naming something
// else than what was just locked.
constexpr int kAttempts = 8;

// The path in quotes, as the settings store names its files: what follows
// the closing quote is the system's reason.
Error systemError(std::string_view what, const std::filesystem::path& path, int error) {
    return Error{std::string(what) + " \"" + path.string() + "\": " + std::strerror(error)};
}

void release(int fd) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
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

enum class Locked { yes, busy };

Result<Locked, Error> lockOne(int fd, const std::filesystem::path& path, FileLock::Mode mode,
                              bool wait) {
    const int operation =
        (mode == FileLock::Mode::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    int result = 0;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        return Locked::yes;
    }
    if (errno == EWOULDBLOCK && !wait) {
        return Locked::busy;
    }
    return systemError("Could not lock", path, errno);
}

// The descriptor of a lock on `path`, locked; nothing when another holder
// has it and `wait` is false.
Result<std::optional<int>, Error> lockedDescriptor(const std::filesystem::path& path,
                                                   FileLock::Kind kind, FileLock::Mode mode,
                                                   bool wait) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto fd = openTarget(path, kind);
        if (!fd) {
            return fd.error();
        }
        const auto locked = lockOne(*fd, path, mode, wait);
        if (!locked || *locked == Locked::busy) {
            ::close(*fd);
            if (!locked) {
                return locked.error();
            }
            return std::optional<int>();
        }
        // Someone may have removed or replaced it while this process waited
        // or opened it: a lock on what the path no longer names excludes
        // nobody, so the lock is taken again on what it names now.
        struct stat held {};
        struct stat named {};
        const int found = kind == FileLock::Kind::folder ? ::stat(path.c_str(), &named)
                                                         : ::lstat(path.c_str(), &named);
        if (::fstat(*fd, &held) == 0 && found == 0 && sameFile(held, named)) {
            return std::optional<int>(*fd);
        }
        release(*fd);
    }
    return Error{"Could not lock \"" + path.string() +
                 "\": it was replaced each time it was locked"};
}

}  // namespace

Result<FileLock, Error> FileLock::acquire(const std::filesystem::path& path, Kind kind, Mode mode) {
    auto fd = lockedDescriptor(path, kind, mode, true);
    if (!fd) {
        return fd.error();
    }
    return FileLock(**fd);
}

Result<std::optional<FileLock>, Error> FileLock::tryAcquire(const std::filesystem::path& path,
                                                            Kind kind, Mode mode) {
    auto fd = lockedDescriptor(path, kind, mode, false);
    if (!fd) {
        return fd.error();
    }
    if (!*fd) {
        return std::optional<FileLock>();
    }
    return std::optional<FileLock>(FileLock(**fd));
}

Result<std::optional<FileLock>, Error> FileLock::acquireBefore(
    const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline, Kind kind) {
    return acquireBefore(path, deadline, std::stop_token(), kind);
}

Result<std::optional<FileLock>, Error> FileLock::acquireBefore(
    const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline,
    const std::stop_token& stop, Kind kind) {
    constexpr std::chrono::milliseconds kLongestPause{50};
    std::chrono::milliseconds pause{2};
    for (;;) {
        auto tried = tryAcquire(path, kind);
        if (!tried || *tried) {
            return tried;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || stop.stop_requested()) {
            return tried;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

std::optional<FileLock> FileLock::adopt(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (descriptor < 0 || flags < 0) {
        return std::nullopt;  // not open: nothing to close
    }
    ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    const auto locked = lockOne(descriptor, {}, Mode::exclusive, false);
    if (!locked || *locked != Locked::yes) {
        ::close(descriptor);  // not unlocked: the holder is another open file
        return std::nullopt;
    }
    return FileLock(descriptor);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
    // Unlocked outright, not only closed: a child forked meanwhile shares
    // the open files, and must not keep the lock after its parent let go.
    if (fd_ >= 0) {
        release(fd_);
    }
}

}  // namespace scourlet
