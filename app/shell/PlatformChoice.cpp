#include "app/shell/PlatformChoice.h"

namespace scourlet::app {

PlatformChoice choosePlatform(const DisplaySettings& settings) {
    if (settings.platformOption && !settings.platformOption->empty()) {
        return {*settings.platformOption, false, false};
    }
    if (!settings.qtPlatform.empty()) {
        return {settings.qtPlatform, false, false};
    }
    if ((settings.displayOption && !settings.displayOption->empty()) ||
        !settings.display.empty()) {
        return {"xcb", true, false};
    }
    if (!settings.waylandDisplay.empty()) {
        return {"wayland", true, true};
    }
    return {};
}

}  // namespace scourlet::app
