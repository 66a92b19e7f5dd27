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
// their owner), what identifies the clipboard's contents as the clipboard
// monitor last saw them (so that a copy made while the program starts again
// is cleaned by the new one, once), which of its windows were open, and what
// was typed in them: the report being written (its note and the clean it is
// about) and the Add Custom Rule dialog's fields, shown again as they were.
// A modal dialog or a menu, which quitting would close, holds the start until
// it is closed (InPlaceRestartHold.h). These travel in a sealed memory file;
// one environment variable names it, the lock's descriptor and the process,
// and the new program takes them once, at start, and removes the variable,
// so that no program it starts sees it. What cannot be carried (a part over
// its limit, CarriedState.h, or all of it when the memory file cannot be made
// or read) is said in one line on standard error.
//
//   InPlaceRestart restart(argc, argv);                  // first thing in main()
//   if (guard.adopt(restart.carriedLock())) ...          // the instance already
//   restart.restoreClipboard(*QGuiApplication::clipboard());   // before AppState
//   restart.restore(state, windows);                     // once both exist
//   ...                                                  // TrayPolicy's startAgain:
//   restart.request(windows, [] { QCoreApplication::quit(); });
//   restart.keep(state, clipboard, guard.suspendForExec());   // at aboutToQuit
//   restart.exec();                                      // all written, lock still held
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/process/CarriedState.h"
#include "app/process/InPlaceRestartHold.h"
#include "app/tray/TrayPolicy.h"

class QClipboard;
class QWidget;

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
    // Puts back the rest of the carried state: the cleaning switch, the last
    // clean and the clipboard monitor's last look, and shows the windows that
    // were open with what was typed in them.
    void restore(AppState& state, WindowManager& windows) const;

    // The application is to start again once it has quit. Once no window
    // holds the start (InPlaceRestartHold.h), notes which of its windows are
    // open now and what was typed in them (quitting closes them), then calls
    // `quit`. `windows` outlives the application's event loop.
    void request(const WindowManager& windows, std::function<void()> quit);
    bool requested() const { return requested_; }
    // Whether the input of `window`, a modal dialog, is carried over, so that
    // it holds no start.
    static bool carries(const QWidget& window);
    // Takes the rest of what is to be carried over, as the application
    // quits, and the lock's descriptor (-1: none).
    void keep(const AppState& state, const QClipboard& clipboard, int lock);
    // Puts the carried state in place and executes the program again;
    // returns only when that failed, with the system's reason.
    std::string exec();

private:
    // The open windows and what was typed in them, as the start is made.
    void note(const WindowManager& windows);
    // The sealed memory file of what is kept, what of it cannot be carried
    // said on standard error; -1 when there is none.
    int keptStateFile();

    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    int program_ = -1;  // this program's file, open for exec
    bool startedAgain_ = false;
    int carriedLock_ = -1;
    CarriedState carried_;
    bool requested_ = false;
    CarriedState keeping_;
    int keptLock_ = -1;
    std::unique_ptr<InPlaceRestartHold> hold_;
};

}  // namespace scourlet::app
