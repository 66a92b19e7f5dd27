// The names of the StatusNotifierItem protocol on the session bus, and the
// name Qt gives the bus connection of each of this process's items.
#pragma once

namespace scourlet::app {

inline constexpr const char* kStatusNotifierWatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kStatusNotifierWatcherPath = "/StatusNotifierWatcher";
// Qt names each tray icon's connection "org.kde.StatusNotifierItem-<pid>-<n>".
inline constexpr const char* kStatusNotifierItemConnectionPrefix = "org.kde.StatusNotifierItem-";
// A host owns a bus name of its own, "org.kde.StatusNotifierHost-<id>" (or
// the freedesktop.org spelling), which it registers with the watcher.
inline constexpr const char* kStatusNotifierHostPrefixes[] = {
    "org.kde.StatusNotifierHost-", "org.freedesktop.StatusNotifierHost-"};

}  // namespace scourlet::app
