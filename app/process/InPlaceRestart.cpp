#include "app/process/InPlaceRestart.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <QClipboard>
#include <QMimeData>
#include <QWidget>

#include "ScourletCore/clipboard/ClipboardMonitor.h"
#include "ScourletCore/platform/FileDescriptor.h"
#include "app/shell/AppState.h"
#include "app/shell/WindowManager.h"

extern char** environ;

namespace scourlet::app {

namespace {

constexpr unsigned kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
// Descriptors below this one are standard input, output and error: never
// taken as carried.
constexpr int kFirstCarried = 3;

// The numbers of "<pid> <lock> <state>"; nothing when it is not that.
std::optional<std::array<long, 3>> numbers(std::string_view text) {
    std::array<long, 3> out{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != ' ') {
                return std::nullopt;
            }
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, out[i]);
        if (error != std::errc{}) {
            return std::nullopt;
        }
        at = next;
    }
    return at == end ? std::optional(out) : std::nullopt;
}

// The text of a sealed memory file of at most `limit` bytes; nothing for any
// other descriptor, which is left alone.
std::optional<std::string> sealedText(int fd, std::size_t limit) {
    const int seals = ::fcntl(fd, F_GET_SEALS);
    struct stat info {};
    if (seals < 0 || (static_cast<unsigned>(seals) & kSeals) != kSeals ||
        ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::size_t>(info.st_size) > limit) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got =
            ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(got);
    }
    return text;
}

// A sealed memory file holding `text`, left open across exec; -1 when it
// could not be made.
int sealedFile(const std::string& text) {
    const int fd = ::memfd_create("scourlet-restart", MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    if (!writeAll(fd, text) || ::fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void setCloseOnExec(int fd, bool close) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFD, close ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC);
    }
}

}  // namespace

InPlaceRestart::InPlaceRestart(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        arguments_.emplace_back(argv[i]);
    }
    const char* handed = std::getenv(kVariable);
    const std::string value = handed != nullptr ? handed : "";
    ::unsetenv(kVariable);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment_.emplace_back(*entry);
    }
    program_ = ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
    // Only what this very process handed over before its exec counts: a
    // variable inherited by another program names descriptors of nobody's.
    const auto handedOver = numbers(value);
    if (!handedOver || (*handedOver)[0] != ::getpid()) {
        return;
    }
    startedAgain_ = true;
    constexpr long kMostDescriptor = std::numeric_limits<int>::max();
    const long lock = (*handedOver)[1];
    const long state = (*handedOver)[2];
    if (lock >= kFirstCarried && lock <= kMostDescriptor) {
        carriedLock_ = static_cast<int>(lock);
        setCloseOnExec(carriedLock_, true);
    }
    if (state >= kFirstCarried && state <= kMostDescriptor) {
        const int fd = static_cast<int>(state);
        if (const auto text = sealedText(fd, CarriedState::kMostBytes)) {
            carried_ = CarriedState::decode(*text).value_or(CarriedState{});
        }
        ::close(fd);
    }
}

InPlaceRestart::~InPlaceRestart() {
    if (program_ >= 0) {
        ::close(program_);
    }
}

TrayPolicy::Restarts InPlaceRestart::restarts() const {
    if (program_ < 0) {
        return TrayPolicy::Restarts::unavailable;
    }
    return startedAgain_ ? TrayPolicy::Restarts::thisIsOne : TrayPolicy::Restarts::available;
}

void InPlaceRestart::restoreClipboard(QClipboard& clipboard) const {
    if (!carried_.clipboardText) {
        return;
    }
    const QMimeData* now = clipboard.mimeData();
    if (now == nullptr || now->formats().isEmpty()) {
        clipboard.setText(QString::fromStdString(*carried_.clipboardText));
    }
}

void InPlaceRestart::restore(AppState& state, WindowManager& windows) const {
    if (carried_.cleaningOff) {
        state.monitor()->setIsEnabled(false);
    }
    if (carried_.lastClean && state.lastCleanRecorder()) {
        state.lastCleanRecorder()->restore(carried_.lastClean);
    }
    for (const std::string& id : carried_.windows) {
        windows.showWindow(id);
    }
}

void InPlaceRestart::request(const WindowManager& windows) {
    requested_ = true;
    keeping_.windows.clear();
    for (const std::string_view id : CarriedState::kWindows) {
        if (const QWidget* window = windows.existingWindow(id);
            window != nullptr && window->isVisible()) {
            keeping_.windows.emplace_back(id);
        }
    }
}

void InPlaceRestart::keep(const AppState& state, const QClipboard& clipboard, int lock) {
    keeping_.cleaningOff = !state.monitor()->isEnabled();
    keeping_.lastClean.reset();
    if (state.lastCleanRecorder()) {
        keeping_.lastClean = state.lastCleanRecorder()->current();
    }
    keeping_.clipboardText.reset();
    if (clipboard.ownsClipboard()) {
        std::string text = clipboard.text().toStdString();
        if (text.size() <= ClipboardMonitor::maximumStringBytes) {
            keeping_.clipboardText = std::move(text);
        }
    }
    keptLock_ = lock;
}

std::string InPlaceRestart::exec() {
    const int state = sealedFile(keeping_.encode());
    if (keptLock_ >= 0) {
        setCloseOnExec(keptLock_, false);
    }
    std::vector<std::string> environment = environment_;
    environment.push_back(std::string(kVariable) + '=' + std::to_string(::getpid()) + ' ' +
                          std::to_string(keptLock_) + ' ' + std::to_string(state));
    std::vector<char*> argv;
    for (std::string& argument : arguments_) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    ::fexecve(program_, argv.data(), envp.data());
    const int error = errno;
    if (state >= 0) {
        ::close(state);
    }
    if (keptLock_ >= 0) {
        setCloseOnExec(keptLock_, true);
    }
    return std::strerror(error);
}

}  // namespace scourlet::app
