#include "app/process/ApplicationEnding.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "app/platform/DisplayLoss.h"
#include "app/process/InPlaceRestart.h"
#include "app/process/SettingsWriteAtQuit.h"
#include "app/process/TerminationSignals.h"

namespace scourlet::app {

namespace {

ApplicationEnding* gEnding = nullptr;

void endForDisplayLoss() {
    if (gEnding != nullptr) {
        gEnding->displayGone();
    }
}

}  // namespace

ApplicationEnding::ApplicationEnding(InPlaceRestart& restart, std::FILE* errors)
    : restart_(restart), errors_(errors) {
    gEnding = this;
}

ApplicationEnding::~ApplicationEnding() {
    stopWatchingDisplayLoss();
    gEnding = nullptr;
}

void ApplicationEnding::running(Running parts) {
    parts_ = std::move(parts);
    watchDisplayLoss(endForDisplayLoss);
}

void ApplicationEnding::ask(Cause cause) {
    // A start in place gives way to a signal, or to a display that is gone.
    if (!cause_ ||
        (*cause_ == Cause::startAgain && (cause == Cause::signal || cause == Cause::displayGone))) {
        cause_ = cause;
    }
}

EndingPlan ApplicationEnding::plan() const {
    return EndingPlan::of({.cause = cause_.value_or(Cause::quitChosen),
                           .signalArrived = TerminationSignals::arrived(),
                           .display = display_,
                           .answeredStatus = 0});
}

void ApplicationEnding::quitting() {
    if (std::exchange(quitBegun_, true)) {
        return;
    }
    deadline_ = std::chrono::steady_clock::now() + kQuitWait;
    TerminationSignals::setDeadline(deadline_);
    TerminationSignals::enter(SignalReaction::Stage::quitting);
    const EndingPlan planned = plan();
    if (!planned.executesAgain && !planned.says.empty()) {
        std::fprintf(errors_, "%s\n", planned.says.c_str());
        std::fflush(errors_);
    }
    Running parts = parts_.value_or(Running{});
    // A start from now on is told that this instance quits, and waits for
    // the lock; for a start in place, it asks on until the new program
    // answers.
    if (planned.executesAgain) {
        if (parts.keepForStartAgain) {
            parts.keepForStartAgain(instance_ ? instance_->suspendForExec() : -1);
        }
    } else if (instance_) {
        instance_->stopAnswering();
    }
    if (parts.stopWatching) {
        parts.stopWatching();
    }
    if (planned.writesSettings) {
        const SettingsAtQuit written = writeSettingsAtQuit(
            stores_, planned.notifiesLoss ? parts.poster : nullptr, errors_, deadline_);
        lossSaid_ = !written.written;
        leftWaiting_ = written.leftWaiting;
    }
    TerminationSignals::enter(SignalReaction::Stage::ending);
    if (parts.withdrawTray) {
        parts.withdrawTray();
    }
    parts_.reset();
}

int ApplicationEnding::finish(std::optional<int> answer) {
    stopWatchingDisplayLoss();
    if (answer) {
        const EndingPlan planned = EndingPlan::of({.cause = Cause::answered,
                                                   .signalArrived = false,
                                                   .display = {},
                                                   .answeredStatus = *answer});
        release(planned);
        return planned.status;
    }
    quitting();  // when the event loop ended without a quit (it does not)
    // What the application's parts wrote as they went away is on disk
    // before the lock is released, for the next instance to read; what was
    // lost at quit was said, and is not written later behind the user's back.
    if (!lossSaid_ && !leftWaiting_) {
        const SettingsAtQuit written = writeSettingsAtQuit(stores_, nullptr, errors_, deadline_);
        lossSaid_ = !written.written;
        leftWaiting_ = written.leftWaiting;
    }
    EndingPlan planned = plan();
    if (planned.executesAgain) {
        // From here a signal ends the process instead of letting the new
        // program run; one that came before is seen by arrived(), one that
        // comes during the exec waits for the new program.
        TerminationSignals::enter(SignalReaction::Stage::startingAgain);
        planned = plan();
    }
    if (planned.executesAgain) {
        std::fprintf(errors_, "%s\n", planned.says.c_str());
        std::fflush(nullptr);
        TerminationSignals::holdAcrossExec();
        const std::string failure = restart_.exec();
        TerminationSignals::enter(SignalReaction::Stage::ending);
        TerminationSignals::releaseHeld();
        std::fprintf(errors_, "Scourlet could not start again (%s), and quits; start it again.\n",
                     failure.c_str());
    }
    release(planned);
    return planned.status;
}

void ApplicationEnding::release(const EndingPlan& planned) {
    // The socket goes and the lock is released; after a start in place that
    // could not be executed, the lock goes with the guard as well.
    instance_.reset();
    if (leftWaiting_) {
        // A settings store waits, in a thread of its own, on a lock another
        // program holds, and its destructor would wait with it. What is lost
        // was said; the lock and the socket are gone already.
        std::fflush(nullptr);
        ::_exit(planned.status);
    }
}

void ApplicationEnding::displayGone() {
    ask(Cause::displayGone);
    quitting();
    const int status = finish(std::nullopt);
    std::fflush(nullptr);
    // Nothing of the application is torn down: its display is gone.
    ::_exit(status);
}

}  // namespace scourlet::app
