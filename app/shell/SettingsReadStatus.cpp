/*
 * Turns a settings store's read result into a line on the log and, when a poster is given, a
 * notification, and records per file the failure last told so that the same failure is not told
 * again. A successful read forgets the file, so its next failure is told anew.
 */
#include "app/shell/SettingsReadStatus.h"

#include <utility>

#include "ScourletCore/platform/PrintableText.h"

namespace scourlet::app {

SettingsReadStatus::SettingsReadStatus(std::shared_ptr<NotificationPoster> poster, std::FILE* log)
    : poster_(std::move(poster)), log_(log) {}

std::string SettingsReadStatus::message(const FileUserDefaults::ReadFailure& failure) {
    std::string text = failure.description();
    // Puts a capital first letter on the description so the text reads as a sentence.
    text[0] = 'T';  // "The settings file ..."
    text +=
        ". Until it can be read, Scourlet goes on with the settings it read from it before "
        "(if any) and your changes since";
    // When a copy was kept, the message says where it is and that the next setting change
    // overwrites the file, and stops there.
    if (failure.keptAs) {
        text += "; the file as it is was copied to \"" + printable(failure.keptAs->string()) +
                "\", and the next change of a setting replaces it with those settings. Fix the "
                "file to have it read again.";
        return text;
    }
    text += ", and saves none of them there";
    if (failure.copyFailure) {
        text += ": it could not be copied aside (" + printable(*failure.copyFailure) +
                "), so it is left as it is";
    }
    return text + ".";
}

void SettingsReadStatus::readOutcome(const std::filesystem::path& file,
                                     const std::optional<FileUserDefaults::ReadFailure>& failure) {
    if (!failure) {
        told_.erase(file);
        return;
    }
    // An equal failure for the same file was told already, so it is not repeated; a different one
    // is told and replaces it.
    if (const auto known = told_.find(file); known != told_.end() && known->second == *failure) {
        return;
    }
    told_.insert_or_assign(file, *failure);
    const std::string text = message(*failure);
    std::fprintf(log_, "Scourlet: %s\n", text.c_str());
    std::fflush(log_);
    if (poster_) {
        poster_->post({std::string(kNotificationIdentifier), std::string(kTitle), text});
    }
}

}  // namespace scourlet::app
