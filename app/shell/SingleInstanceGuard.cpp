#include "app/shell/SingleInstanceGuard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "ScourletCore/platform/FileDescriptor.h"
#include "ScourletCore/platform/FileLock.h"
#include "app/shell/FolderWatch.h"

namespace scourlet::app {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Met = InstanceStart::Met;
using std::chrono::milliseconds;

constexpr const char* kLockName = "scourlet-app.lock";
constexpr const char* kSocketName = "scourlet-app.socket";
// One line each way: a start asks, the instance answers.
constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kShownReply = "ok\n";
constexpr std::string_view kQuittingReply = "quitting\n";
constexpr std::size_t kLineLimit = 16;
// How long the instance waits for a start that connected to say what it
// wants, and how many it serves at once.
constexpr milliseconds kClientWait{2000};
constexpr std::size_t kMaxClients = 16;
// How long the instance leaves starts queued when it cannot take them (out of
// descriptors), unless a descriptor is freed sooner.
constexpr milliseconds kAcceptPause{500};
// No time set.
constexpr Clock::time_point kNever = Clock::time_point::max();
// How often a wait asks whether it should stop.
constexpr milliseconds kInterruptCheck{50};

// The folder exists, is a folder (not a link to one) of this user, mode 0700.
bool prepareFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return false;  // a shared temporary folder: someone else's is not ours to trust
    }
    return (info.st_mode & 07777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

bool socketAddress(const fs::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Which file a path names, so that only the instance's own lock file and
// socket count as its own.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

enum class Wait { ready, timedOut, interrupted };

// Waits until `fd` has one of `events` (fd -1: only waits), `deadline`
// passes, or `interrupted` says to stop.
Wait waitFor(int fd, short events, Clock::time_point deadline,
             const std::function<bool()>& interrupted) {
    for (;;) {
        if (interrupted && interrupted()) {
            return Wait::interrupted;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return Wait::timedOut;
        }
        const milliseconds slice =
            std::min(std::chrono::ceil<milliseconds>(deadline - now), kInterruptCheck);
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(slice.count()));
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return Wait::ready;  // the read that follows tells what it was
        }
    }
}

// Asks the instance listening on `socketPath` to show itself and waits at
// most `wait` for its answer; nothing when `interrupted` said to stop.
std::optional<Met> askToShow(const fs::path& socketPath, milliseconds wait,
                             const std::function<bool()>& interrupted) {
    const auto deadline = Clock::now() + wait;
    sockaddr_un address{};
    if (!socketAddress(socketPath, address)) {
        return Met::noAnswer;
    }
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A local connection is made at once or refused: no socket, nobody
    // listening, or a backlog so full that the instance is not answering.
    if (socket.get() < 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        ::send(socket.get(), kShowRequest.data(), kShowRequest.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(kShowRequest.size())) {
        return Met::noAnswer;
    }
    std::string reply;
    for (;;) {
        switch (waitFor(socket.get(), POLLIN, deadline, interrupted)) {
            case Wait::interrupted:
                return std::nullopt;
            case Wait::timedOut:
                return Met::silent;
            case Wait::ready:
                break;
        }
        char buffer[kLineLimit];
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (got <= 0) {
            return Met::noAnswer;  // hung up without an answer
        }
        reply.append(buffer, static_cast<std::size_t>(got));
        if (reply == kShownReply) {
            return Met::shown;
        }
        if (reply == kQuittingReply) {
            return Met::quitting;
        }
        if (reply.find('\n') != std::string::npos || reply.size() >= kLineLimit) {
            return Met::noAnswer;  // not an answer of ours
        }
    }
}

}  // namespace

// The lock, and which file it is on.
struct SingleInstanceGuard::HeldLock {
    FileLock lock;
    FileIdentity file;
};

Met SingleInstanceGuard::takeLock(const fs::path& folder, std::unique_ptr<HeldLock>& taken) {
    if (!prepareFolder(folder)) {
        return Met::lockUnusable;
    }
    auto lock = FileLock::tryAcquire(folder / kLockName);
    if (!lock) {
        return Met::lockUnusable;
    }
    if (!*lock) {
        return Met::lockHeld;
    }
    const auto file = identityOf((*lock)->descriptor());
    if (!file) {
        return Met::lockUnusable;
    }
    taken.reset(new HeldLock{std::move(**lock), *file});
    return Met::lockTaken;
}

namespace {

// A socket listening at `path`, and which file it is; nothing when it could
// not be made. Whatever was at the path goes: only the holder of the lock
// calls this.
std::optional<std::pair<int, FileIdentity>> listeningSocket(const fs::path& path) {
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        return std::nullopt;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    ::unlink(path.c_str());  // left by an instance that died, or by this one
    std::optional<FileIdentity> file;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !(file = identityOf(path)) || ::listen(fd, static_cast<int>(kMaxClients)) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return std::pair{fd, *file};
}

}  // namespace

// The listening socket and the thread that answers on it, and keeps the lock
// and the socket where later starts look.
struct SingleInstanceGuard::Server {
    fs::path folder;
    std::unique_ptr<HeldLock> held;
    milliseconds recheck{0};
    int listening = -1;
    FileIdentity socketFile;  // the socket's file as bound, so that only it is removed
    int wake[2] = {-1, -1};   // written to stop the thread
    std::thread thread;

    FolderWatch watch;

    std::mutex answerMutex;
    bool answering = true;
    std::function<bool()> showRequested;
    std::function<void()> handOver;

    // A start that connected, until it is answered or its time is up.
    struct Client {
        int fd;
        std::string received;
        Clock::time_point deadline;
    };

    fs::path socketPath() const { return folder / kSocketName; }

    // Ends the thread: no start is answered from then on.
    void stop() {
        if (thread.joinable()) {
            [[maybe_unused]] const ssize_t ignored = ::write(wake[1], "x", 1);
            thread.join();
        }
    }

    ~Server() {
        stop();
        // The socket goes while the lock is still held, so that it is never
        // a later instance's socket that is removed.
        if (listening >= 0 && identityOf(socketPath()) == socketFile) {
            ::unlink(socketPath().c_str());
        }
        for (const int fd : {listening, wake[0], wake[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Looks whether the lock file and the socket are still where later
    // starts look, and acts as keepInstance() decides. True when that settled
    // it: both are this instance's now, or it handed over.
    bool keep() {
        LockFound lock = LockFound::ours;
        if (identityOf(folder / kLockName) != held->file) {
            std::unique_ptr<HeldLock> again;
            switch (takeLock(folder, again)) {
                case Met::lockTaken:
                    held = std::move(again);
                    lock = LockFound::takenAgain;
                    break;
                case Met::lockHeld:
                    lock = LockFound::heldByAnother;
                    break;
                default:
                    lock = LockFound::unusable;
                    break;
            }
        }
        switch (keepInstance(lock, identityOf(socketPath()) == socketFile)) {
            case KeepAction::listenAgain: {
                const auto made = listeningSocket(socketPath());
                if (!made) {
                    return false;
                }
                ::close(listening);
                std::tie(listening, socketFile) = *made;
                return true;
            }
            case KeepAction::handOver: {
                std::lock_guard answerLock(answerMutex);
                if (answering && handOver) {
                    answering = false;  // it is quitting
                    handOver();
                }
                return true;
            }
            case KeepAction::nothing:
                return lock != LockFound::unusable;
            case KeepAction::waitForHolder:
                return false;
        }
        return false;
    }

    // Arms the watch of the folder again (it may be another folder since the
    // look) and tells when to look next: kNever, when the folder changes.
    Clock::time_point nextLookAfter(bool settled) {
        const auto wait = nextLook(settled, watch.arm(folder), recheck);
        return wait ? Clock::now() + *wait : kNever;
    }

    std::string_view answer(std::string_view request) {
        if (request != kShowRequest) {
            return {};  // not one of ours: hang up
        }
        std::lock_guard lock(answerMutex);
        return answering && showRequested() ? kShownReply : kQuittingReply;
    }

    void run() {
        std::vector<Client> clients;
        std::vector<pollfd> watched;
        // The first look comes once the folder is watched: whatever happened
        // between listen() and then is seen by it.
        watch.arm(folder);
        Clock::time_point lookAt = Clock::now();
        // While no start can be accepted (out of descriptors), the listening
        // socket is left out of the wait until then, or until a start's
        // connection closes, rather than being found ready again at once.
        Clock::time_point acceptAgainAt = kNever;
        for (;;) {
            const bool accepting = acceptAgainAt == kNever;
            watched.assign({{wake[0], POLLIN, 0},
                            {accepting ? listening : -1, POLLIN, 0},
                            {watch.descriptor(), POLLIN, 0}});
            Clock::time_point earliest = std::min(lookAt, acceptAgainAt);
            for (const Client& client : clients) {
                watched.push_back({client.fd, POLLIN, 0});
                earliest = std::min(earliest, client.deadline);
            }
            const int timeoutMs =
                earliest == kNever
                    ? -1
                    : static_cast<int>(std::clamp<milliseconds::rep>(
                          std::chrono::ceil<milliseconds>(earliest - Clock::now()).count(), 0,
                          std::numeric_limits<int>::max()));
            if (::poll(watched.data(), watched.size(), timeoutMs) < 0) {
                continue;  // interrupted: nothing is ready
            }
            if (watched[0].revents != 0) {
                break;
            }
            const auto after = Clock::now();
            // Read before looking, so that a change made while it looks
            // (its own included) wakes the wait once more.
            if (watched[2].revents != 0 && watch.changed()) {
                lookAt = after;
            }
            if (after >= lookAt) {
                lookAt = nextLookAfter(keep());
            }
            for (std::size_t i = clients.size(); i-- > 0;) {
                const bool done = (watched[3 + i].revents != 0 && serve(clients[i].fd,
                                                                        clients[i].received)) ||
                                  after >= clients[i].deadline;
                if (done) {
                    ::close(clients[i].fd);
                    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
                    acceptAgainAt = kNever;  // a descriptor is free again
                }
            }
            if (after >= acceptAgainAt) {
                acceptAgainAt = kNever;
            }
            if ((watched[1].revents & POLLIN) != 0) {
                acceptAgainAt = acceptAll(clients, after);
            }
        }
        for (const Client& client : clients) {
            ::close(client.fd);
        }
    }

    // Takes the starts that connected. When one cannot be taken for want of
    // descriptors or memory, it stays queued, and the answer is until when to
    // leave the listening socket alone (kNever: all were taken).
    Clock::time_point acceptAll(std::vector<Client>& clients, Clock::time_point now) const {
        for (;;) {
            const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                if (clients.size() < kMaxClients) {
                    clients.push_back({fd, {}, now + kClientWait});
                } else {
                    ::close(fd);  // it asks again
                }
            } else if (errno == EAGAIN) {
                return kNever;
            } else if (errno != EINTR && errno != ECONNABORTED) {
                return now + kAcceptPause;
            }
        }
    }

    // Reads what a start sent; answers once its line is complete. True when
    // this client is done with.
    bool serve(int fd, std::string& received) {
        char buffer[kLineLimit];
        const ssize_t got = ::recv(fd, buffer, kLineLimit - received.size(), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            return false;
        }
        if (got <= 0) {
            return true;
        }
        received.append(buffer, static_cast<std::size_t>(got));
        const std::size_t end = received.find('\n');
        if (end == std::string::npos) {
            return received.size() >= kLineLimit;
        }
        const std::string_view reply = answer(std::string_view(received).substr(0, end + 1));
        if (!reply.empty()) {
            [[maybe_unused]] const ssize_t sent =
                ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        return true;
    }
};

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path folder)
    : folder_(std::move(folder)) {}

SingleInstanceGuard::~SingleInstanceGuard() = default;

fs::path SingleInstanceGuard::defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return fs::path(runtime) / "scourlet";
    }
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    if (error || temporary.empty()) {
        temporary = "/tmp";
    }
    return temporary / ("scourlet-" + std::to_string(::getuid()));
}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire(
    const InstanceStart::Limits& limits, const std::function<bool()>& interrupted) {
    using Action = InstanceStart::Action;
    limits_ = limits;
    InstanceStart start(limits);
    const fs::path socketPath = folder_ / kSocketName;
    for (InstanceStart::Step step = start.first();;) {
        Met met = Met::paused;
        switch (step.action) {
            case Action::tryLock:
                met = takeLock(folder_, lock_);
                break;
            case Action::ask: {
                const auto answer = askToShow(socketPath, step.wait, interrupted);
                if (!answer) {
                    lock_.reset();
                    return Outcome::interrupted;
                }
                met = *answer;
                break;
            }
            case Action::pause:
                if (waitFor(-1, 0, Clock::now() + step.wait, interrupted) == Wait::interrupted) {
                    return Outcome::interrupted;
                }
                break;
            case Action::runAsInstance:
                return Outcome::instance;
            case Action::runUnguarded:
                return Outcome::unguarded;
            case Action::reportShown:
                lock_.reset();  // taken while an instance that lost its lock file answered
                return Outcome::shown;
            case Action::reportUnreachable:
                return Outcome::unreachable;
            case Action::reportStillQuitting:
                return Outcome::stillQuitting;
        }
        step = start.next(met, Clock::now());
    }
}

bool SingleInstanceGuard::listen(std::function<bool()> showRequested,
                                 std::function<void()> handOver) {
    if (!lock_ || server_) {
        return server_ != nullptr;
    }
    auto server = std::make_unique<Server>();
    server->folder = folder_;
    server->recheck = limits_.recheck;
    server->showRequested = std::move(showRequested);
    server->handOver = std::move(handOver);
    const auto made = listeningSocket(server->socketPath());
    if (!made) {
        return false;
    }
    std::tie(server->listening, server->socketFile) = *made;
    if (::pipe2(server->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    // From now on the thread keeps the lock, and takes it again where it must.
    server->held = std::move(lock_);
    try {
        server->thread = std::thread([raw = server.get()] { raw->run(); });
    } catch (const std::system_error&) {
        lock_ = std::move(server->held);
        return false;
    }
    server_ = std::move(server);
    return true;
}

void SingleInstanceGuard::stopAnswering() {
    if (server_) {
        std::lock_guard lock(server_->answerMutex);
        server_->answering = false;
    }
}

int SingleInstanceGuard::suspendForExec() {
    if (server_) {
        server_->stop();
        return server_->held ? server_->held->lock.descriptor() : -1;
    }
    return lock_ ? lock_->lock.descriptor() : -1;
}

bool SingleInstanceGuard::adopt(int descriptor) {
    if (descriptor < 0) {
        return false;
    }
    const auto file = identityOf(descriptor);
    if (lock_ || server_ || !file || identityOf(folder_ / kLockName) != file) {
        ::close(descriptor);
        return false;
    }
    auto lock = FileLock::adopt(descriptor);
    if (!lock) {
        return false;
    }
    lock_.reset(new HeldLock{std::move(*lock), *file});
    return true;
}

}  // namespace scourlet::app
