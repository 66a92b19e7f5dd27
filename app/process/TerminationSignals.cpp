/*
 * Installs one handler for SIGTERM, SIGINT and SIGHUP that keeps its state in lock-free atomics.
 * On each signal the handler asks SignalReaction what to do, given the stage, the requests so far,
 * the monotonic time and the deadline. It then ends the process on the spot with _exit, writes the
 * signal's number as one byte to a pipe, or does nothing. The main thread moves the stage and the
 * deadline with enter() and setDeadline(). A TerminationSignals object reads the pipe in the event
 * loop and emits received() once per byte; its constructor calls install(), and only the first
 * install() does any work.
 */
#include "app/process/TerminationSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string_view>

namespace scourlet::app {

namespace {

using Stage = SignalReaction::Stage;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The largest int64: no reading of monotonicNow() comes after it, so it stands for "no deadline"
// until setDeadline() stores one.
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
constexpr std::string_view kUnwrittenLine =
    "Scourlet ended at once, before writing its settings: changes not yet written are lost.\n";

// The handler writes into [1] and the TerminationSignals object drains [0]; both stay -1 until
// install() opens the pipe.
int gPipe[2] = {-1, -1};
std::atomic<Stage> gStage{Stage::starting};
// The requests so far (SignalReaction::Requests), and the quit's deadline:
// times on the steady clock (CLOCK_MONOTONIC), in nanoseconds.
std::atomic<int> gRequests{0};
std::atomic<std::int64_t> gLastRequestAt{0};
std::atomic<std::int64_t> gDeadline{kNoDeadline};
static_assert(std::atomic<Stage>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free,
              "read and written in a signal handler");

std::int64_t monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds as one integer: tv_sec 5 and tv_nsec 250000000 give 5250000000.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The other two signals are held while it runs (sa_mask): the requests and
// the stage are read and written by one handler at a time.
extern "C" void onTerminationSignal(int signalNumber) {
    // write() may change errno, and the interrupted code could be reading it, so it is put back
    // before the handler returns.
    const int saved = errno;
    using Time = SignalReaction::Time;
    // The requests go into of() and are stored back after it, so the next signal and arrived() see
    // what this one left.
    SignalReaction::Requests requests{gRequests.load(), Time(gLastRequestAt.load())};
    const SignalReaction reaction =
        SignalReaction::of(gStage.load(), requests, Time(monotonicNow()), Time(gDeadline.load()));
    gRequests.store(requests.count);
    gLastRequestAt.store(requests.lastAt.count());
    switch (reaction.act) {
        case SignalReaction::Act::end:
            // Only write() and _exit() run here, both allowed inside a signal handler; atexit
            // functions and destructors are skipped.
            if (reaction.settingsUnwritten) {
                [[maybe_unused]] const ssize_t ignored =
                    ::write(STDERR_FILENO, kUnwrittenLine.data(), kUnwrittenLine.size());
            }
            ::_exit(reaction.status);
        case SignalReaction::Act::quit: {
            const auto byte = static_cast<unsigned char>(signalNumber);
            // The pipe is non-blocking, so when it is full the byte is dropped and the handler
            // returns instead of hanging.
            [[maybe_unused]] const ssize_t ignored = ::write(gPipe[1], &byte, 1);
            break;
        }
        case SignalReaction::Act::wait:
            break;
    }
    errno = saved;
}

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kSignals) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

}  // namespace

bool TerminationSignals::install() {
    // A function-local static: the lambda runs once, and every later call returns its first
    // answer.
    static const bool installed = [] {
        // O_CLOEXEC keeps the pipe out of a program executed in place, which opens its own;
        // O_NONBLOCK lets the reader stop at empty and keeps the handler from blocking.
        if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return false;
        }
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        for (const int signalNumber : kSignals) {
            sigaddset(&action.sa_mask, signalNumber);
        }
        // SA_RESTART resumes most system calls the signal interrupted, instead of failing them
        // with EINTR.
        action.sa_flags = SA_RESTART;
        for (const int signalNumber : kSignals) {
            if (::sigaction(signalNumber, &action, nullptr) != 0) {
                return false;
            }
        }
        // A program executed again in place starts with them held
        // (holdAcrossExec()); one that came meanwhile is handled now.
        const sigset_t held = terminationSet();
        ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
        return true;
    }();
    return installed;
}

void TerminationSignals::enter(SignalReaction::Stage stage) {
    gStage.store(stage);
}

void TerminationSignals::setDeadline(std::chrono::steady_clock::time_point deadline) {
    // The steady clock is CLOCK_MONOTONIC, which the handler reads.
    gDeadline.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count());
}

bool TerminationSignals::arrived() {
    // True once the handler has stored a count above zero.
    return gRequests.load() > 0;
}

void TerminationSignals::holdAcrossExec() {
    // pthread_sigmask changes only the calling thread's mask, which is why this belongs on the
    // main thread.
    const sigset_t held = terminationSet();
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void TerminationSignals::releaseHeld() {
    const sigset_t held = terminationSet();
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (!install()) {
        return;
    }
    // Bytes written before the notifier existed are read at the loop's first turn.
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Reads until the non-blocking pipe is empty, when read() returns -1. It emits once per
        // byte, so two queued signals give two received() calls.
        while (::read(gPipe[0], &byte, 1) == 1) {
            Q_EMIT received(byte);
        }
    });
}

}  // namespace scourlet::app
