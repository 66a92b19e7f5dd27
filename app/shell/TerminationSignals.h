// TerminationSignals: SIGTERM and SIGINT (logout, Ctrl-C) end the application
// normally, with status 0 and its settings written, at whatever moment they
// come.
//
// install(), first thing in main(), takes both signals over for the rest of
// the process. The handler only remembers that one came (arrived()) and
// writes one byte to a pipe. Until the event loop runs, the program asks
// arrived() where it could stop and ends there with status 0 (nothing needs
// writing yet); from then on a TerminationSignals object reads the pipe in the
// event loop and emits received(), where it is safe to do anything, also for
// a signal that came before it was made. One that comes once quitting has
// begun changes nothing: the program is ending already.
//
//   TerminationSignals::install();
//   ...
//   if (TerminationSignals::arrived()) return 0;
//   TerminationSignals signals;
//   QObject::connect(&signals, &TerminationSignals::received, qApp, &QCoreApplication::quit);
//
// One object per process, made on the main thread once the application exists.
#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace scourlet::app {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Takes SIGTERM and SIGINT over; false when the pipe or the handlers could
    // not be installed. Later calls do nothing.
    static bool install();
    // Whether SIGTERM or SIGINT came since install(). Safe on any thread.
    static bool arrived();

    // Installs the handlers when install() was not called.
    explicit TerminationSignals(QObject* parent = nullptr);

    // False when the pipe or the handlers could not be installed.
    bool installed() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace scourlet::app
