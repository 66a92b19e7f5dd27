#include "ScourletCore/platform/SettingsFileWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "ScourletCore/platform/FolderWatch.h"

namespace scourlet {

SettingsFileWatch::SettingsFileWatch(std::shared_ptr<FileUserDefaults> store,
                                     std::shared_ptr<MainQueue> queue)
    : store_(store), file_(store->file()), queue_(std::move(queue)) {}

SettingsFileWatch::~SettingsFileWatch() {
    if (thread_.joinable()) {
        const char stop = 0;
        while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (const int fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

Result<void, Error> SettingsFileWatch::start() {
    if (thread_.joinable()) {
        return {};
    }
    if (wake_[0] < 0 && ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return Error{std::string("could not make a pipe: ") + std::strerror(errno)};
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        return Error{std::string("could not start a thread: ") + error.what()};
    }
    return {};
}

void SettingsFileWatch::postRefresh() {
    if (refreshQueued_->exchange(true)) {
        return;  // the one waiting reads what this change made too
    }
    queue_->post([store = store_, queued = refreshQueued_] {
        // Cleared first: a change from here on posts another refresh.
        queued->store(false);
        if (const auto alive = store.lock()) {
            alive->refresh();
        }
    });
}

void SettingsFileWatch::run() {
    FolderWatch watch;
    // The file behind a symbolic link at the file's place, which writes
    // replace, in a folder of its own.
    std::optional<FolderWatch> targetWatch;
    bool look = true;
    for (;;) {
        if (look) {
            // Armed before the look, so that nothing after it goes unheard.
            watch.armForFile(file_);
            std::filesystem::path target;
            if (const auto store = store_.lock()) {
                target = store->fileWritten();
            } else {
                return;
            }
            if (target == file_) {
                targetWatch.reset();
            } else {
                if (!targetWatch) {
                    targetWatch.emplace();
                }
                targetWatch->armForFile(target);
            }
            postRefresh();
        }
        pollfd fds[] = {{wake_[0], POLLIN, 0},
                        {watch.descriptor(), POLLIN, 0},
                        {targetWatch ? targetWatch->descriptor() : -1, POLLIN, 0}};
        const bool watching = watch.descriptor() >= 0;
        const int ready = ::poll(fds, std::size(fds),
                                 watching ? -1 : static_cast<int>(kLookWithoutWatching.count()));
        if (ready < 0) {
            if (errno != EINTR) {
                // Out of kernel memory, say: a look a second later.
                pollfd wake{wake_[0], POLLIN, 0};
                if (::poll(&wake, 1, static_cast<int>(kLookWithoutWatching.count())) > 0) {
                    return;
                }
                look = true;
            } else {
                look = false;
            }
            continue;
        }
        if (fds[0].revents != 0) {
            return;
        }
        // Both are read, so that neither stays readable.
        const bool changed = watch.changed();
        const bool targetChanged = targetWatch && targetWatch->changed();
        look = ready == 0 || changed || targetChanged;
    }
}

}  // namespace scourlet
