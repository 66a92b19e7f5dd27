// A program run with the rename fault library preloaded and held just before
// one of its renames, so that the test can run another program meanwhile.
//
//   HeldProgram first(tool, arguments, dir / "first.txt", faultLibrary, 2, dir / "held");
//   ASSERT_TRUE(first.held());               // waiting before its second rename
//   ... run a second program against the same files ...
//   EXPECT_EQ(first.release(), 0);           // lets it rename and finish
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scourlet::testing {

// The environment of a program run with the rename fault library
// `faultLibrary` preloaded and the fault `fault` ("<n>:kill", "<n>:fail" or
// "<n>:hold"), set for one scope: what the library reads, and leave for a
// preloaded library from the sanitizers.
class RenameFaultEnvironment {
public:
    RenameFaultEnvironment(const std::string& faultLibrary, const std::string& fault,
                           const std::filesystem::path& holdMarker = {});
    RenameFaultEnvironment(const RenameFaultEnvironment&) = delete;
    RenameFaultEnvironment& operator=(const RenameFaultEnvironment&) = delete;
    ~RenameFaultEnvironment();

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class HeldProgram {
public:
    // Starts `program` with `arguments`, its output into `output`, to be held
    // before its `rename`-th rename; `marker` is the file that says it is
    // held, and must not exist yet. Waits up to 30 seconds for it to be held.
    HeldProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& output, const std::string& faultLibrary, int rename,
                std::filesystem::path marker);
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;
    // Releases it and waits for it, when release() was not called.
    ~HeldProgram();

    // Whether it is waiting before that rename now.
    bool held() const { return held_; }

    // Lets it go on and waits for it: its exit status, or -1 when it did not
    // exit normally.
    int release();

private:
    std::filesystem::path marker_;
    pid_t pid_ = -1;
    bool held_ = false;
    int status_ = -1;
};

}  // namespace scourlet::testing
