#include "app/shell/TrayReadiness.h"

namespace scourlet::app {

TrayReadiness trayReadiness(const TraySeen& seen) {
    if (seen.statusNotifierHost) {
        return TrayReadiness::showNow;
    }
    // An XEmbed tray takes the icon, unless a host may still register with the
    // watcher that is already there: Qt would then never use it.
    if (seen.xembedTray && !(seen.statusNotifierWatcher && seen.preferringStatusNotifier)) {
        return TrayReadiness::showNow;
    }
    return TrayReadiness::wait;
}

}  // namespace scourlet::app
