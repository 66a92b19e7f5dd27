// SettingsSaveStatus: what the user is told about settings that cannot be
// written.
//
// A settings store keeps a change that it could not write in memory and
// tries again with the next change (see FileUserDefaults). The user is told
// at once, by a notification naming the folder and the system's reason, the
// first time writes fail (and again when the reason changes); problem() is the
// line the settings window shows for as long as they keep failing; the first
// write that works again says so in a notification and clears the line.
//
//   SettingsSaveStatus status(poster);
//   status.writeOutcome(store->file(), store->lastWriteError());   // on the main thread
//   if (auto line = status.problem()) show(*line);
//
// Main thread only. Announces (objectWillChange) before problem() changes.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ScourletCore/clipboard/NotificationPoster.h"
#include "ScourletCore/platform/Observable.h"
#include "ScourletCore/platform/Result.h"

namespace scourlet::app {

class SettingsSaveStatus final : public ObservableObject {
public:
    static constexpr std::string_view kNotSavedTitle = "Settings Not Saved";
    static constexpr std::string_view kSavedAgainTitle = "Settings Saved";
    static constexpr std::string_view kLostTitle = "Settings Lost";
    // The identifier of both notifications.
    static constexpr std::string_view kNotificationIdentifier = "scourlet-settings-save";

    // `poster` may be null: then only problem() tells.
    explicit SettingsSaveStatus(std::shared_ptr<NotificationPoster> poster);

    // The outcome of the latest write of the settings file `file`: the
    // failure, or nothing when it was written.
    void writeOutcome(const std::filesystem::path& file, const std::optional<Error>& failure);

    // The line to show while writes of any settings file keep failing:
    // "Settings are not being saved in <folder>: <reason>. Your changes are
    // kept and saved with the next change that can be written."; nothing
    // while every file is written.
    std::optional<std::string> problem() const;

    // The notification texts, for a settings file in `folder` and a failure
    // message as the store gives it.
    static std::string notSavedBody(const std::filesystem::path& folder, const Error& failure);
    static std::string savedAgainBody(const std::filesystem::path& folder);

    // What the user is told when the settings files in `failures` could not
    // be written as the program quits: the changes made since their last
    // save are gone. One notification for them all (a folder and reason named
    // once); nothing when `failures` is empty.
    static std::optional<NotificationPoster::Notification> lostAtQuit(
        const std::map<std::filesystem::path, Error>& failures);

private:
    std::shared_ptr<NotificationPoster> poster_;
    // The failing files and why, in the order of their paths.
    std::map<std::filesystem::path, Error> failing_;
};

}  // namespace scourlet::app
