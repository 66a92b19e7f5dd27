// InPlaceRestart: the tray application starting itself again in the same
// process (its own program executed with the arguments and environment it
// was started with), for what Qt decides only once per process: its tray
// protocol (TrayPolicy's startAgain).
//
// It ends as a quit does, everything written, except that the
// single-instance lock is kept across exec (SingleInstanceGuard::
// suspendForExec() and adopt()), so that no other start runs meanwhile and a
// start that asks meanwhile is answered by the new program. It carries over
// what a quit would lose and the user would miss: whether automatic cleaning
// was switched off, the last clean ("Copy Original URL"), the text the
// application put on the clipboard (on X11 the clipboard's contents go with
// their owner), and which of its windows were open. These travel in a sealed
// memory file; one environment variable names it, the lock's descriptor and
// the process, and the new program takes them once, at start, and removes the
// variable, so that no program it starts sees it.
//
//   InPlaceRestart restart(argc, argv);                  // first thing in main()
//   if (guard.adopt(restart.carriedLock())) ...          // the instance already
//   restart.restoreClipboard(*QGuiApplication::clipboard());   // before AppState
//   restart.restore(state, windows);                     // once both exist
//   ...                                                  // TrayPolicy's startAgain:
//   restart.request(windows); QCoreApplication::quit();
//   restart.keep(state, clipboard, guard.suspendForExec());   // at aboutToQuit
//   restart.exec();                                      // all written, lock still held
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/process/CarriedState.h"
#include "app/tray/TrayPolicy.h"

class QClipboard;

namespace scourlet::app {

class AppState;
class WindowManager;

class InPlaceRestart {
public:
    // The variable that hands the carried state to the new program.
    static constexpr const char* kVariable = "SCOURLET_APP_RESTART";

    // Keeps the arguments as given (before Qt takes its own out of them)
    // and the environment, and takes what a start in place carried over.
    InPlaceRestart(int argc, char** argv);
    ~InPlaceRestart();
    InPlaceRestart(const InPlaceRestart&) = delete;
    InPlaceRestart& operator=(const InPlaceRestart&) = delete;

    // Whether this process can start itself again, and whether it is such a
    // start.
    TrayPolicy::Restarts restarts() const;
    // The single-instance lock carried over; -1 when none.
    int carriedLock() const { return carriedLock_; }

    // Puts back the carried clipboard text, unless another program has put
    // something on the clipboard since.
    void restoreClipboard(QClipboard& clipboard) const;
    // Puts back the rest of the carried state: the cleaning switch and the
    // last clean, and shows the windows that were open.
    void restore(AppState& state, WindowManager& windows) const;

    // The application is to start again once it has quit; notes which of its
    // windows are open now (quitting closes them).
    void request(const WindowManager& windows);
    bool requested() const { return requested_; }
    // Takes the rest of what is to be carried over, as the application
    // quits, and the lock's descriptor (-1: none).
    void keep(const AppState& state, const QClipboard& clipboard, int lock);
    // Puts the carried state in place and executes the program again;
    // returns only when that failed, with the system's reason.
    std::string exec();

private:
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    int program_ = -1;  // this program's file, open for exec
    bool startedAgain_ = false;
    int carriedLock_ = -1;
    CarriedState carried_;
    bool requested_ = false;
    CarriedState keeping_;
    int keptLock_ = -1;
};

}  // namespace scourlet::app
