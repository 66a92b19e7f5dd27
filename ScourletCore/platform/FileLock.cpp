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
FileLock::Failure systemError(std::string_view what, const std::filesystem::path& path, int error) {
    FileLock::Failure failure;
    failure.message = std::string(what) + " \"" + path.string() + "\": " + std::strerror(error);
    failure.reason = error;
    return failure;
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
Result<int, FileLock::Failure> openTarget(const std::filesystem::path& path, FileLock::Kind kind) {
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

// flock() on `fd`, going on after a signal: 0, or the errno (EWOULDBLOCK
// when another holder has it and `wait` is false).
int lockOne(int fd, FileLock::Mode mode, bool wait) {
    const int operation =
        (mode == FileLock::Mode::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    int result = 0;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result == 0 ? 0 : errno;
}

// The descriptor of a lock on `path`, locked; nothing when another holder
// has it and `wait` is false.
Result<std::optional<int>, FileLock::Failure> lockedDescriptor(const std::filesystem::path& path,
                                                               FileLock::Kind kind,
                                                               FileLock::Mode mode, bool wait) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto fd = openTarget(path, kind);
        if (!fd) {
            return fd.error();
        }
        // Someone may have removed or replaced it while this process waited
        // or opened it: then the lock is taken again on what it names now.
        const auto named =
            FileLock::lockWhileNamed(*fd, path, mode, wait, kind == FileLock::Kind::folder);
        if (named && *named == FileLock::Named::held) {
            return std::optional<int>(*fd);
        }
        ::close(*fd);
        if (!named) {
            return systemError("Could not lock", path, named.error());
        }
        if (*named == FileLock::Named::busy) {
            return std::optional<int>();
        }
    }
    FileLock::Failure failure;
    failure.message =
        "Could not lock \"" + path.string() + "\": it was replaced each time it was locked";
    return failure;
}

}  // namespace

std::string FileLock::Failure::cause() const {
    if (reason != 0) {
        return std::strerror(reason);
    }
    const auto quoteEnd = message.rfind("\": ");
    return quoteEnd == std::string::npos ? message : message.substr(quoteEnd + 3);
}

Result<FileLock::Named, int> FileLock::lockWhileNamed(int fd, const std::filesystem::path& path,
                                                      Mode mode, bool wait, bool followLinks) {
    if (const int error = lockOne(fd, mode, wait); error != 0) {
        if (error == EWOULDBLOCK && !wait) {
            return Named::busy;
        }
        return error;
    }
    const auto still = names(path, fd, followLinks);
    if (still && *still) {
        return Named::held;
    }
    ::flock(fd, LOCK_UN);
    if (!still) {
        return still.error();
    }
    return Named::elsewhere;
}

Result<bool, int> FileLock::names(const std::filesystem::path& path, int fd, bool followLinks,
                                  int atFolder) {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0) {
        return errno;
    }
    if (::fstatat(atFolder, path.c_str(), &named, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            return false;
        }
        return error;
    }
    return sameFile(open, named);
}

Result<FileLock, FileLock::Failure> FileLock::acquire(const std::filesystem::path& path, Kind kind,
                                                      Mode mode) {
    auto fd = lockedDescriptor(path, kind, mode, true);
    if (!fd) {
        return fd.error();
    }
    return FileLock(**fd);
}

Result<std::optional<FileLock>, FileLock::Failure> FileLock::tryAcquire(
    const std::filesystem::path& path, Kind kind, Mode mode) {
    auto fd = lockedDescriptor(path, kind, mode, false);
    if (!fd) {
        return fd.error();
    }
    if (!*fd) {
        return std::optional<FileLock>();
    }
    return std::optional<FileLock>(FileLock(**fd));
}

Result<std::optional<FileLock>, FileLock::Failure> FileLock::acquireBefore(
    const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline, Kind kind) {
    return acquireBefore(path, deadline, std::stop_token(), kind);
}

Result<std::optional<FileLock>, FileLock::Failure> FileLock::acquireBefore(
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
    if (lockOne(descriptor, Mode::exclusive, false) != 0) {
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
