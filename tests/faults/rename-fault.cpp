// Preloaded into a program under test (LD_PRELOAD) to interrupt it at one
// rename: SCOURLET_RENAME_FAULT="<n>:kill" kills the process with SIGKILL as
// its n-th rename begins, as a power cut or `kill -9` would; "<n>:fail" makes
// the n-th rename fail with EIO and lets the program go on; "<n>:hold" holds
// the process just before its n-th rename, as a slow disk would, so that
// another process can run meanwhile: it makes the file named by
// SCOURLET_RENAME_HOLD and waits until that file is gone (at most a minute,
// so that a test that fails never hangs), then renames. Every other rename is
// the system's.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using RenameFunction = int (*)(const char*, const char*);

int renamesSoFar = 0;

void holdUntilReleased() {
    const char* marker = std::getenv("SCOURLET_RENAME_HOLD");
    if (marker == nullptr) {
        return;
    }
    const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    ::close(fd);
    const timespec pause{0, 5 * 1000 * 1000};
    for (int waited = 0; waited < 12000 && ::access(marker, F_OK) == 0; ++waited) {
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto system = reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "rename"));
    const char* fault = std::getenv("SCOURLET_RENAME_FAULT");
    if (fault != nullptr) {
        char* rest = nullptr;
        const long at = std::strtol(fault, &rest, 10);
        if (++renamesSoFar == at && rest != nullptr) {
            if (std::strcmp(rest, ":kill") == 0) {
                std::raise(SIGKILL);
            }
            if (std::strcmp(rest, ":fail") == 0) {
                errno = EIO;
                return -1;
            }
            if (std::strcmp(rest, ":hold") == 0) {
                holdUntilReleased();
            }
        }
    }
    return system(from, to);
}
