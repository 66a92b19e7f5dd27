// A program run with the rename fault library preloaded and held just before
// one of its renames, so that the test can run another program meanwhile.
//
//   HeldProgram first(tool, arguments, dir / "first.txt", faultLibrary, 2);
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
// "<n>:hold", which also needs `holdChannel`, the number of the descriptor
// the program is held on), set for one scope: what the library reads, and
// leave for a preloaded library from the sanitizers.
class RenameFaultEnvironment {
public:
    RenameFaultEnvironment(const std::string& faultLibrary, const std::string& fault,
                           int holdChannel = -1);
    RenameFaultEnvironment(const RenameFaultEnvironment&) = delete;
    RenameFaultEnvironment& operator=(const RenameFaultEnvironment&) = delete;
    ~RenameFaultEnvironment();

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class HeldProgram {
public:
    // Starts `program` with `arguments`, its output into `output`, to be held
    // before its `rename`-th rename, and waits until it is held there or has
    // ended without getting there. The wait has no time limit: the program
    // says it is held on a socket whose other end this process holds, and
    // that end reads as closed once the program has ended.
    HeldProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& output, const std::string& faultLibrary, int rename);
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
    int channel_ = -1;  // this end of the socket it is held on
    pid_t pid_ = -1;
    bool held_ = false;
    int status_ = -1;
};

}  // namespace scourlet::testing
