// Preloaded into a program under test (LD_PRELOAD) to interrupt it at one
// rename: SCOURLET_RENAME_FAULT="<n>:kill" kills the process with SIGKILL as
// its n-th rename begins, as a power cut or `kill -9` would; "<n>:fail" makes
// the n-th rename fail with EIO and lets the program go on; "<n>:hold" holds
// the process just before its n-th rename, as a slow disk would, so that
// another process can run meanwhile: SCOURLET_RENAME_HOLD is the number of a
// socket the test holds the other end of; the process sends one byte on it to
// say it is held, waits until the test sends one or closes its end (or ends),
// then renames. Nothing is timed, so a loaded machine only makes it slower.
// Every other rename is the system's.
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

using RenameFunction = int (*)(const char*, const char*);

int renamesSoFar = 0;

void holdUntilReleased() {
    const char* channel = std::getenv("SCOURLET_RENAME_HOLD");
    if (channel == nullptr) {
        return;
    }
    char* end = nullptr;
    const long fd = std::strtol(channel, &end, 10);
    if (end == channel || *end != '\0' || fd < 0 || fd > INT_MAX) {
        return;
    }
    const int saved = errno;
    const char held = 'h';
    // MSG_NOSIGNAL: a test that already let go is no reason to die.
    while (::send(static_cast<int>(fd), &held, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    char answer = 0;
    while (::recv(static_cast<int>(fd), &answer, 1, 0) < 0 && errno == EINTR) {
    }
    ::close(static_cast<int>(fd));
    errno = saved;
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
