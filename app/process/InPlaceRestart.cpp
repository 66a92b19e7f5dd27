/*
 * Starts the running program again in place with fexecve, carrying its lock descriptor and a
 * sealed memory file of CarriedState across the exec. Before the exec, request() waits until its
 * hold is free, then note() records open windows, a report draft and an Add Custom Rule form, and
 * calls quit. keep() records the monitor, the clipboard and the lock, and exec() writes the file
 * and names both descriptors in a variable "<pid> <lock> <state>". After the exec, the constructor
 * recognises that variable and reads the file, and restoreClipboard() and restore() put the state
 * back.
 */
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

#include "ScourletCore/platform/FileDescriptor.h"
#include "app/report/MissedTrackerReportHost.h"
#include "app/settings/AddCustomRuleDialog.h"
#include "app/settings/RulesManagerPane.h"
#include "app/settings/SettingsPane.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/AppState.h"
#include "app/shell/WindowManager.h"

// The process environment, copied in the constructor so that exec() can hand it on.
extern char** environ;

namespace scourlet::app {

namespace {

// All four seals are added on writing and demanded on reading, so the text cannot change, grow or
// shrink between the two programs, and the seals cannot be lifted.
constexpr unsigned kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
// Descriptors below this one are standard input, output and error: never
// taken as carried.
constexpr int kFirstCarried = 3;

// The numbers of "<pid> <lock> <state>"; nothing when it is not that.
std::optional<std::array<long, 3>> numbers(std::string_view text) {
    // Exactly three integers, each after a single space, with nothing after the last. "12 3 4"
    // gives {12, 3, 4}, while "12 3", "12  3 4" or "12 3 4x" give nothing. from_chars accepts a
    // leading minus, so "12 -1 -1" parses.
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
    // A descriptor without all four seals, that is not a regular file, or that is larger than
    // `limit` is refused before any byte is read.
    if (seals < 0 || (static_cast<unsigned>(seals) & kSeals) != kSeals ||
        ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::size_t>(info.st_size) > limit) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    // pread works from the running offset and leaves the file position unused. An interrupted read
    // is retried, and an early end (0 bytes) gives nothing rather than a short text.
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

// A sealed memory file holding `text`, left open across exec; -1 (and errno
// set) when it could not be made.
int sealedFile(const std::string& text) {
    // Made without MFD_CLOEXEC, so the descriptor stays open across the exec.
    const int fd = ::memfd_create("scourlet-restart", MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    if (!writeAll(fd, text) || ::fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        // errno is kept across close() so that the caller's message reports the write or sealing
        // failure.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The event loops the application runs of its own: QApplication::exec's.
constexpr int kApplicationLoopLevel = 1;

void setCloseOnExec(int fd, bool close) {
    // When F_GETFD fails, as for a descriptor that is not open, nothing is changed.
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
    // The variable is removed before the environment is copied, so an old value is not handed on;
    // exec() adds a fresh one.
    const std::string value = handed != nullptr ? handed : "";
    ::unsetenv(kVariable);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment_.emplace_back(*entry);
    }
    // A path-only, close-on-exec descriptor that fexecve runs. When it cannot be opened,
    // restarts() answers unavailable.
    program_ = ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
    // Only what this very process handed over before its exec counts: a
    // variable inherited by another program names descriptors of nobody's.
    const auto handedOver = numbers(value);
    // A missing or malformed value, or one whose pid is not this process's own, leaves
    // startedAgain_ false.
    if (!handedOver || (*handedOver)[0] != ::getpid()) {
        return;
    }
    startedAgain_ = true;
    constexpr long kMostDescriptor = std::numeric_limits<int>::max();
    const long lock = (*handedOver)[1];
    const long state = (*handedOver)[2];
    // Values below 3 or beyond an int, such as the -1 written when no lock was kept, are ignored.
    // The lock is marked close-on-exec again because exec() cleared that flag for the handover.
    if (lock >= kFirstCarried && lock <= kMostDescriptor) {
        carriedLock_ = static_cast<int>(lock);
        setCloseOnExec(carriedLock_, true);
    }
    // A -1 here means exec() could not make the memory file and said so already, so nothing is
    // printed.
    if (state >= kFirstCarried && state <= kMostDescriptor) {
        const int fd = static_cast<int>(state);
        std::optional<CarriedState> read;
        if (const auto text = sealedText(fd, CarriedState::kMostBytes)) {
            read = CarriedState::decode(*text);
        }
        ::close(fd);
        if (read) {
            carried_ = std::move(*read);
        } else {
            std::fprintf(stderr,
                         "Scourlet started again without what it carried over (cleaning switched "
                         "off, the last clean, open windows and what was typed in them): it could "
                         "not be read.\n");
        }
    }
}

InPlaceRestart::~InPlaceRestart() {
    if (program_ >= 0) {
        ::close(program_);
    }
}

TrayPolicy::Restarts InPlaceRestart::restarts() const {
    // Without the program descriptor, fexecve has nothing to run.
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
    // Only an empty clipboard is filled; anything put there since is left as it is.
    if (now == nullptr || now->formats().isEmpty()) {
        clipboard.setText(QString::fromStdString(*carried_.clipboardText));
    }
}

void InPlaceRestart::restore(AppState& state, WindowManager& windows) const {
    // Each part is applied only when it was carried. Windows are shown first, and the report and
    // the form then go only into windows that existingWindow finds.
    if (carried_.cleaningOff) {
        state.monitor()->setIsEnabled(false);
    }
    if (carried_.lastClean && state.lastCleanRecorder()) {
        state.lastCleanRecorder()->restore(carried_.lastClean);
    }
    if (carried_.clipboardSeen) {
        state.monitor()->continueWatch(*carried_.clipboardSeen);
    }
    for (const std::string& id : carried_.windows) {
        windows.showWindow(id);
    }
    if (carried_.report) {
        if (auto* host =
                qobject_cast<MissedTrackerReportHost*>(windows.existingWindow(kReportWindowId))) {
            host->resume(carried_.report->result, carried_.report->note);
        }
    }
    // The form is reopened only when the rules pane could be shown and both the settings window
    // and its rules pane are found; otherwise it is dropped.
    if (carried_.addRule && windows.showSettingsPane(rawValue(SettingsPane::rules))) {
        const auto* settings =
            qobject_cast<const SettingsWindow*>(windows.existingWindow(kSettingsWindowId));
        if (auto* pane = settings != nullptr ? qobject_cast<RulesManagerPane*>(
                                                   settings->paneWidget(SettingsPane::rules))
                                             : nullptr) {
            pane->showAddRule(*carried_.addRule);
        }
    }
}

void InPlaceRestart::request(const WindowManager& windows, std::function<void()> quit) {
    // The hold is made once and reused by later requests. It gets the application's own loop level
    // and carries() to judge windows.
    if (!hold_) {
        hold_ =
            std::make_unique<InPlaceRestartHold>(kApplicationLoopLevel, &InPlaceRestart::carries);
    }
    // Runs later, so `windows` is held by reference and must outlive it. note() runs just before
    // quit, so it records what is open at that moment.
    hold_->whenFree([this, &windows, quit = std::move(quit)] {
        note(windows);
        quit();
    });
}

bool InPlaceRestart::carries(const QWidget& window) {
    // True only for the Add Custom Rule dialog, the one dialog whose contents note() records.
    return qobject_cast<const AddCustomRuleDialog*>(&window) != nullptr;
}

void InPlaceRestart::note(const WindowManager& windows) {
    requested_ = true;
    // Windows, report and form are each cleared first, so a second note() keeps nothing of an
    // earlier one. Windows are recorded in kWindows order.
    keeping_.windows.clear();
    for (const std::string_view id : CarriedState::kWindows) {
        if (const QWidget* window = windows.existingWindow(id);
            window != nullptr && window->isVisible()) {
            keeping_.windows.emplace_back(id);
        }
    }
    keeping_.report.reset();
    // A draft is kept only while the host is visible, in its sheet state, with a sheet present.
    if (const auto* host =
            qobject_cast<const MissedTrackerReportHost*>(windows.existingWindow(kReportWindowId));
        host != nullptr && host->isVisible() && host->state() == ReportHostState::sheet &&
        host->sheet() != nullptr) {
        const MissedTrackerReportDraft& draft = host->sheet()->draft();
        keeping_.report = CarriedState::Report{draft.result(), draft.note()};
    }
    keeping_.addRule.reset();
    if (const QWidget* settings = windows.existingWindow(kSettingsWindowId)) {
        for (const AddCustomRuleDialog* dialog : settings->findChildren<AddCustomRuleDialog*>()) {
            // When several visible dialogs are found, the last one found is kept.
            if (dialog->isVisible()) {
                keeping_.addRule = dialog->form();
            }
        }
    }
}

void InPlaceRestart::keep(const AppState& state, const QClipboard& clipboard, int lock) {
    // Stored inverted: the state records that cleaning is switched off.
    keeping_.cleaningOff = !state.monitor()->isEnabled();
    keeping_.lastClean.reset();
    if (state.lastCleanRecorder()) {
        keeping_.lastClean = state.lastCleanRecorder()->current();
    }
    keeping_.clipboardText.reset();
    // Text is kept only while this program owns the clipboard, so text copied by another program
    // is not set again after the restart.
    if (clipboard.ownsClipboard()) {
        keeping_.clipboardText = clipboard.text().toStdString();
    }
    keeping_.clipboardSeen = state.monitor()->lastSeenDigest();
    // Only recorded here; exec() clears the lock's close-on-exec flag.
    keptLock_ = lock;
}

int InPlaceRestart::keptStateFile() {
    // Parts over their limits are dropped before encoding so that the new program does not refuse
    // the whole state. Two dropped parts read: "without the last clean (Copy Original URL); the
    // text it had put on the clipboard: longer than it carries over."
    const std::vector<std::string_view> left = keeping_.leaveOutOverLimits();
    const int fd = sealedFile(keeping_.encode());
    // On failure, -1 is still returned and written into the variable, and the new program ignores
    // it.
    if (fd < 0) {
        std::fprintf(stderr,
                     "Scourlet starts again without what it carries over (cleaning switched off, "
                     "the last clean, open windows and what was typed in them): no memory file "
                     "for it (%s).\n",
                     std::strerror(errno));
    } else if (!left.empty()) {
        std::string parts;
        for (const std::string_view part : left) {
            parts += (parts.empty() ? "" : "; ") + std::string(part);
        }
        std::fprintf(stderr, "Scourlet starts again without %s: longer than it carries over.\n",
                     parts.c_str());
    }
    return fd;
}

std::string InPlaceRestart::exec() {
    const int state = keptStateFile();
    // Cleared only for the exec; when fexecve returns, the flag is set again below.
    if (keptLock_ >= 0) {
        setCloseOnExec(keptLock_, false);
    }
    std::vector<std::string> environment = environment_;
    // getpid() stays the same across the exec, which is how the constructor knows the value is its
    // own.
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
    // Taken before close() and fcntl() can change errno.
    const int error = errno;
    if (state >= 0) {
        ::close(state);
    }
    if (keptLock_ >= 0) {
        setCloseOnExec(keptLock_, true);
    }
    // The error text for the caller to say.
    return std::strerror(error);
}

}  // namespace scourlet::app
