// The kernel's table of file locks (/proc/locks), for tests that must see who
// holds or waits for a lock without trying it: taking it, even for a moment,
// would make the test a holder that the program under test meets.
//
//   for (const auto& lock : testing::flockLocksOn(path))
//       if (!lock.waiting && lock.pid == program) ...   // the program holds it
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace scourlet::testing {

struct KernelLock {
    pid_t pid;     // the process that took it, or waits for it
    bool waiting;  // waits in flock() rather than holds it
};

// The flock() locks held and waited for on the file or folder at `path` now;
// none when nothing is at the path.
std::vector<KernelLock> flockLocksOn(const std::filesystem::path& path);

}  // namespace scourlet::testing
