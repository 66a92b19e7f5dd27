// TrayReadiness: whether the tray icon can be put up now, from what the
// session offers.
//
// Qt chooses the tray protocol once per process, at its first tray call: a
// StatusNotifierItem when a StatusNotifierHost is registered then, XEmbed
// otherwise, and it never looks again. So the icon is made only once a tray
// is there to take it; until then the application waits and keeps cleaning.
// A panel that hosts StatusNotifierItems often registers a moment after its
// watcher appears, so while a watcher without a host is on the bus an XEmbed
// tray is taken only once the short preference window at start is over.
//
//   TraySeen seen{.statusNotifierHost = false, .statusNotifierWatcher = true,
//                 .xembedTray = true, .preferringStatusNotifier = true};
//   if (trayReadiness(seen) == TrayReadiness::showNow) icon.show();
#pragma once

namespace scourlet::app {

struct TraySeen {
    bool statusNotifierHost = false;     // a watcher with a registered host
    bool statusNotifierWatcher = false;  // a watcher, with or without a host
    bool xembedTray = false;             // an owner of the X tray selection
    // Still within the window at start in which a StatusNotifierHost that
    // registers late is preferred to an XEmbed tray that is already there.
    bool preferringStatusNotifier = false;
};

enum class TrayReadiness {
    wait,     // no tray would show the icon now
    showNow,  // the icon shows in the tray Qt will choose
};

TrayReadiness trayReadiness(const TraySeen& seen);

}  // namespace scourlet::app
