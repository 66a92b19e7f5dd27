#include "app/settings/AtomicFileWrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>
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

// Why QSaveFile could not open `path`. It turns an existing file it may not
// write away with a text of its own ("Existing file ... is not writable"),
// which points at the file's permissions whatever the cause: the system's
// own reason for that file is given instead ("Read-only file system", as a
// new name on the same file system gets, or "Permission denied").
std::string openFailure(const QString& path, const QSaveFile& file) {
    const QByteArray native = QFile::encodeName(path);
    if (::access(native.constData(), F_OK) == 0 && ::access(native.constData(), W_OK) != 0) {
        return std::strerror(errno);
    }
    return file.errorString().toStdString();
}

}  // namespace

std::optional<std::string> writeFileAtomically(const QString& path, std::string_view bytes) {
    QSaveFile file(path);
    const auto failure = [&path](const std::string& reason) {
        return "Could not save " + path.toStdString() + ": " + reason;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failure(openFailure(path, file));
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
