// ApplicationEnding: the one way the tray application ends, whatever ends
// it: Quit from the menu, a termination signal, the display going away under
// it (a logout), another Scourlet taking its place, or a start in place. What
// follows from the cause is EndingPlan's; this carries it out.
//
// The quit has two moments. quitting() runs as the quit begins, while the
// application's parts still exist (at QCoreApplication::aboutToQuit): it
// sets the quit's deadline, stops answering later starts (or keeps the lock
// for a start in place), stops watching the clipboard and the tray, writes
// the settings and says what could not be written, on standard error and by
// notification. finish() runs once runApplication() returned, its parts gone:
// it writes what they wrote as they went, then executes the program again or
// removes the socket and releases the lock, and gives the exit status. A
// settings store still waiting on its lock at the deadline would hold the
// process's end in its destructor: the process then ends at once (_exit), what
// is lost having been said.
//
// The display going away is a quit too, though Qt ends the process itself
// then (DisplayLoss.h): displayGone() runs both moments where Qt calls exit()
// and ends the process with the plan's status, the socket removed.
//
//   ApplicationEnding ending(restart, stderr);
//   ending.instance().emplace(folders, name);        // the guard, released by finish()
//   ending.setStores({fileDefaults, appGroupDefaults});
//   ending.running({...});                            // the parts exist
//   ending.ask(EndingPlan::Cause::signal); QCoreApplication::quit();
//   QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { ending.quitting(); });
//   ...
//   return ending.finish(runApplication(...));       // an answer, or nothing once it ran
//
// One object per process; main thread only.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScourletCore/platform/FileUserDefaults.h"
#include "app/process/EndingPlan.h"
#include "app/process/SingleInstanceGuard.h"

namespace scourlet::app {

class FreedesktopNotificationPoster;
class InPlaceRestart;

class ApplicationEnding {
public:
    using Cause = EndingPlan::Cause;

    // What the running application does as its quit begins, while its parts
    // exist. Each may be empty.
    struct Running {
        // Takes what a start in place carries over, with the lock's
        // descriptor (-1: none); before the watching stops.
        std::function<void(int lock)> keepForStartAgain;
        // Stops watching the clipboard and closes the main queue.
        std::function<void()> stopWatching;
        // Withdraws what the tray still shows (the no-tray notice), once the
        // settings are written.
        std::function<void()> withdrawTray;
        // Tells a loss by notification; null: on standard error only.
        FreedesktopNotificationPoster* poster = nullptr;
    };

    ApplicationEnding(InPlaceRestart& restart, std::FILE* errors);
    ~ApplicationEnding();
    ApplicationEnding(const ApplicationEnding&) = delete;
    ApplicationEnding& operator=(const ApplicationEnding&) = delete;

    // The single-instance guard, made by the start; finish() releases it or
    // keeps its lock for the program executed again.
    std::optional<SingleInstanceGuard>& instance() { return instance_; }
    // The display the application opened, as the user names it.
    void setDisplay(std::string display) { display_ = std::move(display); }
    // The settings stores written at quit (null ones are skipped).
    void setStores(std::vector<std::shared_ptr<FileUserDefaults>> stores) {
        stores_ = std::move(stores);
    }

    // The application runs with `parts` from now on, until quitting().
    void running(Running parts);
    // Why the quit that follows happens. The first cause asked holds (Quit
    // from the menu when none was), but a signal or the display's going away
    // overtakes a start in place.
    void ask(Cause cause);
    // The quit begins; once, later calls do nothing.
    void quitting();
    // After runApplication() returned, with what it answered when the
    // application never ran (an option, no display, another instance
    // reached: `answer` is the status), or nothing when it ran to its quit:
    // carries out the plan. Returns the exit status, or does not return (the
    // program executed again, or the process ended at once).
    int finish(std::optional<int> answer);
    // The display went away under the running application: quitting() and
    // finish(), then the process ends with the plan's status. Does not
    // return.
    [[noreturn]] void displayGone();

private:
    EndingPlan plan() const;
    // Writes every store before the deadline; says a loss, by notification
    // too where `poster` is given. False when something was not written.
    bool writeSettings(FreedesktopNotificationPoster* poster);
    void release(const EndingPlan& plan);

    InPlaceRestart& restart_;
    std::FILE* errors_;
    std::optional<SingleInstanceGuard> instance_;
    std::string display_;
    std::vector<std::shared_ptr<FileUserDefaults>> stores_;
    std::optional<Running> parts_;
    std::optional<Cause> cause_;
    bool quitBegun_ = false;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    // Something could not be written at quit: it was said, and is not
    // written behind the user's back later.
    bool lossSaid_ = false;
    // A store still waits on its lock, which another program holds.
    bool leftWaiting_ = false;
};

}  // namespace scourlet::app
