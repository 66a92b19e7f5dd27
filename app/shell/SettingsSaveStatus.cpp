#include "app/shell/SettingsSaveStatus.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ScourletCore/platform/PrintableText.h"

namespace scourlet::app {

namespace {

// The system's reason at the end of a store's message ("could not create a
// temporary file in "<folder>": Read-only file system"), which already
// names the folder the texts name; the whole message when it has none. Shown
// as outside text, as the folder is.
std::string reasonOf(const Error& failure) {
    const std::string& message = failure.message;
    const auto colon = message.rfind("\": ");
    return printable(colon == std::string::npos ? message : message.substr(colon + 3));
}

// What becomes of the changes meanwhile, said by the notification and the line.
constexpr std::string_view kChangesKept =
    ". Your changes are kept and saved with the next change that can be written.";

// A folder as the texts show it: a path may hold any bytes but NUL.
std::string shown(const std::filesystem::path& folder) {
    return printable(folder.string());
}

std::string folderOf(const std::filesystem::path& file) {
    return shown(file.parent_path());
}

}  // namespace

SettingsSaveStatus::SettingsSaveStatus(std::shared_ptr<NotificationPoster> poster)
    : poster_(std::move(poster)) {}

std::string SettingsSaveStatus::notSavedBody(const std::filesystem::path& folder,
                                             const Error& failure) {
    return "Scourlet could not save its settings in " + shown(folder) + ": " + reasonOf(failure) +
           std::string(kChangesKept);
}

std::string SettingsSaveStatus::savedAgainBody(const std::filesystem::path& folder) {
    return "Scourlet can save its settings in " + shown(folder) + " again. Your changes are saved.";
}

void SettingsSaveStatus::writeOutcome(const std::filesystem::path& file,
                                      const std::optional<Error>& failure) {
    const auto known = failing_.find(file);
    if (failure) {
        if (known != failing_.end() && known->second == *failure) {
            return;
        }
        objectWillChange().emit();
        failing_.insert_or_assign(file, *failure);
        if (poster_) {
            poster_->post({std::string(kNotificationIdentifier), std::string(kNotSavedTitle),
                           notSavedBody(file.parent_path(), *failure)});
        }
        return;
    }
    if (known == failing_.end()) {
        return;
    }
    objectWillChange().emit();
    failing_.erase(known);
    if (poster_) {
        poster_->post({std::string(kNotificationIdentifier), std::string(kSavedAgainTitle),
                       savedAgainBody(file.parent_path())});
    }
}

std::optional<NotificationPoster::Notification> SettingsSaveStatus::lostAtQuit(
    const std::map<std::filesystem::path, Error>& failures) {
    // Both settings files live in one folder and mostly fail for one reason.
    std::vector<std::string> causes;
    for (const auto& [file, failure] : failures) {
        std::string cause = folderOf(file) + ": " + reasonOf(failure);
        if (std::find(causes.begin(), causes.end(), cause) == causes.end()) {
            causes.push_back(std::move(cause));
        }
    }
    if (causes.empty()) {
        return std::nullopt;
    }
    std::string body;
    for (const std::string& cause : causes) {
        body += "Scourlet could not save its settings in " + cause + ". ";
    }
    body += "The changes made since the last save are lost.";
    return NotificationPoster::Notification{std::string(kNotificationIdentifier),
                                            std::string(kLostTitle), std::move(body)};
}

std::optional<std::string> SettingsSaveStatus::problem() const {
    if (failing_.empty()) {
        return std::nullopt;
    }
    const auto& [file, failure] = *failing_.begin();
    return "Settings are not being saved in " + folderOf(file) + ": " + reasonOf(failure) +
           std::string(kChangesKept);
}

}  // namespace scourlet::app
