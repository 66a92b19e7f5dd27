/*
 * Answers the browser extension's JSON messages: handle looks up the request's "action" in
 * kActions and calls the matching member, or replies with an error naming the action. Environment
 * gathers the settings store, the application's settings, the rules bundle, the clipboard and the
 * version strings; standard() builds it from the files on disk. The handlers share an exception
 * store and a last-clean recorder made in the constructor, and a rules engine made on the first
 * clean. Each settings change is written to the store and then saved through saveSettings, which
 * on failure puts the exception list back to what is on disk.
 */
#include "safari-extension/NativeMessageHandler.h"

#include <utility>

#include "ScourletCore/clipboard/MissedTrackerReportBuilder.h"
#include "ScourletCore/config/AppConfiguration.h"
#include "ScourletCore/linkrewriting/PrivacyRedirectSettings.h"
#include "ScourletCore/platform/DefaultsSuites.h"
#include "ScourletCore/platform/Diagnostics.h"
#include "ScourletCore/platform/FileUserDefaults.h"
#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "ScourletCore/platform/OperatingSystemVersion.h"
#include "ScourletCore/platform/PrintableText.h"
#include "ScourletCore/platform/RawValueEnum.h"
#include "safari-extension/DesktopClipboardWriter.h"

namespace scourlet::nativehost {
namespace {

// Points into `message`, so it is valid only while `message` lives; null when the key is absent or
// not a string, so a value of the wrong type reads as missing.
const std::string* stringValue(const Json& message, std::string_view key) {
    const auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// Same rule as stringValue, for JSON booleans.
const bool* boolValue(const Json& message, std::string_view key) {
    const auto it = message.find(key);
    return it != message.end() && it->is_boolean() ? it->get_ptr<const bool*>() : nullptr;
}

// A host as the exception store compares it; a blank one ("", "  ", "www.")
// names no site.
std::optional<std::string> nonBlank(std::optional<std::string> host) {
    // An empty string is treated as no host.
    return host && !host->empty() ? std::move(host) : std::nullopt;
}

Json stringArray(const std::vector<std::string>& values) {
    Json array = Json::array();
    for (const auto& value : values) {
        array.push_back(value);
    }
    return array;
}

}  // namespace

// handle scans this table in order, so a repeated name would only ever reach its first entry;
// actionNames lists it in the same order. Both old on/off actions go to one retiring handler.
const NativeMessageHandler::ActionEntry NativeMessageHandler::kActions[] = {
    {"getXRedirectChoice", &NativeMessageHandler::getXRedirectChoice},
    {"setXRedirectChoice", &NativeMessageHandler::setXRedirectChoice},
    {"getXRedirectEnabled", &NativeMessageHandler::retireXRedirectEnabled},
    {"setXRedirectEnabled", &NativeMessageHandler::retireXRedirectEnabled},
    {"cleanURL", &NativeMessageHandler::cleanURL},
    {"recordStat", &NativeMessageHandler::recordStat},
    {"isDomainDisabled", &NativeMessageHandler::isDomainDisabled},
    {"setDomainDisabled", &NativeMessageHandler::setDomainDisabled},
    {"getLastClean", &NativeMessageHandler::getLastClean},
    {"applyLastClean", &NativeMessageHandler::applyLastClean},
    {"recordContentClean", &NativeMessageHandler::recordContentClean},
    {"buildMissedReport", &NativeMessageHandler::buildMissedReport},
    {"copyMissedReport", &NativeMessageHandler::copyMissedReport},
};

// With a settings file, saveSettings synchronizes it and on failure warns, drops the unsaved
// changes and answers false; without one, settings live in memory and no save hook is set, so
// every save counts as done.
NativeMessageHandler::Environment NativeMessageHandler::Environment::standard() {
    Environment environment;
    if (auto suite = FileUserDefaults::suite(kSafariExtensionSuiteName)) {
        environment.saveSettings = [suite] {
            if (suite->synchronize()) {
                return true;
            }
            const auto error = suite->lastWriteError();
            printDiagnostic("Warning: Could not save the extension settings: " +
                            (error ? printable(error->message) : std::string("unknown error")));
            suite->discardUnsavedChanges();
            return false;
        };
        environment.defaults = std::move(suite);
    } else {
        printDiagnostic("Warning: No settings folder; extension settings are kept in memory only");
        environment.defaults = std::make_shared<InMemoryUserDefaults>();
    }
    // Called each time the redirect settings are read, so each read sees the application's file as
    // it is then; null when that file does not exist.
    environment.appGroupSettings = []() -> std::shared_ptr<const UserDefaults> {
        const auto file = FileUserDefaults::suiteFile(kAppGroupSuiteName);
        if (!file) {
            return nullptr;
        }
        // A copy: the host never writes, locks or renames the application's file.
        auto copy = std::make_shared<InMemoryUserDefaults>();
        for (auto& [key, value] : FileUserDefaults::readOnlySnapshot(*file)) {
            copy->set(key, std::move(value));
        }
        return copy;
    };
    environment.rulesBundle = ResourceBundle::cleanLinkResources();
    environment.clipboard = std::make_shared<DesktopClipboardWriter>();
    environment.osVersion = OperatingSystemVersion::current();
    environment.appVersion = std::string(config::kAppVersion);
    environment.appBuild = std::string(config::kAppBuild);
    return environment;
}

// The initializers read environment_ and clock_, so those members must be declared before
// exceptionStore_ and lastCleanRecorder_; without a clock in the environment, the handler's own
// systemClock_ is used.
NativeMessageHandler::NativeMessageHandler(Environment environment)
    : environment_(std::move(environment)),
      clock_(environment_.clock ? environment_.clock : &systemClock_),
      exceptionStore_(std::make_shared<DomainExceptionStore>(environment_.defaults)),
      lastCleanRecorder_(std::make_shared<LastCleanRecorder>(clock_)) {}

std::vector<std::string_view> NativeMessageHandler::actionNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : kActions) {
        names.push_back(entry.name);
    }
    return names;
}

// A message that is no object is read as an empty one; a missing or non-string action becomes "",
// which matches no entry and yields the unknown-action error with nothing after the prefix.
Json NativeMessageHandler::handle(const Json& message) {
    static const Json kEmpty = Json::object();
    const Json& request = message.is_object() ? message : kEmpty;
    const std::string* actionText = stringValue(request, "action");
    const std::string_view action = actionText ? std::string_view(*actionText) : "";
    for (const auto& entry : kActions) {
        if (entry.name == action) {
            return (this->*entry.action)(request);
        }
    }
    return Json{{"error", std::string(kUnknownActionPrefix) + std::string(action)}};
}

// ---- Settings -------------------------------------------------------------------

PrivacyRedirectSettings NativeMessageHandler::readPrivacyRedirectSettings() const {
    // The application's settings may be absent; the settings object then gets a null pointer.
    const auto appGroup = environment_.appGroupSettings ? environment_.appGroupSettings() : nullptr;
    return PrivacyRedirectSettings(*environment_.defaults, appGroup.get());
}

bool NativeMessageHandler::saveSettings() {
    // No save hook means nothing to save, which counts as success.
    if (!environment_.saveSettings || environment_.saveSettings()) {
        return true;
    }
    // The settings are back to what is on disk; the exception list follows.
    exceptionStore_->refresh();
    return false;
}

Json NativeMessageHandler::saveFailed() {
    return Json{{"ok", false}, {"error", std::string(kSaveFailed)}};
}

Json NativeMessageHandler::getXRedirectChoice(const Json&) {
    return Json{{"ok", true},
                {"choice", std::string(rawValue(readPrivacyRedirectSettings().xRedirectChoice))}};
}

Json NativeMessageHandler::setXRedirectChoice(const Json& message) {
    const std::string* choice = stringValue(message, "choice");
    // Only a raw value of XRedirectChoice is stored; anything else answers {"ok": false} without
    // an error text and writes nothing.
    if (choice == nullptr || !enumFromRawValue<XRedirectChoice>(*choice)) {
        return Json{{"ok", false}};
    }
    // Written to the store first, then saved; when saving fails, the standard hook throws the
    // unsaved change away.
    environment_.defaults->setString(PrivacyRedirectSettings::xRedirectChoiceKey, *choice);
    if (!saveSettings()) {
        return saveFailed();
    }
    return Json{{"ok", true}, {"choice", *choice}};
}

Json NativeMessageHandler::retireXRedirectEnabled(const Json&) {
    // The old on/off switch gave way to the three-way choice; both of its
    // actions now pin it off so that no older reader acts on it.
    environment_.defaults->setBool(PrivacyRedirectSettings::xRedirectEnabledKey, false);
    if (!saveSettings()) {
        return saveFailed();
    }
    return Json{{"ok", true}, {"enabled", false}};
}

// Acknowledges without storing anything.
Json NativeMessageHandler::recordStat(const Json&) {
    return Json{{"recorded", true}};
}

// ---- Cleaning -------------------------------------------------------------------

RulesEngine& NativeMessageHandler::rulesEngine() {
    // Built once, loading the bundled rules then; later cleans only reload persisted state, in
    // makeCleaner.
    if (!rulesEngine_) {
        rulesEngine_ =
            std::make_shared<RulesEngine>(environment_.defaults, environment_.rulesBundle);
        rulesEngine_->loadBundledRules();
    }
    return *rulesEngine_;
}

URLCleaner NativeMessageHandler::makeCleaner(std::string_view surface,
                                             std::shared_ptr<LastCleanRecorder> recorder) {
    RulesEngine& engine = rulesEngine();
    engine.reloadPersistedState();
    // Another host process, or the user in another browser, may have changed
    // the exceptions since this one last looked.
    exceptionStore_->refresh();
    // A null recorder, as the report path passes, means this cleaner's clean is not recorded as
    // the last clean.
    return URLCleaner(rulesEngine_, exceptionStore_, std::move(recorder), std::string(surface),
                      readPrivacyRedirectSettings(), environment_.catalogSource, clock_);
}

Json NativeMessageHandler::cleanURL(const Json& message) {
    const std::string* url = stringValue(message, "url");
    // A missing url gets the same reply as a link the clean left unchanged.
    if (url == nullptr) {
        return Json{{"cleaned", false}};
    }
    URLCleaner cleaner = makeCleaner(kExtensionSurface, lastCleanRecorder_);
    // Match counts the clean saved are written by the store in the background:
    // no disk write on the cleaning path.
    const CleanOutcome outcome = cleaner.cleanWithOutcome(*url);
    if (const std::string* host = outcome.skippedHost()) {
        return Json{{"cleaned", false}, {"skippedDisabled", true}, {"host", *host}};
    }
    const CleanResult* result = outcome.cleanedResult();
    if (result == nullptr) {
        return Json{{"cleaned", false}};
    }
    Json reply{{"cleaned", true},
               {"cleanedURL", result->cleanedURL},
               {"paramsRemoved", result->paramsRemoved},
               {"removedQueryParameters", stringArray(result->removedQueryParameters)}};
    if (const auto& redirect = result->privacyRedirect) {
        // True only when the redirect went to the X service; the current choice is sent along with
        // it.
        reply["xRedirectVerified"] = redirect->service == PrivacyRedirectService::xTwitter;
        reply["xRedirectChoice"] =
            std::string(rawValue(readPrivacyRedirectSettings().xRedirectChoice));
        reply["privacyRedirect"] = Json{{"service", std::string(rawValue(redirect->service))},
                                        {"originalHost", redirect->originalHost},
                                        {"frontend", redirect->frontendHost}};
    }
    return reply;
}

// ---- Site exceptions ------------------------------------------------------------

std::optional<std::string> NativeMessageHandler::requestedHost(const Json& message) const {
    if (const std::string* host = stringValue(message, "host"); host && !host->empty()) {
        if (auto normalized = nonBlank(DomainExceptionStore::normalize(*host))) {
            return normalized;
        }
    }
    if (const std::string* url = stringValue(message, "url")) {
        return nonBlank(DomainExceptionStore::normalizedHost(*url));
    }
    return std::nullopt;
}

Json NativeMessageHandler::isDomainDisabled(const Json& message) {
    const auto host = requestedHost(message);
    if (!host) {
        return Json{{"disabled", false}};
    }
    // Refreshed before the lookup, so a change another process saved is seen.
    exceptionStore_->refresh();
    return Json{{"host", *host}, {"disabled", exceptionStore_->isDisabled(*host)}};
}

Json NativeMessageHandler::setDomainDisabled(const Json& message) {
    const bool* disabled = boolValue(message, "disabled");
    const auto host = requestedHost(message);
    // A missing or non-boolean flag is refused even when a host is given.
    if (disabled == nullptr || !host) {
        return Json{{"ok", false}, {"error", std::string(kMissingHostOrFlag)}};
    }
    // Both changes read the stored list afresh under the store's lock.
    if (*disabled) {
        exceptionStore_->disable(*host);
    } else {
        exceptionStore_->enable(*host);
    }
    // On failure saveSettings has already refreshed the store, so the reply and the list agree
    // that nothing changed.
    if (!saveSettings()) {
        return saveFailed();
    }
    return Json{{"ok", true}, {"host", *host}, {"disabled", *disabled}};
}

// ---- Last clean -----------------------------------------------------------------

Json NativeMessageHandler::getLastClean(const Json& message) {
    const auto record = lastCleanRecorder_->current();
    if (!record) {
        return Json{{"available", false}};
    }
    // With a host asked for, the record must belong to it; a record whose own host is blank is
    // still offered. With no host given at all, any record is offered.
    if (const auto requested = requestedHost(message)) {
        const auto recordHost = nonBlank(DomainExceptionStore::normalizedHost(record->originalURL));
        if (recordHost && *recordHost != *requested) {
            return Json{{"available", false}};
        }
    } else if (const std::string* host = stringValue(message, "host"); host && !host->empty()) {
        // A host that is blank once normalized ("  ", "www.") names no site,
        // so no site's record is its.
        return Json{{"available", false}};
    }
    return Json{{"available", true},
                {"originalURL", record->originalURL},
                {"cleanedURL", record->cleanedURL}};
}

Json NativeMessageHandler::applyLastClean(const Json&) {
    // One-shot: the record is cleared as it is taken, so a second call answers {"applied": false}.
    const auto record = lastCleanRecorder_->takeAndClear();
    if (!record) {
        return Json{{"applied", false}};
    }
    return Json{{"applied", true}, {"originalURL", record->originalURL}};
}

Json NativeMessageHandler::recordContentClean(const Json& message) {
    const std::string* original = stringValue(message, "originalURL");
    const std::string* cleaned = stringValue(message, "cleanedURL");
    if (original == nullptr || cleaned == nullptr) {
        return Json{{"recorded", false}};
    }
    // Stored as the content script's clean, replacing whatever clean was recorded before.
    lastCleanRecorder_->record(*original, *cleaned, std::string(kContentScriptSurface));
    return Json{{"recorded", true}};
}

// ---- Missed-tracker reports -----------------------------------------------------

// A report's clean becomes the last clean, as the page's own clean would; the
// actions record it once the report is handed over.
NativeMessageHandler::MissedReport NativeMessageHandler::missedReport(const Json& message) {
    const std::string* original = stringValue(message, "originalURL");
    if (original == nullptr) {
        // Returns the reply and, separately, the clean to record; recording is left to the caller
        // so that copyMissedReport can skip it when the copy fails.
        return {Json{{"ok", false}, {"error", std::string(kMissingOriginalURL)}}, std::nullopt};
    }
    const std::string* note = stringValue(message, "note");

    URLCleaner cleaner = makeCleaner(kReportSurface, nullptr);
    CleanOutcome outcome = cleaner.cleanWithOutcome(*original);
    std::optional<CleanResult> clean;
    CleanResult result;
    // The copy for recording is taken before the result is moved into the report; swapping the two
    // lines would record an emptied result.
    if (CleanResult* cleaned = outcome.cleanedResult()) {
        clean = *cleaned;
        result = std::move(*cleaned);
    } else {
        // Nothing was cleaned: the report uses the page's own cleaned URL when sent, else the
        // original twice.
        const std::string* requestCleaned = stringValue(message, "cleanedURL");
        result.originalURL = *original;
        result.cleanedURL = requestCleaned ? *requestCleaned : *original;
    }

    const MissedTrackerReport report = MissedTrackerReportBuilder::build(
        result, MissedTrackerReport::currentPlatform(), environment_.osVersion,
        environment_.appVersion, environment_.appBuild, MissedTrackerReport::extensionSurface(),
        note ? *note : std::string(), std::nullopt, std::nullopt, clock_->now());

    Json reply{{"ok", true}, {"subject", report.subject()}, {"body", report.bodyText()}};
    // The mail link is sent only when the report judges its length usable; the subject and body
    // always go.
    if (report.mailtoIsSafeLength()) {
        reply["mailtoURL"] = *report.mailtoURL();
    }
    return {std::move(reply), std::move(clean)};
}

void NativeMessageHandler::recordReportClean(const std::optional<CleanResult>& clean) {
    if (clean) {
        lastCleanRecorder_->record(clean->originalURL, clean->cleanedURL,
                                   std::string(kReportSurface));
    }
}

Json NativeMessageHandler::buildMissedReport(const Json& message) {
    MissedReport built = missedReport(message);
    // Building the report is enough to hand it over, so its clean is recorded at once.
    recordReportClean(built.clean);
    return std::move(built.reply);
}

Json NativeMessageHandler::copyMissedReport(const Json& message) {
    MissedReport built = missedReport(message);
    const auto body = built.reply.find("body");
    // A refused request, such as one without "originalURL", is passed back as built and its clean
    // is not recorded.
    if (built.reply.value("ok", false) != true || body == built.reply.end() || !body->is_string()) {
        return std::move(built.reply);
    }
    if (auto written = environment_.clipboard->writeText(body->get_ref<const std::string&>());
        !written) {
        // Nothing was handed over, so the page's own last clean stays.
        printDiagnostic("Warning: Could not copy the report: " +
                        printable(written.error().message));
        return Json{{"ok", false}, {"error", std::string(kCopyFailed)}};
    }
    // Recorded only after the clipboard took the body.
    recordReportClean(built.clean);
    return Json{{"ok", true}};
}

}  // namespace scourlet::nativehost
