/*
 * Takes an exclusive flock on a lock file and ties its release to an object's life. acquire() and
 * tryAcquire() both go through openLocked(), which opens or creates the file and locks it.
 * tryAcquire() turns openLocked()'s -1 result into an empty optional. The destructor unlocks and
 * closes, and a move leaves -1 in the source, so one object releases.
 */
#include "ScourletCore/platform/ExclusiveFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace scourlet {

namespace {

Error systemError(std::string_view what, const std::filesystem::path& path, int error) {
    return Error{std::string(what) + " " + path.string() + ": " + std::strerror(error)};
}

// The lock file open, locked with `operation` (LOCK_EX, with or without
// LOCK_NB); -1 when another holder has it and LOCK_NB was asked.
Result<int, Error> openLocked(const std::filesystem::path& lockFile, int operation) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return systemError("Could not open the lock file", lockFile, errno);
    }
    // EINTR means a signal cut the wait short, so flock() is called again; any other error leaves
    // the loop.
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            // errno is saved before close(), which may overwrite it.
            const int error = errno;
            ::close(fd);
            // EWOULDBLOCK counts as busy only under LOCK_NB, so tryAcquire() can tell a held lock
            // from a failure.
            if (error == EWOULDBLOCK && (operation & LOCK_NB) != 0) {
                return -1;
            }
            return systemError("Could not lock", lockFile, error);
        }
    }
    return fd;
}

}  // namespace

Result<ExclusiveFileLock, Error> ExclusiveFileLock::acquire(const std::filesystem::path& lockFile) {
    const auto fd = openLocked(lockFile, LOCK_EX);
    if (!fd) {
        return fd.error();
    }
    return ExclusiveFileLock(*fd);
}

Result<std::optional<ExclusiveFileLock>, Error> ExclusiveFileLock::tryAcquire(
    const std::filesystem::path& lockFile) {
    const auto fd = openLocked(lockFile, LOCK_EX | LOCK_NB);
    if (!fd) {
        return fd.error();
    }
    if (*fd < 0) {
        return std::optional<ExclusiveFileLock>();
    }
    return std::optional<ExclusiveFileLock>(ExclusiveFileLock(*fd));
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

}  // namespace scourlet
