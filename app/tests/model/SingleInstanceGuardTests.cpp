// The guard over a real lock and socket in a folder of the test: two guards in
// one process meet as two starts of the program would (the lock is taken per
// open file, so they exclude each other here too).
#include "app/process/SingleInstanceGuard.h"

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
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScourletCore/platform/FileDescriptor.h"
#include "ScourletCore/platform/FileLock.h"
#include "support/FailingWrites.h"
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
// The instance's name, as that of a display.
const std::string kName = "x11-:1";
const std::string kLockName = kName + ".lock";
const std::string kSocketName = kName + ".socket";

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
        auto guard = std::make_unique<SingleInstanceGuard>(folder(), kName);
        EXPECT_EQ(guard->acquire(kShort, kNever), Outcome::instance);
        EXPECT_TRUE(guard->listen([] { return true; }, [this] { ++showsTaken_; },
                                  [this] { ++handedOver_; }));
        return guard;
    }

    testing::TempDir dir_;
    std::atomic<int> showsTaken_{0};
    std::atomic<int> handedOver_{0};
};

// A start connects, asks to be shown, is answered "ok" and confirms:
// connected() does the first two steps.
int connected(const fs::path& socketPath) {
    const int start = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(socketPath);
    EXPECT_EQ(::connect(start, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return start;
}

std::string answerTo(int start, std::string_view request) {
    if (::send(start, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return "(not sent)";
    }
    pollfd answer{start, POLLIN, 0};
    if (::poll(&answer, 1, 10000) != 1) {
        return "(no answer)";
    }
    char reply[16] = {};
    return ::recv(start, reply, sizeof reply - 1, 0) > 0 ? reply : "(hung up)";
}

TEST_F(SingleInstanceGuardTest, ALaterStartIsAnsweredByTheInstance) {
    const auto first = runningInstance();
    SingleInstanceGuard second(folder(), kName);
    EXPECT_EQ(second.acquire(kShort, kNever), Outcome::shown);
    EXPECT_TRUE(eventually([&] { return showsTaken_ == 1; }));
    // One that connects and says nothing holds up nobody.
    const FileDescriptor silent(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = addressOf(folder() / kSocketName);
    ASSERT_EQ(::connect(silent.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    SingleInstanceGuard third(folder(), kName);
    EXPECT_EQ(third.acquire(kShort, kNever), Outcome::shown);
    EXPECT_TRUE(eventually([&] { return showsTaken_ == 2; }));
}

// Only a start that confirms has the instance shown: one that hung up before
// (it gave up waiting while the instance was held, and said it could not
// reach it) has nothing shown for it when the instance takes its question.
TEST_F(SingleInstanceGuardTest, AStartThatHungUpHasNothingShown) {
    const auto instance = runningInstance();
    {
        const FileDescriptor gone(connected(folder() / kSocketName));
        EXPECT_EQ(answerTo(gone.get(), "show\n"), "ok\n");
    }
    {
        const FileDescriptor confirms(connected(folder() / kSocketName));
        EXPECT_EQ(answerTo(confirms.get(), "show\n"), "ok\n");
        ASSERT_EQ(::send(confirms.get(), "go\n", 3, MSG_NOSIGNAL), 3);
    }
    // Served in order: the first was done with before the second was shown.
    EXPECT_TRUE(eventually([&] { return showsTaken_ == 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(showsTaken_, 1);
}

// Instances of two displays keep their locks and sockets side by side in one
// folder, and a start reaches the one of its display.
TEST_F(SingleInstanceGuardTest, EachDisplayHasItsInstanceInOneFolder) {
    std::atomic<int> shown[2] = {0, 0};
    const std::string names[2] = {"x11-:1", "x11-:2"};
    std::unique_ptr<SingleInstanceGuard> instances[2];
    for (int i = 0; i < 2; ++i) {
        instances[i] = std::make_unique<SingleInstanceGuard>(folder(), names[i]);
        ASSERT_EQ(instances[i]->acquire(kShort, kNever), Outcome::instance) << names[i];
        ASSERT_TRUE(instances[i]->listen([] { return true; }, [&shown, i] { ++shown[i]; }, [] {}));
    }
    for (int i = 0; i < 2; ++i) {
        SingleInstanceGuard start(folder(), names[i]);
        EXPECT_EQ(start.acquire(kShort, kNever), Outcome::shown) << names[i];
        EXPECT_TRUE(eventually([&] { return shown[i] == 1; })) << names[i];
    }
    EXPECT_EQ(shown[0], 1);
    EXPECT_EQ(shown[1], 1);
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
        SingleInstanceGuard first(folder(), kName);
        ASSERT_EQ(first.acquire(kShort, kNever), Outcome::instance) << c.name;
        if (c.listens) {
            ASSERT_TRUE(first.listen([] { return true; }, [this] { ++showsTaken_; }, [] {}));
        }
        if (c.quitting) {
            first.stopAnswering();
        }
        SingleInstanceGuard second(folder(), kName);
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
        SingleInstanceGuard guard(folder(), kName);
        const Outcome outcome = guard.acquire({.patience = 10s, .retryPause = 20ms}, [&] {
            if (!told.exchange(true)) {
                waiting.set_value();
            }
            return false;
        });
        // Still the instance afterwards: a third start is answered by it.
        std::atomic<bool> answered{false};
        if (outcome == Outcome::instance &&
            guard.listen([] { return true; }, [&] { answered = true; }, [] {})) {
            SingleInstanceGuard third(folder(), kName);
            EXPECT_EQ(third.acquire(kShort, kNever), Outcome::shown);
        }
        EXPECT_TRUE(eventually([&] { return answered.load(); }));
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
        {"its folder moved away", [](const fs::path& f) { fs::rename(f, f.string() + ".old"); },
         false},
        // Its files may be back before the folder would go.
        {"its folder removed",
         [](const fs::path& f) {
             std::error_code ignored;
             fs::remove_all(f, ignored);
         },
         false},
        // A runtime folder replaced: nothing in the folder itself changes.
        {"the folder it is in moved away and made again",
         [](const fs::path& f) {
             fs::rename(f.parent_path(), f.parent_path().string() + ".old");
             fs::create_directories(f.parent_path());
         },
         false},
        {"its folder replaced by that of a later start", swapWithLaterStart, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / ("case-" + std::to_string(++number)) / "scourlet";
        std::atomic<int> handedOver{0};
        SingleInstanceGuard first(folder, kName);
        ASSERT_EQ(first.acquire({.recheck = kNoTimer}, kNever), Outcome::instance);
        ASSERT_TRUE(first.listen([] { return true; }, [] {}, [&] { ++handedOver; }));

        c.change(folder);
        if (c.handsOver) {
            EXPECT_TRUE(eventually([&] { return handedOver > 0; }));
        } else {
            EXPECT_TRUE(eventually([&] { return inPlace(folder); }));
            SingleInstanceGuard second(folder, kName);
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
    SingleInstanceGuard first(folder(), kName);
    ASSERT_EQ(first.acquire({.recheck = 50ms}, kNever), Outcome::instance);
    ASSERT_TRUE(first.listen([] { return true; }, [] {}, [&] { ++handedOver; }));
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
    ASSERT_EQ(::send(start.get(), "go\n", 3, MSG_NOSIGNAL), 3);
    EXPECT_TRUE(eventually([&] { return showsTaken_ == 1; }));
}

TEST_F(SingleInstanceGuardTest, ASignalEndsTheWait) {
    SingleInstanceGuard first(folder(), kName);
    ASSERT_EQ(first.acquire(kShort, kNever), Outcome::instance);
    SingleInstanceGuard second(folder(), kName);
    int asked = 0;
    EXPECT_EQ(second.acquire({.patience = 60s}, [&] { return ++asked > 3; }),
              Outcome::interrupted);
}

// A runtime folder that cannot be used is passed over for the private folder
// after it, by every start alike: two starts still make one instance.
TEST_F(SingleInstanceGuardTest, AFolderThatCannotBeUsedIsPassedOverForTheNext) {
    testing::SmallFilesystem disk;
    const struct {
        const char* name;
        // Makes the runtime folder at the path, or a reason to skip the case.
        std::function<std::optional<std::string>(const fs::path&)> make;
        const char* why;
    } cases[] = {
        {"missing", [](const fs::path&) { return std::nullopt; }, "No such file or directory"},
        {"a file",
         [](const fs::path& runtime) {
             testing::writeFile(runtime, "");
             return std::nullopt;
         },
         "it is not a folder"},
        {"inside a file",
         [](const fs::path& runtime) {
             testing::writeFile(runtime.parent_path(), "");
             return std::nullopt;
         },
         "Not a directory"},
        {"another user's",
         [](const fs::path& runtime) -> std::optional<std::string> {
             fs::create_directories(runtime);
             if (::chown(runtime.c_str(), 65534, 65534) != 0) {
                 return "only root can give a folder away";
             }
             return std::nullopt;
         },
         "it belongs to another user"},
        {"holding another user's folder where its folder goes",
         [](const fs::path& runtime) -> std::optional<std::string> {
             fs::create_directories(runtime / "scourlet");
             if (::chown((runtime / "scourlet").c_str(), 65534, 65534) != 0) {
                 return "only root can give a folder away";
             }
             return std::nullopt;
         },
         "it belongs to another user"},
        {"holding a file where its folder goes",
         [](const fs::path& runtime) {
             fs::create_directories(runtime);
             testing::writeFile(runtime / "scourlet", "");
             return std::nullopt;
         },
         "it is not a folder"},
        {"holding a link where its folder goes",
         [this](const fs::path& runtime) {
             fs::create_directories(runtime);
             fs::create_directories(dir_ / "elsewhere");
             fs::create_directory_symlink(dir_ / "elsewhere", runtime / "scourlet");
             return std::nullopt;
         },
         "it is not a folder"},
        // The lock file can be locked, read-only: the socket cannot be made.
        {"read-only, its lock file there",
         [&disk](const fs::path& runtime) -> std::optional<std::string> {
             if (!disk.mounted()) {
                 return disk.whyNot();
             }
             fs::create_directories(disk / "scourlet");
             testing::writeFile(disk / "scourlet" / kLockName, "");
             fs::create_directory_symlink(disk.path(), runtime);
             if (!disk.makeReadOnly()) {
                 return disk.whyNot();
             }
             return std::nullopt;
         },
         "Read-only file system"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = dir_ / ("case-" + std::to_string(++number));
        fs::create_directories(root);
        const fs::path runtime =
            c.name == std::string("inside a file") ? root / "holder" / "run" : root / "run";
        if (const auto skip = c.make(runtime)) {
            std::printf("skipped \"%s\": %s\n", c.name, skip->c_str());
            continue;
        }
        const std::vector<InstancePlace::Folder> folders = {
            {runtime / "scourlet", "XDG_RUNTIME_DIR", true, {}}, {root / "private", {}, false, {}}};
        SingleInstanceGuard first(folders, kName);
        ASSERT_EQ(first.acquire(kShort, kNever), Outcome::instance);
        ASSERT_EQ(first.passedOver().size(), 1u);
        EXPECT_NE(first.passedOver()[0].why.find(c.why), std::string::npos)
            << first.passedOver()[0].why;
        EXPECT_EQ(first.folder(), root / "private");
        ASSERT_TRUE(first.listen([] { return true; }, [this] { ++showsTaken_; }, [] {}));
        SingleInstanceGuard second(folders, kName);
        EXPECT_EQ(second.acquire(kShort, kNever), Outcome::shown);
    }

    // No folder to use: nothing can keep a second start out.
    testing::writeFile(dir_ / "a file", "");
    SingleInstanceGuard unguarded({{dir_ / "missing" / "scourlet", "XDG_RUNTIME_DIR", true, {}},
                                   {dir_ / "a file", {}, false, {}}},
                                  kName);
    EXPECT_EQ(unguarded.acquire(kShort, kNever), Outcome::unguarded);
    EXPECT_EQ(unguarded.passedOver().size(), 2u);
    EXPECT_EQ(unguarded.folder(), std::nullopt);

    // A folder of ours left open to others is made private.
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms::all);
    SingleInstanceGuard guard(folder(), kName);
    EXPECT_EQ(guard.acquire(kShort, kNever), Outcome::instance);
    EXPECT_EQ(fs::status(folder()).permissions(), fs::perms::owner_all);
}

}  // namespace
}  // namespace scourlet::app
