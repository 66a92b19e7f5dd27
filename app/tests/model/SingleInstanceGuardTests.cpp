// The guard over a real lock and socket in a folder of the test: two guards in
// one process meet as two starts of the program would (the lock is taken per
// open file, so they exclude each other here too).
#include "app/shell/SingleInstanceGuard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScourletCore/platform/FileDescriptor.h"
#include "ScourletCore/platform/FileLock.h"
#include "support/KernelLocks.h"
#include "support/TempDir.h"

namespace scourlet::app {
namespace {

namespace fs = std::filesystem;
using Outcome = SingleInstanceGuard::Outcome;
using namespace std::chrono_literals;

// Short limits: these waits run for real.
const InstanceStart::Limits kShort{.patience = 400ms, .retryPause = 20ms, .probeWait = 400ms};
const std::function<bool()> kNever = [] { return false; };
// A timer that never runs in a test: what the instance does, it does on events.
constexpr auto kNoTimer = std::chrono::milliseconds(std::chrono::hours(1));
constexpr const char* kLockName = "scourlet-app.lock";
constexpr const char* kSocketName = "scourlet-app.socket";

// Whether `condition` holds within 10 s: far longer than anything prompt
// takes, even on a loaded machine.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Whether an instance holds the lock in `folder` and a socket is there: as
// the kernel's table of locks shows, never by trying the lock, as a test that
// held it even for a moment would be a start that the instance waits for.
bool inPlace(const fs::path& folder) {
    const auto locks = testing::flockLocksOn(folder / kLockName);
    return std::any_of(locks.begin(), locks.end(),
                       [](const testing::KernelLock& lock) { return !lock.waiting; }) &&
           fs::is_socket(folder / kSocketName);
}

sockaddr_un addressOf(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// A socket that listens at `path` and never answers; the caller closes it.
int listeningAt(const fs::path& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(socket, 4), 0);
    return socket;
}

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
    const sockaddr_un address = addressOf(folder() / kSocketName);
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

// Changes in the folder under a running instance, which it hears of from the
// folder itself: its timer is set far beyond the test's wait. It takes its
// place again, or hands over to a later start that took it.
TEST_F(SingleInstanceGuardTest, AnInstanceKeepsItsPlaceOrHandsOverWhenItsFilesGo) {
    const auto replaceWithFile = [](const fs::path& path) {
        testing::writeFile(path.string() + ".new", "");
        fs::rename(path.string() + ".new", path);
    };
    // A later start that found nobody: it holds the lock and listens in a
    // folder of its own, which then takes the instance's place in one step.
    std::optional<FileLock> laterLock;
    std::optional<FileDescriptor> laterSocket;
    const auto swapWithLaterStart = [&](const fs::path& folder) {
        const fs::path later = folder.string() + ".later";
        fs::create_directories(later);
        auto lock = FileLock::acquire(later / kLockName);
        ASSERT_TRUE(lock);
        laterLock.emplace(std::move(*lock));
        laterSocket.emplace(listeningAt(later / kSocketName));
        ASSERT_EQ(::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, later.c_str(), RENAME_EXCHANGE),
                  0)
            << std::strerror(errno);
    };
    const struct {
        const char* name;
        std::function<void(const fs::path& folder)> change;
        bool handsOver;
    } cases[] = {
        {"its lock file removed", [](const fs::path& f) { fs::remove(f / kLockName); }, false},
        {"its lock file replaced", [&](const fs::path& f) { replaceWithFile(f / kLockName); },
         false},
        {"its socket removed", [](const fs::path& f) { fs::remove(f / kSocketName); }, false},
        {"its socket replaced", [&](const fs::path& f) { replaceWithFile(f / kSocketName); },
         false},
        {"its folder moved away",
         [](const fs::path& f) { fs::rename(f, f.string() + ".old"); }, false},
        // Its files may be back before the folder would go.
        {"its folder removed",
         [](const fs::path& f) {
             std::error_code ignored;
             fs::remove_all(f, ignored);
         },
         false},
        {"its folder replaced by that of a later start", swapWithLaterStart, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / ("case-" + std::to_string(++number));
        std::atomic<int> handedOver{0};
        SingleInstanceGuard first(folder);
        ASSERT_EQ(first.acquire({.recheck = kNoTimer}, kNever), Outcome::instance);
        ASSERT_TRUE(first.listen([] { return true; }, [&] { ++handedOver; }));

        c.change(folder);
        if (c.handsOver) {
            EXPECT_TRUE(eventually([&] { return handedOver > 0; }));
        } else {
            EXPECT_TRUE(eventually([&] { return inPlace(folder); }));
            SingleInstanceGuard second(folder);
            EXPECT_EQ(second.acquire(kShort, kNever), Outcome::shown);
        }
        EXPECT_EQ(handedOver, c.handsOver ? 1 : 0);
        laterSocket.reset();
        laterLock.reset();
    }
}

// A start that found the instance holds the lock file now in place of the
// instance's own, and asks it: the instance waits for it rather than handing
// over, and takes the lock once it is let go. No change in the folder tells
// when that is, so its timer does.
TEST_F(SingleInstanceGuardTest, AnInstanceWaitsForAStartThatHoldsTheLockInItsPlace) {
    std::atomic<int> handedOver{0};
    SingleInstanceGuard first(folder());
    ASSERT_EQ(first.acquire({.recheck = 50ms}, kNever), Outcome::instance);
    ASSERT_TRUE(first.listen([] { return true; }, [&] { ++handedOver; }));
    {
        // Locked beside it, then put in its place in one step: the instance
        // cannot take the path's lock file first.
        const fs::path startsFile = folder() / "start.lock";
        auto start = FileLock::acquire(startsFile);
        ASSERT_TRUE(start);
        fs::rename(startsFile, folder() / kLockName);
        std::this_thread::sleep_for(200ms);  // the instance looks, more than once
        EXPECT_EQ(handedOver, 0);
    }
    EXPECT_TRUE(eventually([&] { return inPlace(folder()); }));
    EXPECT_EQ(handedOver, 0);
}

// Every descriptor of the process in use, as with a leak elsewhere in the
// application, until the object goes.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;) {
            taken_.push_back(fd);
        }
    }
    ~DescriptorsUsedUp() {
        for (const int fd : taken_) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

std::chrono::microseconds processorTime() {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const auto of = [](const timeval& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    return of(used.ru_utime) + of(used.ru_stime);
}

// A start that the instance cannot take for want of descriptors waits in the
// queue, without the instance's thread turning meanwhile, and is answered once
// descriptors are free again.
TEST_F(SingleInstanceGuardTest, AStartThatCannotBeTakenWaitsWithoutTheInstanceSpinning) {
    const auto instance = runningInstance();
    // Connecting takes no further descriptor: the start's socket comes first.
    const FileDescriptor start(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = addressOf(folder() / kSocketName);
    bool asked = false;
    std::chrono::microseconds used{};
    int showsMeanwhile = 0;
    {
        // Nothing is reported in here: a report may need a descriptor.
        const DescriptorsUsedUp usedUp;
        asked = ::connect(start.get(), reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) == 0 &&
                ::send(start.get(), "show\n", 5, MSG_NOSIGNAL) == 5;
        const auto before = processorTime();
        std::this_thread::sleep_for(1s);
        used = processorTime() - before;
        showsMeanwhile = showsTaken_;
    }
    ASSERT_TRUE(asked);
    // A turning thread takes most of a processor, even on a loaded machine.
    EXPECT_LT(used, 250ms);
    EXPECT_EQ(showsMeanwhile, 0);
    pollfd answer{start.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&answer, 1, 10000), 1);
    char reply[8] = {};
    EXPECT_EQ(::recv(start.get(), reply, sizeof reply, 0), 3);
    EXPECT_STREQ(reply, "ok\n");
    EXPECT_EQ(showsTaken_, 1);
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
