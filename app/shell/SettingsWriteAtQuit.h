// Writing the settings as the program quits. A store keeps a change it could
// not write and tries again later (see SettingsSaveStatus); at quit there is
// no later: when the last write fails, the changes made since the last save
// are lost, and the user is told which folder, why, and that they are lost,
// by a notification and the same words on standard error. The notification
// waits for the notification service at most kNotificationWait, so that a
// slow or stuck service does not hold the quit.
//
//   QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
//       writeSettingsAtQuit({fileDefaults, appGroupDefaults}, *poster, stderr);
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

inline constexpr std::chrono::milliseconds kNotificationWait{1000};

// Writes every store (null ones are skipped); true when all were written.
bool writeSettingsAtQuit(const std::vector<std::shared_ptr<FileUserDefaults>>& stores,
                         FreedesktopNotificationPoster& poster, std::FILE* errors);

}  // namespace scourlet::app
