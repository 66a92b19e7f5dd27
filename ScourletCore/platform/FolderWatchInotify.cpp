#include "ScourletCore/platform/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace scourlet {

namespace {

// Entries that go, are renamed away or replaced by a rename; the folder
// itself removed or moved. The kernel adds IN_IGNORED (the watch is gone with
// its folder), IN_UNMOUNT and IN_Q_OVERFLOW (events were lost): each of them
// is a change too.
constexpr std::uint32_t kReported = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// The folder it is in: only its going (a runtime folder moved away and made
// again), which the folder inside it does not report.
constexpr std::uint32_t kReportedOfParent = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A file's folder: the file made, written, replaced, renamed away, removed,
// its mode or times changed; the folder itself removed or moved. Opens and
// single writes are not: a writer that closes the file is heard once.
constexpr std::uint32_t kReportedForFile = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO |
                                           IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF |
                                           IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// The folder around it, or the nearest one there when it is missing: the
// next folder down made or put there by a rename, and its own going.
constexpr std::uint32_t kReportedAboveFile =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

}  // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The kernel gives a folder's watch its number again when it is watched
// already (taking the new mask), and a new number to another folder.
FolderWatch::Armed FolderWatch::watchFolder(Watch& watch, const std::filesystem::path& path,
                                            unsigned mask, std::string onlyEntry) {
    const int number = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, path.c_str(), mask);
    watch.onlyEntry = std::move(onlyEntry);
    if (number >= 0 && number == watch.number) {
        return Armed::same;
    }
    const bool watchedOne = watch.number >= 0;
    if (watchedOne) {
        // The folder moved away, when it is still there: what happens in
        // it no longer matters.
        ::inotify_rm_watch(fd_, watch.number);
    }
    watch.number = number;
    if (number >= 0) {
        return Armed::another;
    }
    return watchedOne ? Armed::lost : Armed::none;
}

FolderWatch::Armed FolderWatch::arm(const std::filesystem::path& folder) {
    const Armed armed = watchFolder(folder_, folder, kReported, {});
    const Armed parent = watchFolder(parent_, folder.parent_path(), kReportedOfParent, {});
    // Another folder around it: what happened before it was watched is
    // looked at too.
    return armed == Armed::same && parent == Armed::another ? Armed::another : armed;
}

FolderWatch::Armed FolderWatch::armForFile(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    const Armed armed = watchFolder(folder_, folder, kReportedForFile, file.filename().string());
    // Above it, the nearest folder that is there, for the next one down: the
    // file's folder when that is there or only it is missing.
    std::filesystem::path next = folder;
    Armed parent = Armed::none;
    for (std::filesystem::path above = folder.parent_path();;
         next = above, above = above.parent_path()) {
        parent = watchFolder(parent_, above, kReportedAboveFile, next.filename().string());
        if (parent == Armed::same || parent == Armed::another || fd_ < 0 || above.empty() ||
            above == above.root_path()) {
            break;
        }
    }
    return armed == Armed::same && parent == Armed::another ? Armed::another : armed;
}

bool FolderWatch::reports(const Watch& watch, int number, const char* name, unsigned length) const {
    if (number != watch.number) {
        return false;
    }
    // An event of the folder itself (its going, the watch ending) has no name.
    return watch.onlyEntry.empty() || length == 0 ||
           std::string_view(name, ::strnlen(name, length)) == watch.onlyEntry;
}

bool FolderWatch::changed() {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t got = fd_ < 0 ? -1 : ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return any;  // EAGAIN: all read
        }
        // Which event it was does not matter, only whether it is one the
        // arming asked for: the caller looks at what is there.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            if ((event.mask & IN_Q_OVERFLOW) != 0 || reports(folder_, event.wd, name, event.len) ||
                reports(parent_, event.wd, name, event.len)) {
                any = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
}

}  // namespace scourlet
