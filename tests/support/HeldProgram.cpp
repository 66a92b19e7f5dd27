#include "support/HeldProgram.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "support/ProgramRun.h"

namespace scourlet::testing {

namespace {

void setVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

RenameFaultEnvironment::RenameFaultEnvironment(const std::string& faultLibrary,
                                               const std::string& fault,
                                               const std::filesystem::path& holdMarker) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::pair<std::string, std::optional<std::string>> values[] = {
        {"LD_PRELOAD", faultLibrary},
        {"SCOURLET_RENAME_FAULT", fault},
        {"SCOURLET_RENAME_HOLD",
         holdMarker.empty() ? std::nullopt : std::optional<std::string>(holdMarker.string())},
        // A preloaded library is no sanitizer's business.
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"},
    };
    for (const auto& [name, value] : values) {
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
                         int rename, std::filesystem::path marker)
    : marker_(std::move(marker)) {
    {
        const RenameFaultEnvironment environment(faultLibrary, std::to_string(rename) + ":hold",
                                                 marker_);
        pid_ = startProgram(program, arguments, output);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        if (std::error_code ec; std::filesystem::exists(marker_, ec)) {
            held_ = true;
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // It ended without reaching that rename.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HeldProgram::~HeldProgram() {
    release();
}

int HeldProgram::release() {
    std::error_code ec;
    std::filesystem::remove(marker_, ec);
    held_ = false;
    if (pid_ >= 0) {
        status_ = waitForProgram(pid_);
        pid_ = -1;
    }
    return status_;
}

}  // namespace scourlet::testing
