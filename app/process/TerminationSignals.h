// TerminationSignals: SIGTERM, SIGINT and SIGHUP (a logout, Ctrl-C, a closed
// terminal) end the application at whatever moment they come, whatever it
// waits on, as SignalReaction decides for the stage it is in.
//
// install(), early in main(), takes the three signals over for the rest of
// the process, in the starting stage; the program says when it enters the
// next (enter()) and when its quit's deadline is (setDeadline()). The handler
// ends the process itself where the process ends at once (with _exit(), so
// nothing that waits is waited for; standard error gets one line when the
// settings were not written). Where the event loop is to quit, it writes one
// byte to a pipe, which a TerminationSignals object reads in the event loop
// to emit received(), where it is safe to do anything, also for a signal
// that came before the object was made.
//
//   TerminationSignals::install();
//   ...
//   TerminationSignals signals;
//   QObject::connect(&signals, &TerminationSignals::received, qApp, &QCoreApplication::quit);
//   QTimer::singleShot(0, [] { TerminationSignals::enter(SignalReaction::Stage::running); });
//
// One object per process, made on the main thread once the application exists.
#pragma once

#include <chrono>

#include <QObject>
#include <QSocketNotifier>

#include "app/process/SignalReaction.h"

namespace scourlet::app {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Takes SIGTERM, SIGINT and SIGHUP over, in the starting stage; false when
    // the pipe or the handlers could not be installed. Later calls do nothing.
    static bool install();
    // From now on signals are handled as in `stage`.
    static void enter(SignalReaction::Stage stage);
    // From `deadline` on, a signal ends the process at once (see SignalReaction).
    static void setDeadline(std::chrono::steady_clock::time_point deadline);
    // Whether a signal asked to quit since install(). Safe on any thread.
    static bool arrived();
    // For executing the program again in place: holds the three signals back
    // from now on (the mask of held signals is kept across exec), so that one
    // that comes during the exec waits for the new program's install(),
    // which lets it in. Enter startingAgain first: a signal that comes
    // before the hold then ends the process. Main thread only.
    static void holdAcrossExec();
    // The exec failed: lets held signals in again.
    static void releaseHeld();

    // Installs the handlers when install() was not called.
    explicit TerminationSignals(QObject* parent = nullptr);

    // False when the pipe or the handlers could not be installed.
    bool installed() const { return notifier_ != nullptr; }

Q_SIGNALS:
    // A signal that asks the application to quit.
    void received(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace scourlet::app
