// Preloaded into a program under test (LD_PRELOAD) to interrupt it at one
// rename: SCOURLET_RENAME_FAULT="<n>:kill" kills the process with SIGKILL as
// its n-th rename begins, as a power cut or `kill -9` would; "<n>:fail" makes
// the n-th rename fail with EIO and lets the program go on. Every other
// rename is the system's.
#include <dlfcn.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

using RenameFunction = int (*)(const char*, const char*);

int renamesSoFar = 0;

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
        }
    }
    return system(from, to);
}
