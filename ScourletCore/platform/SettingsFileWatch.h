// SettingsFileWatch: has a settings store take up, while the program runs,
// what others write to its file: another copy of the program under another
// display of the same user, or a person editing the file.
//
// A thread of its own waits for the file's folder to tell (FolderWatch) that
// the file was made, written, replaced, renamed away or removed, or that its
// folder was made, removed or moved away; nothing is looked at in between.
// Each time, it posts the store's refresh() to the main queue, which reads the
// file and calls the observers of every key another writer changed there, on
// the main thread; many changes before the main thread gets to it make one
// refresh. One refresh is posted as the watch starts, for what came before it.
// A settings file behind a symbolic link is followed at its target too. Where
// the system offers no watching, the file is looked at once a second instead.
//
//   auto defaults = FileUserDefaults::suite(kApplicationSuiteName);
//   SettingsFileWatch watch(defaults, mainQueue);
//   if (auto started = watch.start(); !started) warn(started.error().message);
//
// The destructor stops the thread at once (it never waits on anything but
// the folder and its own wake-up); a refresh already posted still runs,
// unless the store is gone by then.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "ScourletCore/platform/FileUserDefaults.h"
#include "ScourletCore/platform/MainQueue.h"
#include "ScourletCore/platform/Result.h"

namespace scourlet {

class SettingsFileWatch {
public:
    // How often the file is looked at where folders cannot be watched.
    static constexpr std::chrono::milliseconds kLookWithoutWatching{1000};

    SettingsFileWatch(std::shared_ptr<FileUserDefaults> store, std::shared_ptr<MainQueue> queue);
    ~SettingsFileWatch();
    SettingsFileWatch(const SettingsFileWatch&) = delete;
    SettingsFileWatch& operator=(const SettingsFileWatch&) = delete;

    // Starts the thread. Fails, naming the system's reason, when no thread
    // or no wake-up pipe could be made: then the store's values still take
    // up another writer's changes at each read, but no observer is told.
    // Started already: nothing happens.
    [[nodiscard]] Result<void, Error> start();

private:
    void run();
    void postRefresh();

    const std::weak_ptr<FileUserDefaults> store_;
    const std::filesystem::path file_;
    const std::shared_ptr<MainQueue> queue_;
    // Set while a refresh waits in the queue; shared with the work posted.
    const std::shared_ptr<std::atomic<bool>> refreshQueued_ =
        std::make_shared<std::atomic<bool>>(false);
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace scourlet
