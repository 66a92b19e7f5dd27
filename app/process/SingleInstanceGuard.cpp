#include "app/process/SingleInstanceGuard.h"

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
#include "ScourletCore/platform/FolderWatch.h"

namespace scourlet::app {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Met = InstanceStart::Met;
using std::chrono::milliseconds;

// One line at a time: a start asks, the instance answers, and after "ok" the
// start confirms.
constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kShownReply = "ok\n";
constexpr std::string_view kQuittingReply = "quitting\n";
constexpr std::string_view kGoAhead = "go\n";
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

// Why `folder` cannot hold the lock; nothing when it exists now (made when
// missing) as a folder (not a link to one) of this user, mode 0700, in a
// folder of this user where it must be.
std::optional<std::string> unusableFolder(const InstancePlace::Folder& folder) {
    if (!folder.unusable.empty()) {
        return folder.unusable;
    }
    const uid_t user = ::getuid();
    struct stat info {};
    if (folder.parentMustBeOwn) {
        // A runtime folder is the session's to make, and must be this user's.
        if (::stat(folder.path.parent_path().c_str(), &info) != 0) {
            return std::string(std::strerror(errno));
        }
        if (!S_ISDIR(info.st_mode)) {
            return std::string("it is not a folder");
        }
        if (info.st_uid != user) {
            return std::string("it belongs to another user");
        }
        if (::mkdir(folder.path.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::string(std::strerror(errno));
        }
    } else {
        std::error_code error;
        fs::create_directories(folder.path, error);
    }
    if (::lstat(folder.path.c_str(), &info) != 0) {
        return std::string(std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::string("it is not a folder");
    }
    if (info.st_uid != user) {
        // A shared temporary folder: someone else's is not ours to trust.
        return std::string("it belongs to another user");
    }
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.path.c_str(), 0700) != 0) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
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
            // From here on the instance shows itself, and the start says so.
            // An instance gone meanwhile shows nothing: the start looks again.
            return ::send(socket.get(), kGoAhead.data(), kGoAhead.size(), MSG_NOSIGNAL) ==
                           static_cast<ssize_t>(kGoAhead.size())
                       ? Met::shown
                       : Met::noAnswer;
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

namespace {

fs::path lockPath(const fs::path& folder, const std::string& name) {
    return folder / (name + ".lock");
}

fs::path socketPath(const fs::path& folder, const std::string& name) {
    return folder / (name + ".socket");
}

// A socket listening at `path`, and which file it is; why not, when it could
// not be made. Whatever was at the path goes: only the holder of the lock
// calls this.
Result<std::pair<int, FileIdentity>, std::string> listeningSocket(const fs::path& path) {
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        return std::string("its path is too long for a socket");
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    ::unlink(path.c_str());  // left by an instance that died, or by this one
    std::optional<FileIdentity> file;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !(file = identityOf(path)) || ::listen(fd, static_cast<int>(kMaxClients)) != 0) {
        const int error = errno;
        ::close(fd);
        return "its socket could not be made: " + std::string(std::strerror(error));
    }
    return std::pair{fd, *file};
}

}  // namespace

Met SingleInstanceGuard::takeLock(const InstancePlace::Folder& folder, const std::string& name,
                                  std::unique_ptr<HeldLock>& taken, std::string& why) {
    if (const auto unusable = unusableFolder(folder)) {
        why = *unusable;
        return Met::lockUnusable;
    }
    auto lock = FileLock::tryAcquire(lockPath(folder.path, name));
    if (!lock) {
        why = lock.error().cause();
        return Met::lockUnusable;
    }
    if (!*lock) {
        return Met::lockHeld;
    }
    const auto file = identityOf((*lock)->descriptor());
    if (!file) {
        why = std::strerror(errno);
        return Met::lockUnusable;
    }
    taken.reset(new HeldLock{std::move(**lock), *file});
    return Met::lockTaken;
}

// The listening socket and the thread that answers on it, and keeps the lock
// and the socket where later starts look.
struct SingleInstanceGuard::Server {
    InstancePlace::Folder folder;
    std::string name;
    std::unique_ptr<HeldLock> held;
    milliseconds recheck{0};
    int listening = -1;
    FileIdentity socketFile;  // the socket's file as bound, so that only it is removed
    int wake[2] = {-1, -1};   // written to stop the thread
    std::thread thread;

    FolderWatch watch;

    std::mutex answerMutex;
    bool answering = true;
    std::function<bool()> willShow;
    std::function<void()> show;
    std::function<void()> handOver;

    // A start that connected, until it is done with or its time is up.
    struct Client {
        int fd;
        std::string received;
        Clock::time_point deadline;
        bool toldItShows = false;  // it was answered "ok", and may confirm
    };

    fs::path socketPath() const { return app::socketPath(folder.path, name); }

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
        if (identityOf(lockPath(folder.path, name)) != held->file) {
            std::unique_ptr<HeldLock> again;
            std::string why;
            switch (takeLock(folder, name, again, why)) {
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
        const auto wait = nextLook(settled, watch.arm(folder.path), recheck);
        return wait ? Clock::now() + *wait : kNever;
    }

    // What a start that asks to be shown is told.
    std::string_view answer() {
        std::lock_guard lock(answerMutex);
        return answering && willShow() ? kShownReply : kQuittingReply;
    }

    // A start told "ok" confirmed.
    void confirmed() {
        std::lock_guard lock(answerMutex);
        if (answering) {
            show();
        }
    }

    void run() {
        std::vector<Client> clients;
        std::vector<pollfd> watched;
        // The first look comes once the folder is watched: whatever happened
        // between listen() and then is seen by it.
        watch.arm(folder.path);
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
                const bool done = (watched[3 + i].revents != 0 && serve(clients[i], after)) ||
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

    // Reads what a start sent, and acts on each line once it is complete:
    // "show" is answered, and "go" after an "ok" shows. True when this
    // client is done with: a line of another kind, the start hung up (which
    // it does as soon as it gave up waiting: nothing is shown for it then),
    // or there is nothing left to wait for.
    bool serve(Client& client, Clock::time_point now) {
        char buffer[kLineLimit];
        const ssize_t got = ::recv(client.fd, buffer, kLineLimit - client.received.size(), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            return false;
        }
        if (got <= 0) {
            return true;
        }
        client.received.append(buffer, static_cast<std::size_t>(got));
        const std::size_t end = client.received.find('\n');
        if (end == std::string::npos) {
            return client.received.size() >= kLineLimit;
        }
        const std::string line = client.received.substr(0, end + 1);
        client.received.erase(0, end + 1);
        if (client.toldItShows) {
            if (line == kGoAhead) {
                confirmed();
            }
            return true;
        }
        if (line != kShowRequest) {
            return true;  // not one of ours: hang up
        }
        const std::string_view reply = answer();
        const bool sent = ::send(client.fd, reply.data(), reply.size(),
                                 MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(reply.size());
        if (!sent || reply != kShownReply) {
            return true;
        }
        client.toldItShows = true;
        client.deadline = now + kClientWait;
        return false;
    }
};

SingleInstanceGuard::SingleInstanceGuard(std::vector<InstancePlace::Folder> folders,
                                         std::string name)
    : folders_(std::move(folders)), name_(std::move(name)) {}

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path folder, std::string name)
    : SingleInstanceGuard(std::vector<InstancePlace::Folder>{{std::move(folder), {}, false, {}}},
                          std::move(name)) {}

SingleInstanceGuard::~SingleInstanceGuard() = default;

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire(
    const InstanceStart::Limits& limits, const std::function<bool()>& interrupted) {
    limits_ = limits;
    passedOver_.clear();
    for (const InstancePlace::Folder& folder : folders_) {
        std::string unusable;
        const Outcome outcome = acquireIn(folder, limits, interrupted, unusable);
        if (outcome != Outcome::unguarded) {
            folder_ = folder.path;
            return outcome;
        }
        passedOver_.push_back({folder, unusable});
    }
    return Outcome::unguarded;
}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquireIn(
    const InstancePlace::Folder& folder, const InstanceStart::Limits& limits,
    const std::function<bool()>& interrupted, std::string& unusable) {
    using Action = InstanceStart::Action;
    InstanceStart start(limits);
    const fs::path socket = socketPath(folder.path, name_);
    for (InstanceStart::Step step = start.first();;) {
        Met met = Met::paused;
        switch (step.action) {
            case Action::tryLock:
                met = takeLock(folder, name_, lock_, unusable);
                break;
            case Action::ask: {
                const auto answer = askToShow(socket, step.wait, interrupted);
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
                return becomeInstance(folder, std::move(lock_), unusable) ? Outcome::instance
                                                                          : Outcome::unguarded;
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

bool SingleInstanceGuard::becomeInstance(const InstancePlace::Folder& folder,
                                         std::unique_ptr<HeldLock> lock, std::string& why) {
    // Later starts are heard from now on: their requests wait in the
    // socket's queue until listen().
    auto made = listeningSocket(socketPath(folder.path, name_));
    if (!made) {
        why = made.error();
        return false;
    }
    server_ = std::make_unique<Server>();
    server_->folder = folder;
    server_->name = name_;
    server_->held = std::move(lock);
    std::tie(server_->listening, server_->socketFile) = *made;
    folder_ = folder.path;
    return true;
}

Result<void> SingleInstanceGuard::listen(std::function<bool()> willShow, std::function<void()> show,
                                         std::function<void()> handOver) {
    if (!server_ || server_->thread.joinable()) {
        return Error{server_ ? "it listens already" : "it is not the instance"};
    }
    Server& server = *server_;
    server.recheck = limits_.recheck;
    server.willShow = std::move(willShow);
    server.show = std::move(show);
    server.handOver = std::move(handOver);
    if (server.wake[0] < 0 && ::pipe2(server.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        return Error{std::strerror(errno)};
    }
    // From now on the thread keeps the lock, and takes it again where it must.
    try {
        server.thread = std::thread([raw = &server] { raw->run(); });
    } catch (const std::system_error& error) {
        return Error{error.what()};
    }
    return {};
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
    const auto folder =
        file && !lock_ && !server_
            ? std::find_if(folders_.begin(), folders_.end(),
                           [&](const InstancePlace::Folder& candidate) {
                               return identityOf(lockPath(candidate.path, name_)) == file;
                           })
            : folders_.end();
    if (folder == folders_.end()) {
        ::close(descriptor);
        return false;
    }
    auto lock = FileLock::adopt(descriptor);
    if (!lock) {
        return false;
    }
    std::string why;  // a start that finds no socket to make looks again as any start does
    return becomeInstance(*folder, std::make_unique<HeldLock>(HeldLock{std::move(*lock), *file}),
                          why);
}

}  // namespace scourlet::app
