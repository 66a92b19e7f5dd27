// SettingsReadStatus: what the user is told about a settings file that cannot
// be read.
//
// A settings store whose file cannot be read (a JSON mistake of a hand edit,
// a file it may not open) goes on with the values it read last and its own
// changes, and says so (FileUserDefaults::readFailurePublisher()). The user is
// told once per file as it is, as soon as the store sees it (at start, or
// when the folder tells that the file changed): one line on standard error
// and a notification, both naming the file, where the mistake is, where the
// file as it was is kept and what happens next. A file that can be read
// again is taken up without a word; the next one that cannot is told again.
//
//   SettingsReadStatus status(poster, stderr);
//   status.readOutcome(store->file(), store->readFailure());   // on the main thread
//
// Main thread only.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ScourletCore/clipboard/NotificationPoster.h"
#include "ScourletCore/platform/FileUserDefaults.h"

namespace scourlet::app {

class SettingsReadStatus {
public:
    static constexpr std::string_view kTitle = "Settings File Not Read";
    static constexpr std::string_view kNotificationIdentifier = "scourlet-settings-read";

    // `poster` may be null (no notifications); `log` gets the lines.
    SettingsReadStatus(std::shared_ptr<NotificationPoster> poster, std::FILE* log);

    // What the store of `file` found when it last read it: why it cannot be
    // read, or nothing when it can be.
    void readOutcome(const std::filesystem::path& file,
                     const std::optional<FileUserDefaults::ReadFailure>& failure);

    // The notification's text: what cannot be read, where and why, and what
    // Scourlet does about it. The line on standard error is "Scourlet: " and
    // this.
    static std::string message(const FileUserDefaults::ReadFailure& failure);

private:
    std::shared_ptr<NotificationPoster> poster_;
    std::FILE* log_;
    // What was told of each file, while it stands.
    std::map<std::filesystem::path, FileUserDefaults::ReadFailure> told_;
};

}  // namespace scourlet::app
