/*
 * Runs a program held just before one of its renames. RenameFaultEnvironment sets the fault
 * library's variables for one scope, saving each earlier value and restoring them in reverse
 * order. HeldProgram makes a socket pair and hands one end to the program through that environment
 * with an "<n>:hold" fault. It then blocks until the program sends a byte, meaning it is held, or
 * the socket reads as closed, meaning it has ended. release() closes this end to let the program
 * go on, and reaps it.
 */
#include "support/HeldProgram.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "support/ProgramRun.h"

namespace scourlet::testing {

namespace {

void setVariable(const std::string& name, const std::optional<std::string>& value) {
    // An absent value unsets the variable, so restoring one that did not exist before removes it
    // again.
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

RenameFaultEnvironment::RenameFaultEnvironment(const std::string& faultLibrary,
                                               const std::string& fault, int holdChannel) {
    // The caller's ASAN_OPTIONS are kept and the setting is appended to them; with none set, the
    // value starts with a lone colon.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::pair<std::string, std::optional<std::string>> values[] = {
        {"LD_PRELOAD", faultLibrary},
        {"SCOURLET_RENAME_FAULT", fault},
        {"SCOURLET_RENAME_HOLD",
         holdChannel < 0 ? std::nullopt : std::optional<std::string>(std::to_string(holdChannel))},
        // A preloaded library is no sanitizer's business.
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"},
    };
    for (const auto& [name, value] : values) {
        // The earlier value is read before it is overwritten, and it is saved even when it was
        // absent.
        const char* previous = std::getenv(name.c_str());
        saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        setVariable(name, value);
    }
}

RenameFaultEnvironment::~RenameFaultEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        setVariable(it->first, it->second);
    }
}

HeldProgram::HeldProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& output, const std::string& faultLibrary,
                         int rename) {
    int ends[2];
    // Both ends are close-on-exec, so no other program inherits them; startProgram clears that
    // flag on ends[1] in the child alone. If this call fails, held() is false and release()
    // returns -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return;
    }
    channel_ = ends[0];
    {
        // The inner scope restores this process's environment as soon as startProgram has forked,
        // since the child already has its own copy by then.
        const RenameFaultEnvironment environment(faultLibrary, std::to_string(rename) + ":hold",
                                                 ends[1]);
        pid_ = startProgram(program, arguments, output, std::nullopt, ends[1]);
    }
    // Only the program holds its end now, so that end closes when it ends.
    ::close(ends[1]);
    char byte = 0;
    ssize_t received = 0;
    // recv returns 0 once the program's end is closed, including when startProgram failed and
    // returned -1; that path then reaches waitForProgram(-1), which gives -1.
    while ((received = ::recv(channel_, &byte, 1, 0)) < 0 && errno == EINTR) {
    }
    if (received == 1) {
        held_ = true;
        return;
    }
    // It ended without reaching that rename.
    status_ = waitForProgram(pid_);
    pid_ = -1;
}

HeldProgram::~HeldProgram() {
    release();
}

int HeldProgram::release() {
    if (channel_ >= 0) {
        ::close(channel_);  // what the held program waits for
        channel_ = -1;
    }
    held_ = false;
    // Because pid_ is reset, a second call, or the destructor after a release(), waits for nothing
    // and returns the saved status.
    if (pid_ >= 0) {
        status_ = waitForProgram(pid_);
        pid_ = -1;
    }
    return status_;
}

}  // namespace scourlet::testing
