#include "SigningFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "CommandLine.h"
#include "ScourletCore/platform/AtomicFileWrite.h"
#include "ScourletCore/platform/FileDescriptor.h"
#include "ScourletCore/platform/PrintableText.h"

namespace scourlet::signtool {

namespace fs = std::filesystem;

namespace {

// The core's messages begin as sentences; the tool's continue its own.
std::string continuing(std::string message) {
    if (!message.empty()) {
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    return message;
}

// One file on its way in: its new bytes beside it, and its previous bytes
// beside it too when it had some, to be put back if a later file cannot be
// moved in.
struct StagedFile {
    fs::path path;
    fs::path next;
    std::optional<fs::path> previous;
};

void removeStaged(const std::vector<StagedFile>& staged, std::size_t from) {
    std::error_code ec;
    for (std::size_t i = from; i < staged.size(); ++i) {
        fs::remove(staged[i].next, ec);
        if (staged[i].previous) {
            fs::remove(*staged[i].previous, ec);
        }
    }
}

// Puts back what the first `count` files held before they were moved in;
// the messages of those that could not be, naming them as `tree` does.
std::vector<std::string> putBack(const std::vector<StagedFile>& staged, std::size_t count,
                                 const LockedTree& tree) {
    std::vector<std::string> lost;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string shown = tree.shown(staged[i].path);
        if (staged[i].previous) {
            if (::rename(staged[i].previous->c_str(), staged[i].path.c_str()) != 0) {
                lost.push_back("could not put back the previous " + shown + ": " +
                               std::strerror(errno));
            }
        } else if (std::error_code ec; !fs::remove(staged[i].path, ec) && ec) {
            lost.push_back("could not take back " + shown + ": " + ec.message());
        }
    }
    return lost;
}

// Makes `folder` and its missing parents, naming each in messages below
// `shownIn`; see LockedTree::makeFolders().
Result<std::vector<fs::path>, std::string> makeFoldersNamed(const fs::path& folder,
                                                            const fs::path& shownIn) {
    std::vector<fs::path> made;
    fs::path current;
    for (const fs::path& part : folder) {
        current /= part;
        if (part.empty()) {
            continue;  // what a final "/" gives
        }
        std::error_code ec;
        const fs::file_status status = fs::status(current, ec);
        if (fs::is_directory(status)) {
            continue;
        }
        std::string problem;
        if (fs::exists(status)) {
            problem = "a file stands where it goes";
        } else if (::mkdir(current.c_str(), 0777) != 0) {
            const int error = errno;
            if (error == EEXIST && fs::is_directory(current, ec)) {
                continue;  // another run made it just now; it is not ours to remove
            }
            problem = error == EEXIST ? "a file stands where it goes" : std::strerror(error);
        }
        if (!problem.empty()) {
            removeFolders(made);
            return "could not make the folder " + pathText(shownIn / current) + ": " + problem;
        }
        made.push_back(current);
    }
    return made;
}

}  // namespace

std::optional<std::string> readFile(const fs::path& path, std::string_view what, std::string& error,
                                    const fs::path& named) {
    const auto failed = [&](int reason) {
        error = "could not read " + std::string(what) + " " +
                pathText(named.empty() ? path : named) + ": " + std::strerror(reason);
        return std::nullopt;
    };
    // O_NONBLOCK: a FIFO put where a file goes must not hang the run.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        return failed(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return failed(EISDIR);
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return text;
        }
        if (n < 0 && errno != EINTR) {
            return failed(errno);
        }
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
}

Result<LockedTree, std::string> LockedTree::lock(const fs::path& outFolder) {
    auto made = makeFoldersNamed(outFolder, {});
    if (!made) {
        return made.error();
    }
    auto lock = FileLock::tryAcquire(outFolder, FileLock::Kind::folder);
    if (!lock || !*lock) {
        removeFolders(*made);  // as far as they are empty
    }
    if (!lock) {
        return printable(continuing(lock.error().message));
    }
    if (!*lock) {
        return "another signing run is under way on the tree " + pathText(outFolder) +
               ", on a folder inside it or on a folder it lies in; this run changed nothing: run "
               "it again once that one has finished";
    }
    const int startFolder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (startFolder < 0 || ::fchdir((*lock)->descriptor()) != 0) {
        const int error = errno;
        if (startFolder >= 0) {
            ::close(startFolder);
        }
        return "could not work in the folder " + pathText(outFolder) + ": " + std::strerror(error);
    }
    return LockedTree(std::move(**lock), outFolder, startFolder);
}

LockedTree::LockedTree(FileLock lock, fs::path folder, int startFolder)
    : lock_(std::move(lock)), folder_(std::move(folder)), startFolder_(startFolder) {}

LockedTree::LockedTree(LockedTree&& other) noexcept
    : lock_(std::move(other.lock_)),
      folder_(std::move(other.folder_)),
      startFolder_(std::exchange(other.startFolder_, -1)) {}

LockedTree::~LockedTree() {
    if (startFolder_ >= 0) {
        ::close(startFolder_);
    }
}

std::string LockedTree::shown(const fs::path& inside) const {
    return pathText(folder_ / inside);
}

std::optional<std::string> LockedTree::read(const fs::path& inside, std::string_view what,
                                            std::string& error) const {
    return readFile(inside, what, error, shown(inside));
}

Result<std::vector<fs::path>, std::string> LockedTree::makeFolders(const fs::path& inside) const {
    return makeFoldersNamed(inside, folder_);
}

bool LockedTree::stillNamed() const {
    struct stat locked {};
    struct stat named {};
    return ::fstat(lock_.descriptor(), &locked) == 0 &&
           ::fstatat(startFolder_, folder_.c_str(), &named, 0) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

std::optional<std::string> LockedTree::movedAway() const {
    if (stillNamed()) {
        return std::nullopt;
    }
    return "the folder " + pathText(folder_) +
           " was moved, removed or replaced while this run signed into it: what it signed is in "
           "the folder that was " +
           pathText(folder_) + " when the run began, not in what that name gives now";
}

std::optional<std::string> LockedTree::writeTogether(const std::vector<OutputFile>& files) const {
    auto failed = writeAll(files);
    if (failed && !stillNamed()) {
        // What the system said is about a folder someone took away.
        *failed += " (the folder " + pathText(folder_) +
                   " was moved, removed or replaced while this run worked in it)";
    }
    return failed;
}

std::optional<std::string> LockedTree::writeAll(const std::vector<OutputFile>& files) const {
    const std::string unchanged = "; every file is as it was";
    std::vector<StagedFile> staged;
    for (const OutputFile& file : files) {
        std::optional<std::string> previous;
        if (std::error_code ec; fs::is_regular_file(file.path, ec)) {
            std::string error;
            previous = read(file.path, "the file to replace", error);
            if (!previous) {
                removeStaged(staged, 0);
                return error + unchanged;
            }
        }
        auto next = writeTemporaryFileBeside(file.path, file.bytes, shown(file.path));
        if (!next) {
            removeStaged(staged, 0);
            return continuing(next.error().message) + unchanged;
        }
        staged.push_back({file.path, *next, std::nullopt});
        if (previous) {
            auto kept = writeTemporaryFileBeside(file.path, *previous, shown(file.path));
            if (!kept) {
                removeStaged(staged, 0);
                return continuing(kept.error().message) + unchanged;
            }
            staged.back().previous = *kept;
        }
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (auto moved = moveIntoPlace(staged[i].next, staged[i].path, shown(staged[i].path));
            !moved) {
            const auto lost = putBack(staged, i, *this);
            removeStaged(staged, i);
            std::string message = continuing(moved.error().message);
            if (lost.empty()) {
                return message + unchanged;
            }
            for (const std::string& each : lost) {
                message += "; " + each;
            }
            return message;
        }
    }
    for (const StagedFile& each : staged) {
        if (each.previous) {
            std::error_code ec;
            fs::remove(*each.previous, ec);
        }
    }
    return std::nullopt;
}

std::vector<std::string> leftTemporaries(const fs::path& folder,
                                         const std::vector<std::string_view>& names) {
    // The six characters mkstemp puts in place of "XXXXXX".
    const auto isTemporarySuffix = [](std::string_view suffix) {
        return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
                   return std::isalnum(static_cast<unsigned char>(c)) != 0;
               });
    };
    std::vector<std::string> left;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        for (const std::string_view name : names) {
            const std::string prefix = "." + std::string(name) + ".";
            if (std::error_code kind;
                file.starts_with(prefix) &&
                isTemporarySuffix(std::string_view(file).substr(prefix.size())) &&
                it->is_regular_file(kind)) {
                left.push_back(file);
            }
        }
    }
    std::sort(left.begin(), left.end());
    return left;
}

void removeLeftTemporaries(const fs::path& folder, const std::vector<std::string_view>& names) {
    for (const std::string& file : leftTemporaries(folder, names)) {
        std::error_code removed;
        fs::remove(folder / file, removed);
    }
}

void removeFolders(const std::vector<fs::path>& made) {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        std::error_code ec;
        fs::remove(*folder, ec);  // only while empty
    }
}

bool isInsideSourceTree(const fs::path& path) {
    std::error_code ec;
    const fs::path source = fs::weakly_canonical(SCOURLET_SOURCE_DIR, ec);
    const fs::path target = fs::weakly_canonical(fs::absolute(path), ec);
    const auto [sourceEnd, targetIt] =
        std::mismatch(source.begin(), source.end(), target.begin(), target.end());
    return sourceEnd == source.end();
}

}  // namespace scourlet::signtool
