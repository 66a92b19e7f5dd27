#include "ScourletCore/platform/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "ScourletCore/platform/FileDescriptor.h"
#include "ScourletCore/platform/FileLock.h"

namespace scourlet {

namespace {

Error systemError(std::string_view what, const std::filesystem::path& path, int error) {
    return Error{std::string(what) + " " + path.string() + ": " + std::strerror(error)};
}

// How often a held temporary file is made again when another process
// removed it before it was locked.
constexpr int kAttempts = 8;

// The name of a temporary file beside `file`, for mkostemp().
std::string temporaryTemplate(const std::filesystem::path& file) {
    return (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
}

// Gives the new temporary file `fd` at `temporary` its mode and `bytes`, and
// flushes it; removes it and names `shown` when that fails.
Result<void, Error> fill(int fd, const std::string& temporary, std::string_view bytes,
                         const std::filesystem::path& shown) {
    if (::fchmod(fd, 0644) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return systemError("Could not write", shown, error);
    }
    return {};
}

}  // namespace

HeldTemporaryFile::HeldTemporaryFile(HeldTemporaryFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

HeldTemporaryFile::~HeldTemporaryFile() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

Result<HeldTemporaryFile, Error> writeHeldTemporaryFileBeside(const std::filesystem::path& file,
                                                              std::string_view bytes,
                                                              const std::filesystem::path& named) {
    const std::filesystem::path& shown = named.empty() ? file : named;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string temporary = temporaryTemplate(file);
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            return systemError("Could not create a temporary file in", shown.parent_path(), errno);
        }
        // Until it is locked, a process tidying the folder may take it for
        // a left one and remove it; then it is made again (the one that
        // locked it removes it).
        const auto locked =
            FileLock::lockWhileNamed(fd, temporary, FileLock::Mode::exclusive, false, false);
        if (!locked) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return systemError("Could not lock a temporary file in", shown.parent_path(),
                               locked.error());
        }
        if (*locked != FileLock::Named::held) {
            ::close(fd);
            continue;
        }
        HeldTemporaryFile held(temporary, fd);
        if (auto filled = fill(fd, temporary, bytes, shown); !filled) {
            return filled.error();
        }
        return held;
    }
    return Error{"Could not keep a temporary file in " + shown.parent_path().string() +
                 ": another process removed it each time it was made"};
}

Result<std::filesystem::path, Error> writeTemporaryFileBeside(const std::filesystem::path& file,
                                                              std::string_view bytes,
                                                              const std::filesystem::path& named) {
    const std::filesystem::path& shown = named.empty() ? file : named;
    std::string temporary = temporaryTemplate(file);
    const int rawFd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (rawFd < 0) {
        return systemError("Could not create a temporary file in", shown.parent_path(), errno);
    }
    FileDescriptor fd(rawFd);
    // The messages name the file meant, not the temporary one nobody asked for.
    if (auto filled = fill(fd.get(), temporary, bytes, shown); !filled) {
        return filled.error();
    }
    if (!fd.close()) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return systemError("Could not close", shown, error);
    }
    return std::filesystem::path(temporary);
}

Result<void, Error> moveIntoPlace(const std::filesystem::path& temporary,
                                  const std::filesystem::path& file,
                                  const std::filesystem::path& named) {
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Error{"Could not move " + (named.empty() ? file : named).string() +
                     " into place: " + std::strerror(error)};
    }
    // Make the rename itself durable; a failure here leaves a complete file.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0) {
        ::fsync(folderFd.get());
    }
    return {};
}

Result<void, Error> writeFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    auto temporary = writeTemporaryFileBeside(file, bytes);
    if (!temporary) {
        return temporary.error();
    }
    return moveIntoPlace(*temporary, file);
}

}  // namespace scourlet
