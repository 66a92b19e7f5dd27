// Qt's own messages as the program passes them on: outside text shown
// through printable(), and links left out of launch warnings.
//
// Qt repeats outside text in its warnings: an option's value ("QApplication:
// invalid style override '...'"), a path from the environment (QStandardPaths
// on XDG_RUNTIME_DIR). Every message of Qt goes through printable(), as the
// program's own do, so that none can drive the terminal or hide what it says;
// a message of several lines becomes one.
//
// When Qt finds no program to open a link with, or cannot start the one it
// found, it writes a warning that quotes the whole link, which the session
// keeps in its journal. The links the application opens come from what the
// user copied (a map link with a place, for one), so these warnings are
// written with the link left out.
//
// Some of Qt's lines are left out, the program saying the same in its own
// words: an unusable runtime folder (which every start names in one line), and
// a display whose connection broke while the application watches for that
// (DisplayLoss.h): it quits and says so itself.
//
//   filterQtMessages();   // first thing in main(): Qt may speak before the application exists
#pragma once

#include <QString>

namespace scourlet::app {

// Whether `message` is one of Qt's that the program says in its own words
// anyway: one about an unusable runtime folder.
bool saidByTheProgram(const QString& message);

// `message` with the link or command that Qt quotes in a launch warning
// ("Unable to detect a launcher for '...'", "Unable to detect a web browser
// to launch '...'", "Launch failed (...)") replaced by "<link left out>";
// any other message as it is.
QString withoutLaunchedLink(const QString& message);

// `message` as the program passes it on: withoutLaunchedLink(), then
// printable().
QString shownQtMessage(const QString& message);

// Installs a message handler that passes every message on to the handler
// installed before it, through shownQtMessage(). Once per process; later
// calls do nothing.
void filterQtMessages();

}  // namespace scourlet::app
