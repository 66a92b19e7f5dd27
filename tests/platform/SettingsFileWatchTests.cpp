#include "ScourletCore/platform/SettingsFileWatch.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace scourlet {
namespace {

namespace fs = std::filesystem;
using testing::ManualMainQueue;
using testing::TempDir;
using testing::writeFile;

// Runs what the watch posts until `condition` holds or `limit` has passed.
bool runUntil(ManualMainQueue& queue, const std::function<bool()>& condition,
              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        queue.runAll();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// How one writer or another changes the settings file under a running
// program, and what the program must then hold under "k".
struct Change {
    const char* name;
    // Where the store's file is, below the case's folder.
    const char* file;
    // What is there before the watch starts.
    std::function<void(const fs::path& dir)> before;
    std::function<void(const fs::path& dir)> change;
    std::optional<std::int64_t> after;
};

void replaceByRename(const fs::path& file, std::int64_t value) {
    FileUserDefaults writer(file);
    writer.setInteger("k", value);
    ASSERT_TRUE(writer.synchronize());
}

TEST(SettingsFileWatchTest, WhatOthersWriteToTheFileReachesTheObserversOnce) {
    const Change changes[] = {
        {"another writer replaces it by a rename", "suite.json",
         [](const fs::path& dir) { replaceByRename(dir / "suite.json", 1); },
         [](const fs::path& dir) { replaceByRename(dir / "suite.json", 2); }, 2},
        {"an editor writes it in place", "suite.json",
         [](const fs::path& dir) { writeFile(dir / "suite.json", R"({"k": 1})"); },
         [](const fs::path& dir) { writeFile(dir / "suite.json", R"({"k": 2, "other": 1})"); }, 2},
        {"it is removed", "suite.json",
         [](const fs::path& dir) { writeFile(dir / "suite.json", R"({"k": 1})"); },
         [](const fs::path& dir) { fs::remove(dir / "suite.json"); }, std::nullopt},
        {"it is made where there was none", "suite.json", [](const fs::path&) {},
         [](const fs::path& dir) { writeFile(dir / "suite.json", R"({"k": 3})"); }, 3},
        {"its folder, and the one above, are made after the start", "config/scourlet/suite.json",
         [](const fs::path&) {},
         [](const fs::path& dir) {
             replaceByRename(dir / "config" / "scourlet" / "suite.json", 4);
         },
         4},
        {"its folder is moved away and another made in its place", "scourlet/suite.json",
         [](const fs::path& dir) { writeFile(dir / "scourlet" / "suite.json", R"({"k": 1})"); },
         [](const fs::path& dir) {
             fs::rename(dir / "scourlet", dir / "scourlet.old");
             writeFile(dir / "scourlet.new" / "suite.json", R"({"k": 5})");
             fs::rename(dir / "scourlet.new", dir / "scourlet");
         },
         5},
        {"the file behind its symbolic link is replaced", "suite.json",
         [](const fs::path& dir) {
             replaceByRename(dir / "dotfiles" / "real.json", 1);
             fs::create_symlink(dir / "dotfiles" / "real.json", dir / "suite.json");
         },
         [](const fs::path& dir) { replaceByRename(dir / "dotfiles" / "real.json", 6); }, 6},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.path());
        c.before(dir.path());
        auto store = std::make_shared<FileUserDefaults>(dir / c.file);
        auto queue = std::make_shared<ManualMainQueue>();
        int calls = 0;
        std::optional<std::int64_t> seen;
        auto observing = store->observe("k", [&] {
            ++calls;
            seen = store->contains("k") ? std::optional(store->integerForKey("k")) : std::nullopt;
        });
        const std::optional<std::int64_t> before =
            store->contains("k") ? std::optional(store->integerForKey("k")) : std::nullopt;
        {
            SettingsFileWatch watch(store, queue);
            ASSERT_TRUE(watch.start().ok());
            ASSERT_TRUE(runUntil(*queue, [&] { return queue->pendingCount() == 0; }));
            EXPECT_EQ(calls, 0) << "the look at the start found nothing new";

            c.change(dir.path());
            // Nothing but the watch tells the store: no read happens here.
            EXPECT_TRUE(runUntil(*queue, [&] { return calls > 0; })) << "no observer was called";
            // Whatever else the folder reported is looked at too, to no effect.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            queue->runAll();
        }
        EXPECT_EQ(calls, before != c.after ? 1 : 0);
        EXPECT_EQ(seen, c.after);
    }
}

TEST(SettingsFileWatchTest, StopsAtOnceAndPostsNothingForAStoreThatWent) {
    TempDir dir;
    auto queue = std::make_shared<ManualMainQueue>();
    auto store = std::make_shared<FileUserDefaults>(dir / "suite.json");
    std::weak_ptr<FileUserDefaults> gone = store;
    const auto start = std::chrono::steady_clock::now();
    {
        SettingsFileWatch watch(store, queue);
        ASSERT_TRUE(watch.start().ok());
        ASSERT_TRUE(runUntil(*queue, [&] { return queue->pendingCount() == 0; }));
        store.reset();
        EXPECT_TRUE(gone.expired()) << "the watch does not keep the store";
        writeFile(dir / "suite.json", R"({"k": 1})");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    queue->runAll();  // what was posted finds no store, and does nothing
}

}  // namespace
}  // namespace scourlet
