#include "app/process/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace scourlet::app {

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

}  // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FolderWatch::Armed FolderWatch::arm(const std::filesystem::path& folder) {
    // The kernel gives a folder's watch its number again when it is watched
    // already, and a new number to another folder.
    const auto watch = [this](int& watched, const std::filesystem::path& path, std::uint32_t mask) {
        const int number = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, path.c_str(), mask);
        if (number >= 0 && number == watched) {
            return Armed::same;
        }
        const bool watchedOne = watched >= 0;
        if (watchedOne) {
            // The folder moved away, when it is still there: what happens in
            // it no longer matters.
            ::inotify_rm_watch(fd_, watched);
        }
        watched = number;
        if (number >= 0) {
            return Armed::another;
        }
        return watchedOne ? Armed::lost : Armed::none;
    };
    const Armed armed = watch(watched_, folder, kReported);
    const Armed parent = watch(watchedParent_, folder.parent_path(), kReportedOfParent);
    // Another folder around it: what happened before it was watched is
    // looked at too.
    return armed == Armed::same && parent == Armed::another ? Armed::another : armed;
}

bool FolderWatch::changed() {
    // Which event it was does not matter: the caller looks at what is there.
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t got = fd_ < 0 ? -1 : ::read(fd_, buffer, sizeof buffer);
        if (got > 0) {
            any = true;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return any;  // EAGAIN: all read
        }
    }
}

}  // namespace scourlet::app
