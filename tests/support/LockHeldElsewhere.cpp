/*
 * Holds a lock file in a forked child. The child tries FileLock::acquire, reports 'y' or 'n' on
 * the ready pipe, and then blocks reading the release pipe. The destructor closes that pipe, which
 * lets the child exit and drop the lock, and reaps it.
 */
#include "support/LockHeldElsewhere.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ScourletCore/platform/FileLock.h"

namespace scourlet::testing {

LockHeldElsewhere::LockHeldElsewhere(const std::filesystem::path& lockFile) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return;
    }
    // If either pipe cannot be made, no child is started and held() stays false.
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    child_ = ::fork();
    if (child_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // The lock object is never destroyed, because _exit skips destructors; the lock is
        // released when the child process ends.
        auto lock = FileLock::acquire(lockFile);
        const char answer = lock ? 'y' : 'n';
        (void)::write(ready[1], &answer, 1);
        char ignored;
        // This read returns 0 once the parent's write end closes, whether through the destructor
        // or through the parent exiting.
        while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);  // nothing of the parent runs here
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    if (child_ > 0) {
        pollfd answer{ready[0], POLLIN, 0};
        char got = 'n';
        // The answer is awaited for at most 30 seconds. A timeout, a 'n' or a short read all leave
        // held() false.
        held_ = ::poll(&answer, 1, 30000) == 1 && ::read(ready[0], &got, 1) == 1 && got == 'y';
    }
    ::close(ready[0]);
}

LockHeldElsewhere::~LockHeldElsewhere() {
    if (release_ >= 0) {
        ::close(release_);
    }
    if (child_ > 0) {
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace scourlet::testing
