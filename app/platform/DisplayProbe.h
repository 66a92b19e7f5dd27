// DisplayProbe: what Qt's platform plugin is about to open, asked before
// QApplication exists. Qt cannot go on without a platform and its display,
// and ends the process with SIGABRT (a core dump) after lines of its own, or
// waits for ever on a display that takes the connection and never answers;
// asked first, the program says why in one line and exits with status 1.
//
//   const auto found = DisplayProbe::probe({choice, options.display(), options.pluginPath()});
//   if (!found) {
//       std::fprintf(stderr, "Scourlet cannot start: %s.\n", found.error().c_str());
//       return 1;
//   }
//
// The platforms are the ones Qt will try (see PlatformChoice), a list
// separated by ";" tried in order, as Qt does, each by a plugin installed for
// it: in the folder "-platformpluginpath" or QT_QPA_PLATFORM_PLUGIN_PATH
// names, else in the "platforms" folder of Qt's plugin folders
// (QT_PLUGIN_PATH, Qt's own, the program's), found by the names its plugin
// says it serves, and loaded. X11 (xcb) is then probed with a connection to
// the display named by "-display NAME" or DISPLAY, made and answered (its
// handshake); Wayland with a connection to the compositor's socket
// (WAYLAND_DISPLAY, in XDG_RUNTIME_DIR unless it is a path) and the answer
// to one request. Any other platform (offscreen, minimal, vnc, ...) is taken
// to need no display.
//
// Connecting and waiting for the answer run on a thread of their own, waited
// for at most `limit` in all: a display that has not answered then is one
// Qt would wait on for ever. The thread is left to end when it can (or with
// the process). The X connection that answered is handed over in Found, for
// the program to close once Qt's own is open: a bare X server (Xvfb, xinit)
// resets when its last client leaves, and Qt's connection made during the
// reset fails.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ScourletCore/platform/Result.h"
#include "app/shell/PlatformChoice.h"

namespace scourlet::app {

class DisplayProbe {
public:
    DisplayProbe() = delete;

    static constexpr std::chrono::seconds kAnswerLimit{5};

    struct Question {
        PlatformChoice platforms;
        std::optional<std::string> displayOption;     // "-display"
        std::optional<std::string> pluginPathOption;  // "-platformpluginpath"
    };

    // What Qt will open.
    struct Found {
        // The platform's name as Qt reads it (lower case, without options).
        std::string platform;
        // The display it opens: the X display's name, the Wayland socket's
        // name or path; empty for another platform.
        std::string display;
        // The probe's open X connection (empty for another platform): closed
        // when the last copy goes.
        std::shared_ptr<void> connection;
    };

    // What Qt will open, or why it can open nothing: one sentence without a
    // full stop naming the platform or the display (outside text quoted and
    // shown through printable()). A display that has not answered within
    // `limit` is said to be one that does not answer.
    static Result<Found, std::string> probe(const Question& question,
                                            std::chrono::milliseconds limit = kAnswerLimit);
};

}  // namespace scourlet::app
