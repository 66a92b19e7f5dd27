// Runs a built program in a child process, as a shell would but without one,
// optionally on a "disk" that fills up after a given number of bytes.
//
//   int status = runProgram(tool, {"sign", "--out", out}, dir / "log.txt");
//   int full = runProgram(tool, arguments, dir / "log.txt", 12 * 1024);  // writes past 12 KiB fail
//   pid_t first = startProgram(tool, arguments, dir / "first.txt");     // runs on meanwhile
//   int status = waitForProgram(first);
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace scourlet::testing {

// Runs `program` with `arguments`, its standard output and error both into
// the file `output`, and waits for it. With `fileSizeLimit`, the child may
// write no file beyond that many bytes: a write past it fails with EFBIG
// (SIGXFSZ is ignored), as a write does on a full disk. The exit status, or
// -1 when the program could not run or did not exit normally.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& output,
               std::optional<std::uint64_t> fileSizeLimit = std::nullopt);

// Starts `program` as runProgram() does and returns at once: its process id,
// or -1 when it could not be started. With `passedDescriptor`, the program
// gets that descriptor of this process, open under the same number (it may
// be close-on-exec here, so that no other program gets it).
pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& output,
                   std::optional<std::uint64_t> fileSizeLimit = std::nullopt,
                   int passedDescriptor = -1);

// Waits for a program that startProgram() started: its exit status, or -1
// when it did not start or did not exit normally.
int waitForProgram(pid_t pid);

}  // namespace scourlet::testing
