#include "SigningFiles.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

// What statfs() says of a FUSE file system (bindfs, sshfs and the like).
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

// How often a run makes its tree again when another run removed it (empty,
// as that run had made it) before this one could lock it.
constexpr int kAttempts = 8;

// The core's messages begin as sentences; the tool's continue its own.
std::string continuing(std::string message) {
    if (!message.empty()) {
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    return message;
}

// A user or group by name, as the system knows it, or by number.
std::string userName(uid_t user) {
    const passwd* entry = ::getpwuid(user);
    return entry != nullptr ? printable(entry->pw_name) : std::to_string(user);
}

std::string groupName(gid_t group) {
    const struct group* entry = ::getgrgid(group);
    return entry != nullptr ? printable(entry->gr_name) : std::to_string(group);
}

bool inGroup(gid_t group) {
    if (::getegid() == group) {
        return true;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(count, 0), group) !=
           groups.begin() + std::max(count, 0);
}

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What keeps this user from writing in (or reading) the folder `folder`,
// shown as `shown`, as its owner, group and mode tell it, and what lets
// them: " (the folder ... belongs to alice, group team, mode 2755, ...)", for
// a message whose reason is a refused permission. Nothing when the mode does
// not keep them out (the cause is another: a read-only mount, an access
// list) or the folder cannot be looked at.
std::string whyRefused(const fs::path& folder, const std::string& shown, Access need) {
    struct stat info {};
    const int wanted = (need == Access::write ? W_OK : R_OK) | X_OK;
    if (::faccessat(AT_FDCWD, folder.c_str(), wanted, AT_EACCESS) == 0 ||
        ::stat(folder.c_str(), &info) != 0) {
        return "";
    }
    const std::string owner = userName(info.st_uid);
    const std::string group = groupName(info.st_gid);
    const std::string me = userName(::geteuid());
    const std::string does = need == Access::write ? "write in it" : "read it";
    const std::string bits = need == Access::write ? "wx" : "rx";
    const std::string held = " (the folder " + shown + " belongs to " + owner + ", group " + group +
                             ", mode " + modeText(info.st_mode);
    const mode_t ownerBits = need == Access::write ? S_IWUSR | S_IXUSR : S_IRUSR | S_IXUSR;
    const mode_t groupBits = need == Access::write ? S_IWGRP | S_IXGRP : S_IRGRP | S_IXGRP;
    if (info.st_uid == ::geteuid()) {
        if ((info.st_mode & ownerBits) == ownerBits) {
            return "";  // the mode lets its owner in: another cause keeps them out
        }
        return held + ", which does not let its owner " + does + ": chmod u+" + bits + " " + shown +
               ")";
    }
    if (!inGroup(info.st_gid)) {
        return held + ", and this user, " + me + ", is not in the group " + group + ": add " + me +
               " to it, or have " + owner + " or root give the folder to a group " + me +
               " is in with chgrp)";
    }
    if ((info.st_mode & groupBits) == groupBits) {
        return "";
    }
    const bool setgid = (info.st_mode & S_ISGID) != 0;
    return held + ", which does not let the group " + does +
           ", as a tree a group shares must: " + owner + " or root can let it with chmod g+" +
           bits + (setgid ? " " : "s ") + shown +
           (setgid ? "" : " (and setgid, so that what is made in it is the group's too)") + ")";
}

// A folder this run made (`made`) inside a folder that its group may write
// and others may not (`around`) stays the group's, whatever the umask of the
// maintainer who made it, as a repository a team shares keeps its folders:
// it gets the group of the folder around it, which may read, write and
// search it, and setgid, so that what is made in it is the group's too. A
// folder everyone may write (/tmp) is nobody's group. A folder that is not
// this user's (another run made it meanwhile), or whose group this user may
// not give it, is left as it is. Why it could not be done.
std::optional<std::string> keepTheGroups(const fs::path& made, const fs::path& around,
                                         const std::string& shown) {
    struct stat outside {};
    if (::stat(around.c_str(), &outside) != 0) {
        return "could not look at the folder around " + shown + ": " + std::strerror(errno);
    }
    if ((outside.st_mode & S_IWGRP) == 0 || (outside.st_mode & S_IWOTH) != 0) {
        return std::nullopt;
    }
    FileDescriptor fd(::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        return "could not open the folder " + shown + " it made: " + std::strerror(errno);
    }
    if (info.st_uid != ::geteuid() ||
        (info.st_gid != outside.st_gid &&
         ::fchown(fd.get(), static_cast<uid_t>(-1), outside.st_gid) != 0)) {
        return std::nullopt;
    }
    const mode_t mode = (info.st_mode & 07777) | S_IRWXG | S_ISGID;
    if (mode != (info.st_mode & 07777) && ::fchmod(fd.get(), mode) != 0) {
        return "could not let the group write in the folder " + shown +
               ", as it may write in the folder around it: " + std::strerror(errno);
    }
    return std::nullopt;
}

std::string busy(const std::string& folder) {
    return "another signing run is under way in " + folder +
           ", a folder this run would write or tidy; this run changed nothing: run it again once "
           "that one has finished";
}

// One file on its way in: its new bytes beside it, and its previous bytes
// beside it too when it had some, to be put back if a later file cannot be
// moved in; both held by this run until they are moved or removed.
struct StagedFile {
    fs::path path;
    std::optional<HeldTemporaryFile> next;
    std::optional<HeldTemporaryFile> previous;
};

void removeStaged(const std::vector<StagedFile>& staged, std::size_t from) {
    for (std::size_t i = from; i < staged.size(); ++i) {
        if (staged[i].next) {
            ::unlink(staged[i].next->path().c_str());
        }
        if (staged[i].previous) {
            ::unlink(staged[i].previous->path().c_str());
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
            if (::rename(staged[i].previous->path().c_str(), staged[i].path.c_str()) != 0) {
                lost.push_back("could not put back the previous " + shown + ": " +
                               std::strerror(errno));
            }
        } else if (::unlink(staged[i].path.c_str()) != 0 && errno != ENOENT) {
            lost.push_back("could not take back " + shown + ": " + std::strerror(errno));
        }
    }
    return lost;
}

// Removes the folder `path` when it is empty and no run holds it: a folder
// that another run locked meanwhile is that run's tree now.
void removeIfFree(const fs::path& path) {
    const auto lock = FileLock::tryAcquire(path, FileLock::Kind::folder);
    if (lock && *lock) {
        ::rmdir(path.c_str());  // only while empty
    }
}

void removeEachIfFree(const std::vector<fs::path>& made);

// Makes `folder` and its missing parents, naming each in messages; the
// folders it made, outermost first. A folder that another run removes while
// this one makes its way down is made again. Fails having made none.
Result<std::vector<fs::path>, std::string> makeFolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    const auto failed = [&](const std::string& why) {
        removeEachIfFree(folders);
        return why;
    };
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        fs::path current;
        bool again = false;
        for (const fs::path& part : folder) {
            current /= part;
            if (part.empty()) {
                continue;  // what a final "/" gives
            }
            auto found = look(current, "the folder");
            if (!found) {
                return failed(found.error());
            }
            if (*found == FileKind::folder) {
                continue;
            }
            if (*found != FileKind::absent) {
                return failed("could not make the folder " + pathText(current) +
                              ": a file stands where it goes");
            }
            // Making it writes in the folder it lies in: not while a run
            // holds that folder to write in it. Runs that make folders side
            // by side share it.
            const fs::path parent = current.has_parent_path() ? current.parent_path() : ".";
            const auto shared =
                FileLock::tryAcquire(parent, FileLock::Kind::folder, FileLock::Mode::shared);
            if (shared && !*shared) {
                return failed(busy(pathText(parent)));
            }
            const int made = ::mkdir(current.c_str(), 0777);
            const int error = errno;
            if (made == 0) {
                folders.push_back(current);
                if (auto unshared = keepTheGroups(current, parent, pathText(current))) {
                    return failed(*unshared);
                }
                continue;
            }
            if (error == EEXIST) {
                if (auto now = lookAt(current); now && *now == FileKind::folder) {
                    continue;  // another run made it just now; it is not ours to remove
                }
                return failed("could not make the folder " + pathText(current) +
                              ": a file stands where it goes");
            }
            if (error == ENOENT) {
                again = true;  // a folder it lies in went meanwhile
                break;
            }
            return failed("could not make the folder " + pathText(current) + ": " +
                          std::strerror(error) +
                          whyRefused(parent, pathText(parent), Access::write));
        }
        if (!again) {
            return folders;
        }
    }
    return failed("could not make the folder " + pathText(folder) +
                  ": a folder it lies in was removed each time it was made");
}

void removeEachIfFree(const std::vector<fs::path>& made) {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        removeIfFree(*folder);
    }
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

Result<FileKind, int> lookAt(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return FileKind::absent;
        }
        return error;
    }
    return S_ISREG(info.st_mode)   ? FileKind::file
           : S_ISDIR(info.st_mode) ? FileKind::folder
                                   : FileKind::other;
}

Result<FileKind, std::string> look(const fs::path& path, std::string_view what,
                                   const fs::path& named) {
    auto found = lookAt(path);
    if (!found) {
        return "could not look at " + std::string(what) + " " +
               pathText(named.empty() ? path : named) + ": " + std::strerror(found.error());
    }
    return *found;
}

Result<LockedTree, std::string> LockedTree::lock(const fs::path& outFolder) {
    std::vector<fs::path> madeAll;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto made = makeFolders(outFolder);
        if (!made) {
            removeEachIfFree(madeAll);
            return made.error();
        }
        // Named in full: the run works in the tree once it holds it.
        for (const fs::path& folder : *made) {
            std::error_code ec;
            madeAll.push_back(fs::absolute(folder, ec));
        }
        auto lock = FileLock::tryAcquire(outFolder, FileLock::Kind::folder);
        if (!lock) {
            if (auto now = lookAt(outFolder); now && *now == FileKind::absent) {
                continue;  // another run removed it, empty, as it had made it
            }
            removeEachIfFree(madeAll);
            return printable(continuing(lock.error().message)) +
                   whyRefused(outFolder, pathText(outFolder), Access::read);
        }
        if (!*lock) {
            // Another run holds it: what this run made is that run's tree now.
            return busy(pathText(outFolder));
        }
        if (struct statfs system{};
            ::fstatfs((*lock)->descriptor(), &system) == 0 && system.f_type == kFuseMagic) {
            warn("the folder " + pathText(outFolder) +
                 " is on a FUSE file system, whose locks may not reach runs that work in the same "
                 "files by another path (the folder a mirror such as bindfs or sshfs shows): sign "
                 "in it through one path only");
        }
        const int startFolder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (startFolder < 0 || ::fchdir((*lock)->descriptor()) != 0) {
            const int error = errno;
            if (startFolder >= 0) {
                ::close(startFolder);
            }
            return "could not work in the folder " + pathText(outFolder) + ": " +
                   std::strerror(error);
        }
        return LockedTree(std::move(**lock), outFolder, startFolder, std::move(madeAll));
    }
    removeEachIfFree(madeAll);
    return "could not make the folder " + pathText(outFolder) +
           ": another run removed it each time it was made";
}

LockedTree::LockedTree(FileLock lock, fs::path folder, int startFolder,
                       std::vector<fs::path> madeOutside)
    : lock_(std::move(lock)),
      folder_(std::move(folder)),
      startFolder_(startFolder),
      madeOutside_(std::move(madeOutside)) {}

LockedTree::LockedTree(LockedTree&& other) noexcept
    : lock_(std::move(other.lock_)),
      folder_(std::move(other.folder_)),
      startFolder_(std::exchange(other.startFolder_, -1)),
      held_(std::move(other.held_)),
      madeOutside_(std::move(other.madeOutside_)),
      madeInside_(std::move(other.madeInside_)) {}

LockedTree::~LockedTree() {
    if (startFolder_ >= 0) {
        ::close(startFolder_);
    }
}

std::string LockedTree::shown(const fs::path& inside) const {
    return pathText(inside.empty() ? folder_ : folder_ / inside);
}

std::string LockedTree::refused(const fs::path& inside, Access need) const {
    return whyRefused(inside.empty() ? "." : inside, shown(inside), need);
}

std::optional<std::string> LockedTree::read(const fs::path& inside, std::string_view what,
                                            std::string& error) const {
    return readFile(inside, what, error, shown(inside));
}

Result<FileKind, std::string> LockedTree::look(const fs::path& inside,
                                               std::string_view what) const {
    return signtool::look(inside.empty() ? "." : inside, what, shown(inside));
}

LockedTree::MaybeFile LockedTree::readIfThere(const fs::path& inside, std::string_view what) const {
    MaybeFile file;
    const auto found = look(inside, what);
    if (!found) {
        file.there = true;
        file.error = found.error();
        file.unread = true;
        return file;
    }
    file.there = *found != FileKind::absent;
    if (file.there) {
        file.bytes = read(inside, what, file.error);
        file.unread = !file.bytes && *found == FileKind::file;
    }
    return file;
}

Result<std::vector<std::string>, std::string> LockedTree::list(const fs::path& inside) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(inside.empty() ? "." : inside, ec), end; !ec && it != end;
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        return "could not list the folder " + shown(inside) + ": " + ec.message();
    }
    std::sort(names.begin(), names.end());
    return names;
}

Result<std::vector<std::pair<std::string, std::string>>, std::string> LockedTree::lockFolders(
    const std::vector<std::string>& inside) {
    std::vector<std::pair<std::string, std::string>> unopened;
    for (const std::string& folder : inside) {
        if (folder.empty() || holds(folder)) {
            continue;
        }
        // Opened once first for the system's reason when it cannot be: a
        // folder this user may not read is none this run can lock or tidy.
        if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            ::close(fd);
        } else {
            if (errno != ENOENT) {  // gone meanwhile: nothing left to lock
                unopened.emplace_back(folder, "could not open the folder " + shown(folder) + ": " +
                                                  std::strerror(errno) +
                                                  refused(folder, Access::read));
            }
            continue;
        }
        auto lock = FileLock::tryAcquire(folder, FileLock::Kind::folder);
        if (!lock) {
            unopened.emplace_back(folder, "could not lock the folder " + shown(folder) + ": " +
                                              printable(lock.error().cause()));
            continue;
        }
        if (!*lock) {
            return busy(shown(folder));
        }
        held_.emplace_back(folder, std::move(**lock));
    }
    return unopened;
}

bool LockedTree::holds(const fs::path& inside) const {
    return inside.empty() || std::any_of(held_.begin(), held_.end(),
                                         [&](const auto& held) { return held.first == inside; });
}

std::optional<std::string> LockedTree::makeFolder(const fs::path& inside) {
    auto found = look(inside, "the folder");
    if (!found) {
        return found.error();
    }
    if (*found == FileKind::absent) {
        const fs::path around = inside.parent_path();
        if (::mkdir(inside.c_str(), 0777) == 0) {
            madeInside_.push_back(inside);
            if (auto unshared =
                    keepTheGroups(inside, around.empty() ? "." : around, shown(inside))) {
                return unshared;
            }
        } else if (errno != EEXIST) {
            return "could not make the folder " + shown(inside) + ": " + std::strerror(errno) +
                   refused(around, Access::write);
        }
        found = look(inside, "the folder");
        if (!found) {
            return found.error();
        }
    }
    if (*found != FileKind::folder) {
        return "could not make the folder " + shown(inside) + ": a file stands where it goes";
    }
    auto lock = FileLock::tryAcquire(inside, FileLock::Kind::folder);
    if (!lock) {
        return "could not lock the folder " + shown(inside) + ": " +
               printable(lock.error().cause());
    }
    if (!*lock) {
        return busy(shown(inside));
    }
    held_.emplace_back(inside, std::move(**lock));
    return std::nullopt;
}

void LockedTree::removeMadeFolders() {
    // Held by this run, so that no other run is in them: removed as they are.
    for (auto folder = madeInside_.rbegin(); folder != madeInside_.rend(); ++folder) {
        ::rmdir(folder->c_str());  // only while empty
    }
    madeInside_.clear();
    if (madeOutside_.empty()) {
        return;
    }
    // The tree itself, held too, when its name still gives it; then the
    // folders it lies in, as far as no other run holds them.
    if (!stillNamed() || ::rmdir(madeOutside_.back().c_str()) != 0) {
        return;  // not empty: the folders around it are not either
    }
    madeOutside_.pop_back();
    removeEachIfFree(madeOutside_);
    madeOutside_.clear();
}

bool LockedTree::stillNamed() const {
    const auto named = FileLock::names(folder_, lock_.descriptor(), true, startFolder_);
    return named && *named;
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
        const auto found = look(file.path, "the file to replace");
        if (!found) {
            removeStaged(staged, 0);
            return found.error() + unchanged;
        }
        if (*found == FileKind::file) {
            std::string error;
            previous = read(file.path, "the file to replace", error);
            if (!previous) {
                removeStaged(staged, 0);
                return error + unchanged;
            }
        }
        auto next = writeHeldTemporaryFileBeside(file.path, file.bytes, shown(file.path));
        if (!next) {
            removeStaged(staged, 0);
            return continuing(next.error().message) +
                   refused(file.path.parent_path(), Access::write) + unchanged;
        }
        staged.push_back({file.path, std::move(next).value(), std::nullopt});
        if (previous) {
            auto kept = writeHeldTemporaryFileBeside(file.path, *previous, shown(file.path));
            if (!kept) {
                removeStaged(staged, 0);
                return continuing(kept.error().message) + unchanged;
            }
            staged.back().previous.emplace(std::move(kept).value());
        }
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (auto moved =
                moveIntoPlace(staged[i].next->path(), staged[i].path, shown(staged[i].path));
            !moved) {
            const auto lost = putBack(staged, i, *this);
            removeStaged(staged, i);
            std::string message = continuing(moved.error().message) +
                                  refused(staged[i].path.parent_path(), Access::write);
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
            ::unlink(each.previous->path().c_str());
        }
    }
    return std::nullopt;
}

Tidied LockedTree::tidy(const fs::path& inside, const std::vector<std::string_view>& names,
                        bool besideBrokenChannel) const {
    Tidied tidied;
    std::optional<FileLock> whileTidied;
    if (!holds(inside)) {
        auto lock = FileLock::tryAcquire(inside, FileLock::Kind::folder);
        tidied.opened = lock && *lock;
        if (!lock) {
            tidied.problems.push_back("could not look into the folder " + shown(inside) +
                                      " to tidy it: " + printable(lock.error().cause()) +
                                      refused(inside, Access::read) + "; it is left as it is");
            return tidied;
        }
        if (!*lock) {
            tidied.inUse = true;
            tidied.problems.push_back("another signing run is under way in " + shown(inside) +
                                      "; it is left as it is");
            return tidied;
        }
        whileTidied.emplace(std::move(**lock));
    }
    const auto listed = list(inside);
    if (!listed) {
        tidied.problems.push_back(listed.error());
        return tidied;
    }
    for (const std::string& name : *listed) {
        // Only a name a temporary may have is looked at further.
        if (leftoverFate(name, names, true, false, LockTry::taken) == LeftoverFate::notALeftover) {
            continue;
        }
        const fs::path path = inside / name;
        struct stat there {};
        if (::lstat(path.c_str(), &there) != 0) {
            continue;  // gone meanwhile
        }
        LockTry lock = LockTry::failed;
        int reason = 0;
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) {
            reason = errno;
        } else if (const auto taken = FileLock::lockWhileNamed(
                       fd.get(), path, FileLock::Mode::exclusive, false, false);
                   !taken) {
            reason = taken.error();
        } else if (*taken == FileLock::Named::elsewhere) {
            continue;  // locked what the name gave a moment ago, not what it gives now
        } else {
            lock = *taken == FileLock::Named::held ? LockTry::taken : LockTry::held;
        }
        switch (leftoverFate(name, names, S_ISREG(there.st_mode), besideBrokenChannel, lock)) {
            case LeftoverFate::notALeftover:
                break;
            case LeftoverFate::remove:
                if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                    const int error = errno;
                    tidied.problems.push_back(
                        "could not remove " + shown(path) +
                        ", which a run that did not finish left: " + std::strerror(error) +
                        refused(inside, Access::write));
                }
                break;
            case LeftoverFate::keepForMending:
                tidied.keptForMending.push_back(path);
                break;
            case LeftoverFate::keepInUse:
                tidied.inUse = true;
                tidied.problems.push_back(
                    shown(path) +
                    " is held by another signing run under way in that folder, which this run's "
                    "locks did not keep out; it is left as it is");
                break;
            case LeftoverFate::keepUnknown:
                tidied.problems.push_back("could not tell whether a run still writes " +
                                          shown(path) + ": " + std::strerror(reason) +
                                          "; it is left as it is");
                break;
        }
    }
    return tidied;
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
