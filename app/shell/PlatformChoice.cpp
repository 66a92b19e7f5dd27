/*
 * Chooses in a fixed order: the "-platform" value even when empty, then a non-empty
 * QT_QPA_PLATFORM, then xcb when an X display is named, then Wayland alone; otherwise the default
 * choice, whose source is none.
 */
#include "app/shell/PlatformChoice.h"

namespace scourlet::app {

PlatformChoice choosePlatform(const DisplaySettings& settings) {
    using Source = PlatformChoice::Source;
    if (settings.platformOption) {
        return {*settings.platformOption, Source::option, false};
    }
    if (!settings.qtPlatform.empty()) {
        return {settings.qtPlatform, Source::environment, false};
    }
    // An empty "-display" with DISPLAY unset names no X display, so this falls through to the
    // Wayland check.
    if ((settings.displayOption && !settings.displayOption->empty()) ||
        !settings.display.empty()) {
        return {"xcb", Source::program, false};
    }
    if (!settings.waylandDisplay.empty()) {
        return {"wayland", Source::program, true};
    }
    return {};
}

}  // namespace scourlet::app
