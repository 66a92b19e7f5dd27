#include "ScourletCore/platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "support/KernelLocks.h"
#include "support/TempDir.h"

namespace scourlet {
namespace {

namespace fs = std::filesystem;
using Kind = FileLock::Kind;

// Whether `path` can be locked now without waiting. flock() locks belong to
// an open file, so one process locking twice shows what another would see.
bool lockableNow(const fs::path& path, Kind kind) {
    const auto tried = FileLock::tryAcquire(path, kind);
    EXPECT_TRUE(tried.ok()) << path << ": " << tried.error().message;
    return tried && tried->has_value();
}

// Whether a process waits in flock() for the file or folder `path` now, as
// the kernel's table of locks shows.
bool someoneWaitsFor(const fs::path& path) {
    const auto locks = testing::flockLocksOn(path);
    return std::any_of(locks.begin(), locks.end(),
                       [](const testing::KernelLock& lock) { return lock.waiting; });
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(FileLock, AHolderExcludesOthersUntilItLetsGo) {
    testing::TempDir dir;
    fs::create_directories(dir / "tree");
    const struct {
        Kind kind;
        fs::path path;
    } cases[] = {{Kind::lockFile, dir / "install.lock"}, {Kind::folder, dir / "tree"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        {
            auto held = FileLock::acquire(c.path, c.kind);
            ASSERT_TRUE(held.ok()) << held.error().message;
            EXPECT_FALSE(lockableNow(c.path, c.kind));
        }
        EXPECT_TRUE(lockableNow(c.path, c.kind));
    }
    // A lock file is made private; a folder gains no file.
    EXPECT_EQ(fs::status(dir / "install.lock").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_empty(dir / "tree"));
}

// The folder kind: a folder held, and other folders tried while it is, by
// each name they can be given. The lock is the folder's, whatever reaches
// it; the folders inside and around it are free.
TEST(FileLock, AFolderExcludesEveryNameOfItAndNoOtherFolder) {
    testing::TempDir dir;
    const fs::path tree = dir / "releases" / "tree";
    const fs::path deep = tree / "beta" / "deep";
    fs::create_directories(deep);
    fs::create_directories(dir / "releases" / "other");
    fs::create_directory_symlink(tree, dir / "link");
    const struct {
        fs::path held;
        fs::path tried;
        bool free;
    } cases[] = {
        {tree, tree, false},
        {tree, dir / "link", false},
        {tree, tree / "beta" / ".." / ".." / "tree", false},
        {tree, fs::relative(tree, fs::current_path()), false},
        {tree, tree / "beta", true},
        {tree, dir / "releases", true},
        {tree, dir / "releases" / "other", true},
        {deep, dir / "link" / "beta" / "deep", false},
        {deep, tree, true},
        {deep, tree / "beta", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("held " + c.held.string() + ", tried " + c.tried.string());
        auto lock = FileLock::acquire(c.held, Kind::folder);
        ASSERT_TRUE(lock.ok()) << lock.error().message;
        EXPECT_EQ(lockableNow(c.tried, Kind::folder), c.free);
    }
}

// Shared holders of a folder exclude only an exclusive one: processes that
// make folders side by side in it, and one that writes in it.
TEST(FileLock, SharedHoldersExcludeOnlyAnExclusiveOne) {
    testing::TempDir dir;
    using Mode = FileLock::Mode;
    const struct {
        Mode held;
        Mode tried;
        bool free;
    } cases[] = {
        {Mode::exclusive, Mode::exclusive, false},
        {Mode::exclusive, Mode::shared, false},
        {Mode::shared, Mode::exclusive, false},
        {Mode::shared, Mode::shared, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.held)) + " then " +
                     std::to_string(static_cast<int>(c.tried)));
        auto held = FileLock::acquire(dir.path(), Kind::folder, c.held);
        ASSERT_TRUE(held.ok()) << held.error().message;
        const auto tried = FileLock::tryAcquire(dir.path(), Kind::folder, c.tried);
        ASSERT_TRUE(tried.ok()) << tried.error().message;
        EXPECT_EQ(tried->has_value(), c.free);
    }
}

// A holder that waited on what the path named when it began, while someone
// put something else there, holds what the path names once it has the lock.
TEST(FileLock, AWaiterEndsUpHoldingWhatThePathNamesNow) {
    testing::TempDir dir;
    fs::create_directories(dir / "tree");
    const struct {
        Kind kind;
        fs::path path;
        std::function<void()> replace;
    } cases[] = {
        {Kind::lockFile, dir / "install.lock",
         [&] {
             testing::writeFile(dir / "new.lock", "");
             fs::rename(dir / "new.lock", dir / "install.lock");
         }},
        {Kind::lockFile, dir / "install.lock", [&] { fs::remove(dir / "install.lock"); }},
        {Kind::folder, dir / "tree",
         [&] {
             fs::remove_all(dir / "old-tree");
             fs::rename(dir / "tree", dir / "old-tree");
             fs::create_directory(dir / "tree");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<FileLock> first;
        {
            auto held = FileLock::acquire(c.path, c.kind);
            ASSERT_TRUE(held.ok()) << held.error().message;
            first.emplace(std::move(held).value());
        }
        auto waiter =
            std::async(std::launch::async, [&] { return FileLock::acquire(c.path, c.kind); });
        ASSERT_TRUE(eventually([&] { return someoneWaitsFor(c.path); }));
        c.replace();
        first.reset();
        auto second = waiter.get();
        ASSERT_TRUE(second.ok()) << second.error().message;
        EXPECT_FALSE(lockableNow(c.path, c.kind));
    }
}

// A wait with a deadline ends then without the lock, or with it as soon as
// the holder lets go.
TEST(FileLock, AWaitBeforeADeadlineEndsThenOrWithTheLock) {
    using namespace std::chrono_literals;
    testing::TempDir dir;
    const fs::path path = dir / "settings.json.lock";
    std::optional<FileLock> held;
    {
        auto taken = FileLock::acquire(path);
        ASSERT_TRUE(taken.ok()) << taken.error().message;
        held.emplace(std::move(taken).value());
    }
    const auto began = std::chrono::steady_clock::now();
    const auto late = FileLock::acquireBefore(path, began + 150ms);
    ASSERT_TRUE(late.ok()) << late.error().message;
    EXPECT_FALSE(late->has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - began, 150ms);

    auto waiter = std::async(std::launch::async, [&] {
        return FileLock::acquireBefore(path, std::chrono::steady_clock::now() + 60s);
    });
    std::this_thread::sleep_for(50ms);
    held.reset();
    const auto got = waiter.get();
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_TRUE(got->has_value());
    EXPECT_FALSE(lockableNow(path, Kind::lockFile));
}

TEST(FileLock, FailsNamingWhatItCouldNotOpen) {
    testing::TempDir dir;
    testing::writeFile(dir / "file", "not a folder");
    fs::create_symlink(dir / "elsewhere.lock", dir / "link.lock");
    const struct {
        Kind kind;
        fs::path path;
        std::string says;
        int reason;
    } cases[] = {
        {Kind::lockFile, dir / "missing" / "install.lock",
         "Could not open the lock file \"" + (dir / "missing" / "install.lock").string() +
             "\": No such file or directory",
         ENOENT},
        {Kind::lockFile, dir / "link.lock",
         "Could not open the lock file \"" + (dir / "link.lock").string() +
             "\": Too many levels of symbolic links",
         ELOOP},
        {Kind::folder, dir / "missing",
         "Could not open the folder \"" + (dir / "missing").string() +
             "\": No such file or directory",
         ENOENT},
        {Kind::folder, dir / "file",
         "Could not open the folder \"" + (dir / "file").string() + "\": Not a directory", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const bool wait : {true, false}) {
            const auto error = wait ? FileLock::acquire(c.path, c.kind).error()
                                    : FileLock::tryAcquire(c.path, c.kind).error();
            EXPECT_EQ(error.message, c.says);
            // The reason itself, not read back out of the text.
            EXPECT_EQ(error.reason, c.reason);
            EXPECT_EQ(error.cause(), std::strerror(c.reason));
        }
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere.lock"));
}

// Whether a path still names the file a process holds open: the same file,
// or another put in its place, or nothing; a symbolic link followed or
// taken as itself.
TEST(FileLock, NamesTellsWhetherAPathStillGivesTheOpenFile) {
    testing::TempDir dir;
    testing::writeFile(dir / "held", "held");
    testing::writeFile(dir / "other", "other");
    fs::create_symlink(dir / "held", dir / "link");
    const int fd = ::open((dir / "held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct {
        const char* name;
        std::function<void()> change;
        fs::path path;
        bool followLinks;
        bool names;
    } cases[] = {
        {"the same file", [] {}, dir / "held", false, true},
        {"a link to it, followed", [] {}, dir / "link", true, true},
        {"a link to it, taken as itself", [] {}, dir / "link", false, false},
        {"another file moved in its place", [&] { fs::rename(dir / "other", dir / "held"); },
         dir / "held", false, false},
        {"nothing there", [&] { fs::remove(dir / "held"); }, dir / "held", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto named = FileLock::names(c.path, fd, c.followLinks);
        ASSERT_TRUE(named.ok()) << std::strerror(named.error());
        EXPECT_EQ(*named, c.names);
    }
    ::close(fd);
}

TEST(FileLock, TakesOverALockItsProcessKeptOpenButNoOtherHoldersLock) {
    testing::TempDir dir;
    const fs::path path = dir / "app.lock";
    // As a process leaves it to the program it executes: the file open and
    // locked, kept across exec(), and no FileLock owning it.
    const int kept = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(kept, 0);
    ASSERT_EQ(::flock(kept, LOCK_EX | LOCK_NB), 0);
    {
        const std::optional<FileLock> adopted = FileLock::adopt(kept);
        ASSERT_TRUE(adopted.has_value());
        EXPECT_NE(::fcntl(kept, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_FALSE(lockableNow(path, Kind::lockFile));
    }
    EXPECT_TRUE(lockableNow(path, Kind::lockFile));
    EXPECT_EQ(::fcntl(kept, F_GETFD), -1) << "closed with the lock";

    auto holder = FileLock::tryAcquire(path);
    ASSERT_TRUE(holder && holder->has_value());
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const int descriptor : {other, folder}) {
        ASSERT_GE(descriptor, 0);
        EXPECT_FALSE(FileLock::adopt(descriptor).has_value());
        EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "closed";
    }
    EXPECT_FALSE(lockableNow(path, Kind::lockFile)) << "the holder keeps its lock";
    EXPECT_FALSE(FileLock::adopt(-1).has_value());
}

}  // namespace
}  // namespace scourlet
