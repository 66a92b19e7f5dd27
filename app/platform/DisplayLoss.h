// DisplayLoss: the display going away under the running application, as the
// program hears it. When the X server ends (a logout), Qt writes "The X11
// connection broke (error N). Did the X11 server die?" and calls exit(1)
// from its own event processing; where Qt uses Xlib, Xlib may find it first,
// write "XIO: fatal IO error ..." and call exit(1). Either way the
// application's quit would never run: its settings not written past what was
// on disk, a loss not said, its socket left, status 1.
//
// watchDisplayLoss() hands both to `gone` instead, on the thread that found
// the loss (Qt's main thread), before anything else of exit() runs, and
// leaves Qt's and Xlib's lines out, the program saying its own. `gone` ends
// the process itself (_exit()); should it return, the process ends with
// status 1. stopWatchingDisplayLoss() gives the process's end back to exit():
// a return from main() after it is a plain one.
//
//   watchDisplayLoss([] { ending->displayGone(); });   // once the application runs
//   ...
//   stopWatchingDisplayLoss();                          // the quit is over
#pragma once

#include <QString>

namespace scourlet::app {

void watchDisplayLoss(void (*gone)());
void stopWatchingDisplayLoss();

// Whether `message`, from Qt, says that the display's connection broke
// while the loss is watched: the message filter leaves it out then.
bool isWatchedDisplayLossMessage(const QString& message);

}  // namespace scourlet::app
