// PlatformChoice: the Qt platform the program starts on, from Qt's own options
// and the environment, decided before the display is opened.
//
// Qt takes "-platform NAME" before QT_QPA_PLATFORM; a "-platform" given empty
// names no platform at all, where Qt then finds none (an empty
// QT_QPA_PLATFORM is no setting). Where neither names one, the program
// chooses: X11 when an X display is named, by "-display NAME" or DISPLAY,
// else Wayland when WAYLAND_DISPLAY is set. Under Wayland a program sees
// clipboard changes only while one of its windows has focus, which a tray
// program never has; through XWayland (the X11 platform) it sees every
// change, so X11 comes first. Wayland is named when it is the only display,
// so that Qt does not try X11 instead.
//
//   const PlatformChoice choice = choosePlatform(seen);
//   if (choice.source == PlatformChoice::Source::none) return saysNoDisplay();
//   if (choice.source == PlatformChoice::Source::program) qputenv("QT_QPA_PLATFORM", ...);
#pragma once

#include <optional>
#include <string>

namespace scourlet::app {

struct DisplaySettings {
    std::optional<std::string> platformOption;  // "-platform"
    std::optional<std::string> displayOption;   // "-display"
    std::string qtPlatform;                     // QT_QPA_PLATFORM; empty when unset
    std::string display;                        // DISPLAY
    std::string waylandDisplay;                 // WAYLAND_DISPLAY
};

struct PlatformChoice {
    // Who named the platforms.
    enum class Source {
        none,         // nothing names a platform or a display
        option,       // "-platform"
        environment,  // QT_QPA_PLATFORM
        program,      // the program, from the displays named: it sets QT_QPA_PLATFORM
    };

    // What Qt will try, spelt as QT_QPA_PLATFORM is ("xcb", "wayland;xcb",
    // "offscreen"); empty when nothing names one, or "-platform" was empty.
    std::string platforms;
    Source source = Source::none;
    // Wayland was chosen for want of an X display.
    bool waylandOnly = false;
};

PlatformChoice choosePlatform(const DisplaySettings& settings);

}  // namespace scourlet::app
