/*
 * Closes an owned descriptor when asked or when destroyed, and writes a whole buffer through
 * repeated write() calls.
 */
#include "ScourletCore/platform/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace scourlet {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FileDescriptor::close() {
    // fd_ becomes -1 first, so the destructor never closes the descriptor a second time.
    return ::close(std::exchange(fd_, -1)) == 0;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A short write leaves the rest for the next pass: with 10 bytes and 4 written, 6 remain.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace scourlet
