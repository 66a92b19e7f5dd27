#include "ScourletCore/platform/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "ScourletCore/platform/FileDescriptor.h"

namespace scourlet {

namespace {

Error systemError(std::string_view what, const std::filesystem::path& path, int error) {
    return Error{std::string(what) + " " + path.string() + ": " + std::strerror(error)};
}

}  // namespace

Result<std::filesystem::path, Error> writeTemporaryFileBeside(const std::filesystem::path& file,
                                                              std::string_view bytes,
                                                              const std::filesystem::path& named) {
    const std::filesystem::path& shown = named.empty() ? file : named;
    const std::filesystem::path folder = file.parent_path();
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int rawFd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (rawFd < 0) {
        return systemError("Could not create a temporary file in", shown.parent_path(), errno);
    }
    FileDescriptor fd(rawFd);
    // The message names the file meant, not the temporary one nobody asked for.
    auto fail = [&](std::string_view what) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return systemError(what, shown, error);
    };
    if (::fchmod(fd.get(), 0644) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        return fail("Could not write");
    }
    if (!fd.close()) {
        return fail("Could not close");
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
