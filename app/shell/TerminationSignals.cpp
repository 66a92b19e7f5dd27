/*
 * Turns SIGTERM and SIGINT into a Qt signal. The handler sets a flag and writes the signal number
 * as one byte to a pipe. A socket notifier on the pipe's read end then emits received() for each
 * byte, on the event loop's thread.
 */
#include "app/shell/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace scourlet::app {

namespace {

int gPipe[2] = {-1, -1};
std::atomic<bool> gArrived{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void forwardSignal(int signalNumber) {
    // Saved and restored so that the interrupted code does not see errno changed by write().
    const int saved = errno;
    gArrived.store(true);
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t ignored = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool TerminationSignals::install() {
    // A function-local static sets up the pipe and handlers once, however many objects call
    // install(); a failed setup is not retried.
    static const bool installed = [] {
        if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return false;
        }
        struct sigaction action {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        return ::sigaction(SIGTERM, &action, nullptr) == 0 &&
               ::sigaction(SIGINT, &action, nullptr) == 0;
    }();
    return installed;
}

bool TerminationSignals::arrived() {
    return gArrived.load();
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (!install()) {
        return;
    }
    // Bytes written before the notifier existed are read at the loop's first turn.
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(gPipe[0], &byte, 1) == 1) {
            Q_EMIT received(byte);
        }
    });
}

}  // namespace scourlet::app
