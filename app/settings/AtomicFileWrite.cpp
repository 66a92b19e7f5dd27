#include "app/settings/AtomicFileWrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QSaveFile>

#include "ScourletCore/platform/FileDescriptor.h"

namespace scourlet::app {

namespace {

// Writes every byte to `fd` and forces them to the disk, so that a failure
// the file system only notices then (a full disk with delayed allocation, a
// quota) is seen before the new file replaces the old one. The system's
// reason on failure. Written here rather than through QFile, whose buffered
// writes lose the reason of a write that stops partway ("Unknown error") and
// whose commit() would move a short file into place.
std::optional<std::string> writeAndSync(int fd, std::string_view bytes) {
    if (fd < 0) {
        return std::string(std::strerror(EBADF));
    }
    if (!writeAll(fd, bytes)) {
        return std::string(std::strerror(errno));
    }
    while (::fsync(fd) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EINVAL || error == EROFS || error == ENOTSUP) {
            break;  // a file system that cannot sync; the bytes were written
        }
        return std::string(std::strerror(error));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writeFileAtomically(const QString& path, std::string_view bytes) {
    QSaveFile file(path);
    const auto failure = [&path](const std::string& reason) {
        return "Could not save " + path.toStdString() + ": " + reason;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failure(file.errorString().toStdString());
    }
    if (const auto failed = writeAndSync(file.handle(), bytes)) {
        file.cancelWriting();  // the temporary file goes with `file`; the target is untouched
        return failure(*failed);
    }
    if (!file.commit()) {
        return failure(file.errorString().toStdString());
    }
    return std::nullopt;
}

}  // namespace scourlet::app
