/*
 * Synchronizes each settings store against one shared deadline and gathers a reason per file for
 * every store that failed or stayed locked. SettingsSaveStatus turns those reasons into a single
 * lost-settings message, which is written to the error stream and then handed to the poster, if
 * there is one.
 */
#include "app/process/SettingsWriteAtQuit.h"

#include <map>
#include <string>

#include "app/shell/SettingsSaveStatus.h"

namespace scourlet::app {

SettingsAtQuit writeSettingsAtQuit(const std::vector<std::shared_ptr<FileUserDefaults>>& stores,
                                   FreedesktopNotificationPoster* poster, std::FILE* errors,
                                   std::chrono::steady_clock::time_point deadline) {
    SettingsAtQuit outcome;
    // Keyed by file, so two stores on one file give one entry: emplace keeps the first reason.
    std::map<std::filesystem::path, Error> failures;
    for (const auto& store : stores) {
        if (!store) {
            continue;
        }
        // All stores share one deadline, so a store that waits long leaves less time for those
        // after it.
        switch (store->synchronizeBefore(deadline)) {
            case FileUserDefaults::Written::yes:
                break;
            case FileUserDefaults::Written::failed:
                failures.emplace(store->file(),
                                 store->lastWriteError().value_or(Error{"the write failed"}));
                break;
            case FileUserDefaults::Written::timedOut:
                outcome.leftWaiting = true;
                failures.emplace(store->file(),
                                 Error{"another program kept them locked for more than " +
                                       std::to_string(kQuitWait.count()) + " seconds"});
                break;
        }
    }
    const auto lost = SettingsSaveStatus::lostAtQuit(failures);
    if (!lost) {
        return outcome;
    }
    outcome.written = false;
    // Standard error first: it is there even when the notification is not.
    std::fprintf(errors, "Warning: %s\n", lost->body.c_str());
    std::fflush(errors);
    if (poster != nullptr && poster->postAndWait(*lost, kNotificationWait) ==
                                 FreedesktopNotificationPoster::Delivery::unanswered) {
        // Ties the printed "within a second" to kNotificationWait: changing the constant breaks
        // the build until the text is changed too.
        static_assert(kNotificationWait == std::chrono::seconds(1), "the line says how long");
        std::fprintf(errors,
                     "Scourlet did not wait longer for the notification service: it did not "
                     "answer within a second.\n");
        std::fflush(errors);
    }
    return outcome;
}

}  // namespace scourlet::app
