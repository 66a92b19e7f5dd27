// Writing the settings as the program quits. A store keeps a change it could
// not write and tries again later (see SettingsSaveStatus); at quit there is
// no later: when the last write fails, the changes made since the last save
// are lost, and the user is told which folder, why, and that they are lost,
// by a notification and the same words on standard error.
//
// Nothing at quit waits without a limit. Another program may hold the
// settings' lock (a browser's Scourlet host or the scourlet tool, held up on
// a busy machine or a hung network home): each store is waited for until the
// quit's deadline, kQuitWait after the quit began, and one still locked then
// is told as lost. The notification waits for the notification service at
// most kNotificationWait; a service that does not answer in that time is
// told in one line.
//
//   QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
//       const auto deadline = std::chrono::steady_clock::now() + kQuitWait;
//       outcome = writeSettingsAtQuit({fileDefaults, appGroupDefaults}, poster, stderr, deadline);
//   });
//
// Main thread only.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "ScourletCore/platform/FileUserDefaults.h"
#include "app/platform/FreedesktopNotificationPoster.h"

namespace scourlet::app {

inline constexpr std::chrono::seconds kQuitWait{5};
inline constexpr std::chrono::milliseconds kNotificationWait{1000};

struct SettingsAtQuit {
    // Every store was written (or had nothing to write).
    bool written = true;
    // A store was still locked at the deadline: a write of it may wait in the
    // store's own thread, which the store's destructor would wait for too,
    // so the program must end without it.
    bool leftWaiting = false;
};

// Writes every store (null ones are skipped), each waiting for its lock until
// `deadline`, and tells what was lost on `errors` and, when `poster` is not
// null, by a notification.
SettingsAtQuit writeSettingsAtQuit(const std::vector<std::shared_ptr<FileUserDefaults>>& stores,
                                   FreedesktopNotificationPoster* poster, std::FILE* errors,
                                   std::chrono::steady_clock::time_point deadline);

}  // namespace scourlet::app
