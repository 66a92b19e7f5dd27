/*
 * Makes writes fail for real rather than by pretending. SmallFilesystem mounts a 64k tmpfs over
 * its own TempDir; fill() then writes a hidden filler file until the space runs out, and
 * makeReadOnly() remounts it read-only instead. FileSizeLimit lowers this process's soft
 * RLIMIT_FSIZE and ignores SIGXFSZ, and puts both back when it goes. ReadOnlyFolder tries a
 * read-only tmpfs first and falls back to mode 0555. Each destructor undoes what its constructor
 * did.
 */
#include "support/FailingWrites.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace scourlet::testing {

SmallFilesystem::SmallFilesystem() {
    // On failure mounted_ stays false and whyNot_ keeps the errno text, which is what lets a test
    // skip rather than fail.
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") ==
        0) {
        mounted_ = true;
    } else {
        whyNot_ = std::string("cannot mount a small file system here: ") + std::strerror(errno);
    }
}

SmallFilesystem::~SmallFilesystem() {
    // The destructor body runs before dir_ is destroyed, so the mount is gone before the TempDir
    // removes its folder; MNT_DETACH detaches it even while files inside are still open.
    if (mounted_) {
        ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
}

void SmallFilesystem::fill() {
    const std::filesystem::path filler = dir_ / ".filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::vector<char> block(4096, '\0');
    // A write that returns 0 or -1 ends the loop, unless it was interrupted by a signal (EINTR),
    // in which case the same write is tried again.
    for (;;) {
        const ssize_t written = ::write(fd, block.data(), block.size());
        if (written <= 0 && errno != EINTR) {
            break;
        }
    }
    // What is left is smaller than a block: take it byte by byte.
    while (::write(fd, block.data(), 1) == 1) {
    }
    ::close(fd);
}

bool SmallFilesystem::makeReadOnly() {
    if (!mounted_) {
        return false;
    }
    // NOSUID and NODEV are given again so that the read-only remount keeps them.
    if (::mount(nullptr, dir_.path().c_str(), nullptr,
                MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        whyNot_ =
            std::string("cannot remount the small file system read-only: ") + std::strerror(errno);
        return false;
    }
    return true;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // By default SIGXFSZ ends the process. Ignoring it lets a write past the limit fail with EFBIG
    // instead.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

ReadOnlyFolder::ReadOnlyFolder() {
    // The tmpfs is read-only from the moment it is mounted, so it is empty and nothing can ever be
    // made in it.
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV,
                "size=16k,mode=0755") == 0) {
        mounted_ = true;
        usable_ = true;
        return;
    }
    // In the fallback, usable_ is true only if access() then denies writing; root passes access()
    // despite mode 0555, which leaves usable_ false.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0555),
                                 std::filesystem::perm_options::replace);
    usable_ = ::access(dir_.path().c_str(), W_OK) != 0;
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (mounted_) {
        ::umount2(dir_.path().c_str(), MNT_DETACH);
    } else {
        // Without a mount, the fallback's 0555 mode is put back to 0755 before the TempDir member
        // is destroyed.
        std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755),
                                     std::filesystem::perm_options::replace);
    }
}

}  // namespace scourlet::testing
