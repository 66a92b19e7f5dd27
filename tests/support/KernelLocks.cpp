#include "support/KernelLocks.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace scourlet::testing {

std::vector<KernelLock> flockLocksOn(const std::filesystem::path& path) {
    std::vector<KernelLock> found;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return found;
    }
    // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1311 0 EOF", a waiter with "->"
    // before its kind. The file is "<device>:<inode>"; only the inode is
    // compared, as a stacked file system may list the device beneath it.
    const std::string inode = ":" + std::to_string(info.st_ino);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, listed;
        pid_t pid = 0;
        fields >> number >> kind;
        const bool waiting = kind == "->";
        if (waiting) {
            fields >> kind;
        }
        if (fields >> advisory >> access >> pid >> listed && kind == "FLOCK" &&
            listed.size() > inode.size() &&
            listed.compare(listed.size() - inode.size(), inode.size(), inode) == 0) {
            found.push_back({pid, waiting});
        }
    }
    return found;
}

}  // namespace scourlet::testing
