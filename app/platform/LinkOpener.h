// Handing a link to the desktop (a browser, a map, the mail program) without
// the link reaching a log. Every link the application opens goes through here.
//
// Qt's own opener starts the launcher with our standard error, and the
// launcher writes what it failed to open there, link included; the session
// keeps that in its journal. The links come from what the user copied (a map
// link holds a place) or carry a whole report, so here the launcher runs with
// its input, output and errors on the null device.
//
// Starting the launcher is not opening the link: xdg-open with no browser to
// hand the link to exits with status 3 ("no method available"), and with 4
// when the program it chose failed. So the launcher is watched, without
// blocking, for a few seconds, and the caller learns what became of the link
// from its exit.
//
//   openLink(url, [](bool opened) { if (!opened) tellTheUserNothingOpenedIt(); });
//   if (!openMailLink(mailto)) showThatNoMailProgramOpenedIt();
//
// The programs are xdg-utils' xdg-open and xdg-mime, found on PATH. Main
// thread only: hasMailProgram() and openMailLink() wait for xdg-mime (at most
// a few seconds).
#pragma once

#include <chrono>
#include <functional>

#include <QUrl>

namespace scourlet::app {

// Told once what became of a link: true when it was opened.
using LinkOpened = std::function<void(bool opened)>;

// How a window opens a link: openLink() in the program, a recorder in tests.
// `done` is called once, at once or later, on the main thread.
using LinkOpener = std::function<void(const QUrl& url, LinkOpened done)>;

// How long a launcher is watched before a link counts as opened.
inline constexpr std::chrono::milliseconds kLauncherWatch{3000};

// Hands an http, https or mailto link to xdg-open, with its input, output and
// errors on the null device, and watches it for `watch` without blocking.
// `done(false)` when the link is not valid or of another scheme, when
// xdg-open is not on PATH (these before this returns), when the launcher
// could not be started, and when it exits with a non-zero status or is killed
// within the watch. `done(true)` when it exits with status 0 within the
// watch, or is still running at its end (xdg-open may stay for as long as the
// browser it started runs); it is then left to run, never waited for, and
// ended only when the application quits.
void openLinkWatched(const QUrl& url, std::chrono::milliseconds watch, LinkOpened done);

// openLinkWatched() for kLauncherWatch: the application's link opener.
void openLink(const QUrl& url, LinkOpened done);

// True when the desktop names a default program for mailto links
// (`xdg-mime query default x-scheme-handler/mailto`) and that program's desktop
// entry is installed. False when it names none or one that is gone, when
// xdg-mime is missing, and when it has not answered within three seconds.
bool hasMailProgram();

// A mailto link handed to xdg-open, once hasMailProgram() found a program.
// False when there is no mail program, `url` is no mailto link, or the
// launcher did not start; true says the launcher started for it.
bool openMailLink(const QUrl& url);

}  // namespace scourlet::app
