// The guard over a real lock and socket in a folder of the test: two guards in
// one process meet as two starts of the program would (the lock is taken per
// open file, so they exclude each other here too).
#include "app/shell/SingleInstanceGuard.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ScourletCore/platform/FileDescriptor.h"
#include "ScourletCore/platform/FileLock.h"
#include "support/TempDir.h"

namespace scourlet::app {
namespace {

namespace fs = std::filesystem;
using Outcome = SingleInstanceGuard::Outcome;
using namespace std::chrono_literals;

// Short limits: these waits run for real.
const InstanceStart::Limits kShort{.patience = 400ms, .retryPause = 20ms, .probeWait = 400ms};
const std::function<bool()> kNever = [] { return false; };

class SingleInstanceGuardTest : public ::testing::Test {
protected:
    fs::path folder() const { return dir_ / "scourlet"; }

    // A guard that holds the lock and answers, counting the requests it took.
    std::unique_ptr<SingleInstanceGuard> runningInstance() {
        auto guard = std::make_unique<SingleInstanceGuard>(folder());
        EXPECT_EQ(guard->acquire(kShort, kNever), Outcome::instance);
        EXPECT_TRUE(guard->listen(
            [this] {
                ++showsTaken_;
                return true;
            },
            [this] { ++handedOver_; }));
        return guard;
    }

    testing::TempDir dir_;
    std::atomic<int> showsTaken_{0};
    std::atomic<int> handedOver_{0};
};

TEST_F(SingleInstanceGuardTest, ALaterStartIsAnsweredByTheInstance) {
    const auto first = runningInstance();
    SingleInstanceGuard second(folder());
    EXPECT_EQ(second.acquire(kShort, kNever), Outcome::shown);
    EXPECT_EQ(showsTaken_, 1);
    // One that connects and says nothing holds up nobody.
    const FileDescriptor silent(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder() / "scourlet-app.socket").string();
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(silent.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    SingleInstanceGuard third(folder());
    EXPECT_EQ(third.acquire(kShort, kNever), Outcome::shown);
    EXPECT_EQ(showsTaken_, 2);
}

TEST_F(SingleInstanceGuardTest, AnInstanceThatDoesNotAnswerIsReportedSo) {
    const struct {
        const char* name;
        bool listens;
        bool quitting;
        Outcome expected;
    } cases[] = {
        {"holds the lock, not listening yet", false, false, Outcome::unreachable},
        {"quitting and never ending", true, true, Outcome::stillQuitting},
    };
    for (const auto& c : cases) {
        SingleInstanceGuard first(folder());
        ASSERT_EQ(first.acquire(kShort, kNever), Outcome::instance) << c.name;
        if (c.listens) {
            ASSERT_TRUE(first.listen(
                [this] {
                    ++showsTaken_;
                    return true;
                },
                [] {}));
        }
        if (c.quitting) {
            first.stopAnswering();
        }
        SingleInstanceGuard second(folder());
        EXPECT_EQ(second.acquire(kShort, kNever), c.expected) << c.name;
        EXPECT_EQ(showsTaken_, 0) << c.name;
    }
}

TEST_F(SingleInstanceGuardTest, AStartWaitsForAQuittingInstanceAndTakesItsPlace) {
    auto first = runningInstance();
    first->stopAnswering();
    // The first question of the start is where it waits; the first instance
    // ends then, as a quit does.
    std::promise<void> waiting;
    std::atomic<bool> told{false};
    auto second = std::async(std::launch::async, [&] {
        SingleInstanceGuard guard(folder());
        const Outcome outcome = guard.acquire({.patience = 10s, .retryPause = 20ms}, [&] {
            if (!told.exchange(true)) {
                waiting.set_value();
            }
            return false;
        });
        // Still the instance afterwards: a third start is answered by it.
        std::atomic<bool> answered{false};
        if (outcome == Outcome::instance &&
            guard.listen([&] { return answered = true; }, [] {})) {
            SingleInstanceGuard third(folder());
            EXPECT_EQ(third.acquire(kShort, kNever), Outcome::shown);
        }
        EXPECT_TRUE(answered);
        return outcome;
    });
    waiting.get_future().wait();
    first.reset();
    EXPECT_EQ(second.get(), Outcome::instance);
    EXPECT_EQ(showsTaken_, 0);
}

// What was removed under a running instance, and whether a start came
// before the instance looked again or after it had.
TEST_F(SingleInstanceGuardTest, AnInstanceKeepsItsPlaceOrHandsOverWhenItsFilesGo) {
    const auto removeLock = [](const fs::path& folder) { fs::remove(folder / "scourlet-app.lock"); };
    const auto removeSocket = [](const fs::path& folder) {
        fs::remove(folder / "scourlet-app.socket");
    };
    const auto replaceFolder = [](const fs::path& folder) {
        fs::rename(folder, folder.string() + ".old");
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> remove;
        bool startAtOnce;
        Outcome start;
        bool handsOver;
    } cases[] = {
        {"its lock file removed, a start at once", removeLock, true, Outcome::shown, false},
        {"its lock file removed, a start later", removeLock, false, Outcome::shown, false},
        {"its socket removed, a start at once", removeSocket, true, Outcome::shown, false},
        {"its socket removed, a start later", removeSocket, false, Outcome::shown, false},
        {"its folder replaced, a start later", replaceFolder, false, Outcome::shown, false},
        // The start found nobody, and is the instance: the first goes.
        {"its folder replaced, a start at once", replaceFolder, true, Outcome::instance, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        const fs::path folder = dir_ / ("case-" + std::to_string(++number));
        std::atomic<int> handedOver{0};
        SingleInstanceGuard first(folder);
        // Looking again soon, or not before the start at once is done.
        const auto recheck = c.startAtOnce ? 500ms : 20ms;
        ASSERT_EQ(first.acquire({.recheck = recheck}, kNever), Outcome::instance) << c.name;
        ASSERT_TRUE(first.listen([] { return true; }, [&] { ++handedOver; })) << c.name;

        c.remove(folder);
        if (!c.startAtOnce) {
            const auto lockHeld = [&] {
                if (!fs::exists(folder / "scourlet-app.lock")) {
                    return false;
                }
                const auto lock = FileLock::tryAcquire(folder / "scourlet-app.lock");
                return lock && !*lock;
            };
            for (int tries = 0; !(lockHeld() && fs::exists(folder / "scourlet-app.socket"));
                 ++tries) {
                ASSERT_LT(tries, 500) << c.name << ": the instance did not take its place again";
                std::this_thread::sleep_for(10ms);
            }
        }
        SingleInstanceGuard second(folder);
        EXPECT_EQ(second.acquire({.patience = 10s, .retryPause = 20ms}, kNever), c.start) << c.name;
        if (c.handsOver) {
            ASSERT_TRUE(second.listen([] { return true; }, [] {})) << c.name;
        }
        // Long enough for the first to look again more than once.
        const auto until = std::chrono::steady_clock::now() + recheck * 5 / 2;
        while (handedOver == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(handedOver, c.handsOver ? 1 : 0) << c.name;
    }
}

TEST_F(SingleInstanceGuardTest, ASignalEndsTheWait) {
    SingleInstanceGuard first(folder());
    ASSERT_EQ(first.acquire(kShort, kNever), Outcome::instance);
    SingleInstanceGuard second(folder());
    int asked = 0;
    EXPECT_EQ(second.acquire({.patience = 60s}, [&] { return ++asked > 3; }),
              Outcome::interrupted);
}

TEST_F(SingleInstanceGuardTest, AFolderThatIsNotOursIsNotUsed) {
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
    } cases[] = {
        {"a file", [](const fs::path& path) {
             testing::writeFile(path, "");
             return true;
         }},
        {"a link to a folder", [this](const fs::path& path) {
             fs::create_directories(dir_ / "elsewhere");
             fs::create_directory_symlink(dir_ / "elsewhere", path);
             return true;
         }},
        {"another user's folder", [](const fs::path& path) {
             fs::create_directories(path);
             return ::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const auto& c : cases) {
        const fs::path path = dir_ / c.name;
        if (!c.make(path)) {
            continue;  // only root can give a folder away
        }
        SingleInstanceGuard guard(path);
        EXPECT_EQ(guard.acquire(kShort, kNever), Outcome::unguarded) << c.name;
    }
    // A folder of ours left open to others is made private.
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms::all);
    SingleInstanceGuard guard(folder());
    EXPECT_EQ(guard.acquire(kShort, kNever), Outcome::instance);
    EXPECT_EQ(fs::status(folder()).permissions(), fs::perms::owner_all);
}

}  // namespace
}  // namespace scourlet::app
