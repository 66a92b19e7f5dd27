/*
 * Installs a command-line tool by copying a shipped executable and a resource folder into a data
 * folder, linking the tool from a bin folder and running it once to check it works. performInstall
 * drives the steps in order: createFolder, staged copies made with copyRegularFile and copyFolder,
 * putInPlace, the link swap, then the --version check. Each step that changes the disk registers
 * its undo with a Rollback that lives until performInstall returns. Any early return of a Failure
 * therefore unwinds everything, and only rollback.complete() turns the unwinding into deleting the
 * set-aside old copies. refreshStatus and the link checks only read the disk.
 */
#include "app/cli-installer/CommandLineToolInstaller.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ctime>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ScourletCore/platform/AppDirectories.h"
#include "ScourletCore/platform/FileDescriptor.h"
#include "ScourletCore/platform/ResourceBundle.h"

// Declared so posix_spawn can hand the child this process's own environment.
extern char** environ;

namespace scourlet::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstallFolder = "com.morrowgate.scourlet/CommandLineTool";
// How long answersVersion waits for the child before killing it.
constexpr std::chrono::seconds kVersionCheckLimit{5};

// stat follows links, so a link to an executable passes; access checks the execute permission for
// this process's user.
bool isExecutableRegularFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string describe(const std::error_code& error, const fs::path& path) {
    return path.string() + ": " + error.message();
}

// A name beside `target` that nothing else uses, for staging a copy.
fs::path stagingName(const fs::path& target) {
    // Seeded once per thread. Each try formats 64 random bits as 16 hex digits, e.g. /d/scourlet
    // becomes /d/.scourlet.tmp-<16 hex digits>. The loop retries while anything, even a dangling
    // link, stands at the candidate name.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (;;) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx",
                      static_cast<unsigned long long>(random()));
        fs::path candidate = target.parent_path() / ("." + target.filename().string() + ".tmp-" + suffix);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error))) {
            return candidate;
        }
    }
}

// The current time as "20261210-171502" (UTC), for a file moved aside.
std::string datedSuffix(std::chrono::system_clock::time_point now) {
    // gmtime_r fills a caller-owned struct instead of shared static storage. The 15-character
    // result fits the 32-byte buffer.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// Runs `tool --version` with its output discarded; true when it exits with 0
// within the limit. A tool that hangs is killed.
bool answersVersion(const fs::path& tool) {
    // All three standard streams go to /dev/null, so the tool can neither block on input nor write
    // into the application's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = tool.string();
    std::string flag = "--version";
    char* arguments[] = {program.data(), flag.data(), nullptr};
    pid_t child = 0;
    // Unlike posix_spawnp, this does not search PATH, so `tool` must be a usable path;
    // performInstall passes the link itself.
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kVersionCheckLimit;
    int status = 0;
    for (;;) {
        // With WNOHANG, a result of 0 means still running. Polling every 10 ms gives about 500
        // checks before the 5-second deadline.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // Only a normal exit with status 0 counts; a death by signal is false.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Removes a staged copy; errors are of no interest any more.
void discard(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string describeErrno(int error, const fs::path& path) {
    return path.string() + ": " + std::strerror(error);
}

// Copies the regular file `from` to the new file `to` (mode `mode`) and
// flushes it to disk. The failure names `named` and the system's reason (a
// full disk says so; std::filesystem would say "Input/output error").
std::optional<std::string> copyRegularFile(const fs::path& from, const fs::path& to, mode_t mode,
                                           const fs::path& named) {
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return describeErrno(errno, from);
    }
    // O_EXCL fails if anything already exists at `to`, so a staging name taken meanwhile is never
    // overwritten and a link there is never followed.
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (out.get() < 0) {
        return describeErrno(errno, named);
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR) {
                continue;
            }
            return describeErrno(errno, from);
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return describeErrno(errno, named);
        }
    }
    // fchmod sets the exact mode, which the umask may have reduced at open. fsync puts the data on
    // disk before the copy is renamed into place, and close is checked because it can report a
    // late write error. The errno of the first failing step is reported.
    if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0 || !out.close()) {
        return describeErrno(errno, named);
    }
    return std::nullopt;
}

// Copies the folder `from` to the new folder `to`, following links; the
// failure names `named` and the system's reason.
std::optional<std::string> copyFolder(const fs::path& from, const fs::path& to, const fs::path& named) {
    std::error_code error;
    fs::create_directory(to, error);
    if (error) {
        return describe(error, named);
    }
    // A failed increment ends the loop with `error` set, which the check after the loop reports.
    fs::recursive_directory_iterator entries(from, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const fs::path source = entries->path();
        // Mirrors the source layout, e.g. from/x/y.json becomes to/x/y.json.
        const fs::path target = to / fs::relative(source, from);
        // status follows links, so a linked file's contents are copied as an ordinary file. Every
        // file gets mode 0644.
        const fs::file_status status = fs::status(source, error);
        if (error) {
            return describe(error, source);
        }
        if (fs::is_directory(status)) {
            fs::create_directory(target, error);
            if (error) {
                return describe(error, named);
            }
        } else if (auto failed = copyRegularFile(source, target, 0644, named)) {
            return failed;
        }
    }
    if (error) {
        return describe(error, from);
    }
    return std::nullopt;
}

// What an installation changed, undone in reverse order unless it completes.
class Rollback {
public:
    Rollback() = default;
    Rollback(const Rollback&) = delete;
    Rollback& operator=(const Rollback&) = delete;
    ~Rollback() {
        if (completed_) {
            for (auto& tidy : afterSuccess_) {
                tidy();
            }
            return;
        }
        for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
            (*undo)();
        }
    }
    void onFailure(std::function<void()> undo) { undo_.push_back(std::move(undo)); }
    void onSuccess(std::function<void()> tidy) { afterSuccess_.push_back(std::move(tidy)); }
    void complete() { completed_ = true; }

private:
    std::vector<std::function<void()>> undo_;
    std::vector<std::function<void()>> afterSuccess_;
    bool completed_ = false;
};

// Creates `folder` and its missing parents; a failure takes away the ones made.
std::optional<std::string> createFolder(const fs::path& folder, Rollback& rollback) {
    // Collects the missing paths from `folder` upward. For example, with /h/.local absent and
    // `folder` /h/.local/bin, it holds [/h/.local/bin, /h/.local]. The root check stops the walk
    // at "/".
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path path = folder; !path.empty() && !fs::exists(fs::symlink_status(path, error));
         path = path.parent_path()) {
        missing.push_back(path);
        if (path == path.parent_path()) {
            break;
        }
    }
    // Registered before creating anything, so even a partial create_directories is undone.
    // fs::remove deletes only empty folders, so one that gained content stays.
    rollback.onFailure([missing] {
        std::error_code ignored;
        for (const fs::path& made : missing) {  // the deepest first; only while empty
            fs::remove(made, ignored);
        }
    });
    fs::create_directories(folder, error);
    // An existing non-folder at the path is reported as "not a directory" rather than accepted.
    if (!error && !fs::is_directory(folder, error)) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        return describe(error, folder);
    }
    return std::nullopt;
}

// Renames `staged` to `target`; what stood at `target` steps aside until the
// installation completes, and comes back when it fails.
std::optional<std::string> putInPlace(const fs::path& staged, const fs::path& target,
                                      Rollback& rollback) {
    std::error_code error;
    const bool hadOld = fs::exists(fs::symlink_status(target, error));
    // The old entry is renamed aside instead of overwritten, so a folder can be replaced too and
    // the old one brought back.
    const fs::path previous = stagingName(target);
    if (hadOld) {
        fs::rename(target, previous, error);
        if (error) {
            discard(staged);
            return describe(error, target);
        }
    }
    // Registered before the final rename, so a failing rename still brings the old entry back when
    // the Rollback unwinds.
    rollback.onFailure([target, previous, hadOld] {
        discard(target);
        if (hadOld) {
            std::error_code ignored;
            fs::rename(previous, target, ignored);
        }
    });
    if (hadOld) {
        // The old copy is deleted only once the whole installation completes.
        rollback.onSuccess([previous] { discard(previous); });
    }
    fs::rename(staged, target, error);
    if (error) {
        discard(staged);
        return describe(error, target);
    }
    return std::nullopt;
}

}  // namespace

fs::path CommandLineToolInstaller::Paths::installedRules() const {
    return installDirectory / kResourceBundleName;
}

// HOME must be an absolute path. The tool is looked for beside the running executable, found
// through /proc/self/exe. If that cannot be read, a bare relative name is used and checked against
// the current folder. rulesSource stays empty when no bundle is found, which install() reports.
std::optional<CommandLineToolInstaller::Paths> CommandLineToolInstaller::defaultPaths() {
    const char* home = std::getenv("HOME");
    const auto dataHome = applicationSupportDirectory();
    if (home == nullptr || home[0] != '/' || !dataHome) {
        return std::nullopt;
    }
    Paths paths;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    paths.toolSource = error ? fs::path(commandName) : program.parent_path() / commandName;
    if (const ResourceBundle* bundle = ResourceBundle::cleanLinkResources()) {
        paths.rulesSource = bundle->path();
    }
    paths.installDirectory = *dataHome / kInstallFolder;
    paths.binDirectory = fs::path(home) / ".local" / "bin";
    return paths;
}

CommandLineToolInstaller::CommandLineToolInstaller(std::optional<Paths> paths,
                                                   std::shared_ptr<const Clock> clock)
    : paths_(std::move(paths)), clock_(std::move(clock)) {}

bool CommandLineToolInstaller::linkPointsAtInstalledTool() const {
    if (!paths_) {
        return false;
    }
    const fs::path link = paths_->linkPath();
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(link, error))) {
        return false;
    }
    // Read, not followed: the tool it names may be gone or broken.
    fs::path target = fs::read_symlink(link, error);
    if (error) {
        return false;
    }
    if (target.is_relative()) {
        target = link.parent_path() / target;
    }
    // weakly_canonical needs no existing file, so a link to a deleted tool still matches and can
    // be mended.
    const fs::path named = fs::weakly_canonical(target, error);
    if (error) {
        return false;
    }
    const fs::path installed = fs::weakly_canonical(paths_->installedTool(), error);
    return !error && named == installed;
}

bool CommandLineToolInstaller::linkResolvesToInstalledTool() const {
    return linkPointsAtInstalledTool() && isExecutableRegularFile(paths_->installedTool());
}

// The checks run from most to least specific. isInstalled_ and needsReinstall_ are reset on every
// call, but statusMessage_ is overwritten only by a branch that matches.
void CommandLineToolInstaller::refreshStatus() {
    isInstalled_ = linkResolvesToInstalledTool();
    needsReinstall_ = false;
    if (isInstalled_) {
        statusMessage_ = "Installed at " + paths_->linkPath().string() + ".";
        statusColor_ = StatusColor::green;
        return;
    }
    // Our own link whose tool no longer runs (its execute bit lost, the copy
    // deleted or replaced by something else): ours to mend, not someone else's.
    if (linkPointsAtInstalledTool()) {
        needsReinstall_ = true;
        statusMessage_ = "The scourlet at " + paths_->linkPath().string() +
                         " no longer runs. Reinstall it to mend it.";
        statusColor_ = StatusColor::red;
        return;
    }
    std::error_code error;
    // The first test sees any entry, the second follows links; a dangling foreign link fails it
    // and leaves the status unchanged.
    if (paths_ && fs::exists(fs::symlink_status(paths_->linkPath(), error)) &&
        fs::exists(paths_->linkPath(), error)) {
        statusMessage_ = "Another scourlet is at " + paths_->linkPath().string() + ".";
        statusColor_ = StatusColor::secondary;
    }
}

void CommandLineToolInstaller::install() {
    isWorking_ = true;
    auto outcome = performInstall();
    // A success value is the set-aside note, appended to the message. A failure leaves
    // isInstalled_ and needsReinstall_ as they were.
    if (outcome) {
        isInstalled_ = true;
        needsReinstall_ = false;
        statusMessage_ = "Installed at " + paths_->linkPath().string() +
                         ". If your shell cannot find it, add " + paths_->binDirectory.string() +
                         " to your PATH." + *outcome;
        statusColor_ = StatusColor::green;
    } else {
        statusMessage_ = "Install failed: " + outcome.error().text;
        statusColor_ = StatusColor::red;
    }
    isWorking_ = false;
}

Result<std::string, CommandLineToolInstaller::Failure> CommandLineToolInstaller::performInstall() {
    if (!paths_) {
        return Failure{std::string(missingHomeText)};
    }
    const Paths& paths = *paths_;
    if (!isExecutableRegularFile(paths.toolSource)) {
        return Failure{std::string(missingToolText)};
    }
    std::error_code error;
    if (paths.rulesSource.empty() || !fs::is_directory(paths.rulesSource, error)) {
        return Failure{std::string(missingRulesText)};
    }
    // A folder where the link goes is the user's: refuse before touching anything.
    const fs::path link = paths.linkPath();
    // Read once, before anything changes; it later decides between moving a file aside and
    // replacing a link.
    const fs::file_status linkStatus = fs::symlink_status(link, error);
    if (fs::is_directory(linkStatus)) {
        return Failure{link.string() + " is a folder; Scourlet leaves it alone."};
    }

    // Everything made from here on is taken back when the installation does
    // not complete: no empty folder, no copy without its link.
    Rollback rollback;
    for (const fs::path& folder : {paths.installDirectory, paths.binDirectory}) {
        if (auto failed = createFolder(folder, rollback)) {
            return Failure{*failed};
        }
    }

    // Stage both copies; until both are complete the previous install is untouched.
    const fs::path tool = paths.installedTool();
    const fs::path rules = paths.installedRules();
    // Both paths name the same file when installing from the installed copy itself. Copying would
    // then replace the source, so that copy is skipped. When either path is missing, equivalent
    // reports an error, which counts as different. The error is cleared because later steps test
    // it.
    const bool toolIsSource = fs::equivalent(paths.toolSource, tool, error) && !error;
    error.clear();
    const bool rulesAreSource = fs::equivalent(paths.rulesSource, rules, error) && !error;
    error.clear();
    fs::path stagedTool;
    if (!toolIsSource) {
        stagedTool = stagingName(tool);
        if (auto failed = copyRegularFile(paths.toolSource, stagedTool, 0755, tool)) {
            discard(stagedTool);
            return Failure{*failed};
        }
    }
    fs::path stagedRules;
    if (!rulesAreSource) {
        stagedRules = stagingName(rules);
        if (auto failed = copyFolder(paths.rulesSource, stagedRules, rules)) {
            discard(stagedTool);
            discard(stagedRules);
            return Failure{*failed};
        }
    }

    // Put them in place; the previous copies wait aside until the link is made.
    if (!stagedTool.empty()) {
        // If the rules then fail to go in place, the Rollback puts the previous tool back as well.
        if (auto failed = putInPlace(stagedTool, tool, rollback)) {
            discard(stagedRules);
            return Failure{*failed};
        }
    }
    if (!stagedRules.empty()) {
        if (auto failed = putInPlace(stagedRules, rules, rollback)) {
            return Failure{*failed};
        }
    }
    // Also gives 0755 to a tool that was not copied because it was its own source.
    fs::permissions(tool, fs::perms(0755), fs::perm_options::replace, error);
    if (error) {
        return Failure{describe(error, tool)};
    }

    // The link: a regular file of the user's is kept under a dated name; an
    // old link is replaced in one rename.
    std::string note;
    // The user's file becomes <link>.replaced-<UTC time>, or that name with -2, -3 and so on if
    // taken. Its undo moves it back.
    if (fs::exists(linkStatus) && !fs::is_symlink(linkStatus)) {
        const std::string base = link.filename().string() + ".replaced-" + datedSuffix(clock_->now());
        fs::path aside = link.parent_path() / base;
        std::error_code ignored;
        for (int n = 2; fs::exists(fs::symlink_status(aside, ignored)); ++n) {
            aside = link.parent_path() / (base + "-" + std::to_string(n));
        }
        fs::rename(link, aside, error);
        if (error) {
            return Failure{describe(error, link)};
        }
        rollback.onFailure([link, aside] {
            std::error_code failed;
            fs::rename(aside, link, failed);
        });
        note = " The file that was there is kept as " + aside.string() + ".";
    } else {
        std::error_code unreadable;
        const bool hadLink = fs::is_symlink(linkStatus);
        // The old link's target is kept so a failure can recreate it. If it cannot be read, the
        // undo only removes the new link.
        const fs::path previousTarget = hadLink ? fs::read_symlink(link, unreadable) : fs::path();
        rollback.onFailure([link, hadLink, previousTarget] {
            std::error_code ignored;
            if (!hadLink || previousTarget.empty()) {
                fs::remove(link, ignored);
                return;
            }
            // The old link is recreated under a free name and renamed over the path, so the path
            // is replaced in one step.
            const fs::path restored = stagingName(link);
            fs::create_symlink(previousTarget, restored, ignored);
            if (!ignored) {
                fs::rename(restored, link, ignored);
            }
        });
    }
    const fs::path stagedLink = stagingName(link);
    // The link names the tool's absolute path, so it resolves from any working folder. Renaming it
    // over the old link leaves no moment without an entry at the path.
    fs::create_symlink(fs::absolute(tool), stagedLink, error);
    if (!error) {
        fs::rename(stagedLink, link, error);
    }
    if (error) {
        discard(stagedLink);
        return Failure{describe(error, link)};
    }

    // Running through the link checks the link, the copy and its permissions together; a failure
    // here unwinds the whole installation.
    if (!linkResolvesToInstalledTool() || !answersVersion(link)) {
        return Failure{"the installed scourlet tool at " + tool.string() +
                       " did not run (scourlet --version failed)."};
    }
    // Marks success just before the Rollback's destructor runs, so it deletes the previous copies
    // instead of restoring them.
    rollback.complete();
    return note;
}

}  // namespace scourlet::app
