/*
 * Synchronizes each non-null settings store, collects the failures by file, and when
 * SettingsSaveStatus says changes are lost, warns on `errors` and then posts a notification,
 * waiting at most kNotificationWait.
 */
#include "app/shell/SettingsWriteAtQuit.h"

#include <map>

#include "app/shell/SettingsSaveStatus.h"

namespace scourlet::app {

bool writeSettingsAtQuit(const std::vector<std::shared_ptr<FileUserDefaults>>& stores,
                         FreedesktopNotificationPoster& poster, std::FILE* errors) {
    // Keyed by file: emplace does not overwrite, so if two stores fail with the same file, the
    // first error is kept.
    std::map<std::filesystem::path, Error> failures;
    for (const auto& store : stores) {
        if (store && !store->synchronize()) {
            failures.emplace(store->file(),
                             store->lastWriteError().value_or(Error{"the write failed"}));
        }
    }
    const auto lost = SettingsSaveStatus::lostAtQuit(failures);
    if (!lost) {
        return true;
    }
    // Standard error first: it is there even when the notification is not.
    std::fprintf(errors, "Warning: %s\n", lost->body.c_str());
    std::fflush(errors);
    (void)poster.postAndWait(*lost, kNotificationWait);
    return false;
}

}  // namespace scourlet::app
