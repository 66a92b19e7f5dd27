/*
 * Decodes a rule update manifest from JSON, writes it back out, and checks it before use. fromJson
 * reads required and optional keys through JsonObjectReader and throws a decoding error at the
 * first bad value. decode turns raw bytes into that call's Result. toJson writes optional values
 * only when they are present, so a decoded manifest encodes to the same keys. validate is a
 * separate later step: decoding accepts some manifests that validate then refuses, and validate
 * reports only the first rule that fails.
 */
#include "ScourletCore/ruleupdates/RuleUpdateManifest.h"

#include <algorithm>

#include "ScourletCore/platform/Text.h"
#include "ScourletCore/platform/URLComponents.h"
#include "ScourletCore/ruleupdates/internal/ManifestDate.h"

namespace scourlet {

namespace {

using File = RuleUpdateManifest::File;
using SourceSummary = RuleUpdateManifest::SourceSummary;

// A value that is not an internet date-time with whole seconds throws, with the key as context.
RuleUpdateManifest::Date decodeDate(const Json& json, std::string_view context) {
    const auto text = JsonValue<std::string>::decode(json, context);
    const auto date = internal::parseManifestDate(text);
    if (!date) {
        throwDecoding(context, "expected an internet date-time with whole seconds");
    }
    return *date;
}

// A missing key and an explicit null both give nothing. Any other value must be a valid date, so a
// malformed date fails the whole manifest rather than being dropped.
std::optional<RuleUpdateManifest::Date> optionalDate(const JsonObjectReader& o,
                                                     std::string_view key) {
    const Json* value = o.find(key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return decodeDate(*value, key);
}

// Applies the same missing-or-null rule to nested records; `decode` sees only present, non-null
// values and may throw.
template <class T>
std::optional<T> optionalRecord(const JsonObjectReader& o, std::string_view key,
                                T (*decode)(const Json&)) {
    const Json* value = o.find(key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return decode(*value);
}

SourceSummary::ClearURLs decodeClearURLsSource(const Json& json) {
    const JsonObjectReader o(json, "clearurls");
    return {o.optional<std::string>("source"), o.optional<std::string>("upstreamCommit"),
            optionalDate(o, "reviewedAt")};
}

SourceSummary::ScourletSupplementary decodeSupplementarySource(const Json& json) {
    const JsonObjectReader o(json, "scourletSupplementary");
    return {o.optional<std::string>("version")};
}

SourceSummary decodeSourceSummary(const Json& json) {
    const JsonObjectReader o(json, "sourceSummary");
    return {optionalRecord(o, "clearurls", &decodeClearURLsSource),
            optionalRecord(o, "scourletSupplementary", &decodeSupplementarySource)};
}

// Only the URL's form is checked here: an empty string or unparseable text throws. An "http" URL,
// a bad digest or a path with "/" still decodes and is refused later by checkFile in validate.
File decodeFile(const Json& json) {
    const JsonObjectReader o(json, "files");
    File file;
    file.kind = o.required<File::Kind>("kind");
    file.path = o.required<std::string>("path");
    file.url = o.required<std::string>("url");
    // An empty text is no URL; anything else must be a URI reference.
    if (file.url.empty() || !URLComponents::parse(file.url)) {
        throwDecoding("url", "not a URL");
    }
    file.sha256 = o.required<std::string>("sha256");
    file.bytes = o.optional<std::int64_t>("bytes");
    return file;
}

// An absent value leaves the key out instead of writing null. Decoding treats a missing key and
// null alike, so either form reads back the same.
template <class T>
void putOptional(Json& json, std::string_view key, const std::optional<T>& value) {
    if (value) {
        json[std::string(key)] = *value;
    }
}

void putOptionalDate(Json& json, std::string_view key,
                     const std::optional<RuleUpdateManifest::Date>& value) {
    if (value) {
        json[std::string(key)] = internal::formatManifestDate(*value);
    }
}

// Returns a copy of the first file of that kind. Later files of the same kind are ignored by the
// accessors but are still checked by validate.
std::optional<File> firstOfKind(const std::vector<File>& files, File::Kind kind) {
    const auto found =
        std::find_if(files.begin(), files.end(), [kind](const File& f) { return f.kind == kind; });
    if (found == files.end()) {
        return std::nullopt;
    }
    return *found;
}

// Exactly 64 hex digits in either case. For example, 64 "a" pass, 63 fail, and a "g" anywhere
// fails.
bool isHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Text that does not parse counts as not HTTPS. The scheme must equal "https" exactly as the
// parser reports it.
bool usesHTTPS(std::string_view url) {
    const auto parsed = URLComponents::parse(url);
    return parsed && parsed->scheme() == std::optional<std::string_view>("https");
}

Result<void, RuleUpdateError> checkFile(const File& file) {
    if (!usesHTTPS(file.url)) {
        return RuleUpdateError::invalidManifest("Rule file URLs must use HTTPS");
    }
    if (!isHexDigest(file.sha256)) {
        return RuleUpdateError::invalidManifest("Invalid SHA-256 for " + file.path);
    }
    // A path is refused if it contains "/" or the substring "..", so "a..b.json" is refused too.
    if (file.path.find('/') != std::string::npos || file.path.find("..") != std::string::npos) {
        return RuleUpdateError::invalidManifest("Invalid rule file path");
    }
    return {};
}

}  // namespace

RuleUpdateManifest RuleUpdateManifest::fromJson(const Json& json) {
    const JsonObjectReader o(json, "manifest");
    RuleUpdateManifest m;
    m.product = o.required<std::string>("product");
    m.kind = o.required<std::string>("kind");
    m.schemaVersion = o.required<std::int64_t>("schemaVersion");
    m.currentVersion = o.required<std::string>("currentVersion");
    // publishedAt is read by hand rather than through required<> because it needs the date parser.
    // As elsewhere, null counts as missing.
    const Json* published = o.find("publishedAt");
    if (published == nullptr || published->is_null()) {
        throwDecoding("publishedAt", "required key is missing");
    }
    m.publishedAt = decodeDate(*published, "publishedAt");
    m.minAppVersion = o.optional<std::string>("minAppVersion");
    m.sourceSummary = optionalRecord(o, "sourceSummary", &decodeSourceSummary);
    // files must be present, non-null and an array. Elements are decoded in order, and one bad
    // element throws and stops the whole manifest.
    const Json* files = o.find("files");
    if (files == nullptr || files->is_null()) {
        throwDecoding("files", "required key is missing");
    }
    if (!files->is_array()) {
        throwDecoding("files", "expected an array");
    }
    for (const Json& file : *files) {
        m.files.push_back(decodeFile(file));
    }
    m.notes = o.required<std::vector<std::string>>("notes");
    return m;
}

std::optional<RuleUpdateManifest::Date> RuleUpdateManifest::parseDate(std::string_view text) {
    return internal::parseManifestDate(text);
}

// Hands the parsed JSON to fromJson through decodeJson, which produces the Result.
Result<RuleUpdateManifest, DecodingError> RuleUpdateManifest::decode(std::string_view bytes) {
    return decodeJson(bytes, [](const Json& json) { return fromJson(json); });
}

Json RuleUpdateManifest::toJson() const {
    Json json = Json::object();
    json["product"] = product;
    json["kind"] = kind;
    json["schemaVersion"] = schemaVersion;
    json["currentVersion"] = currentVersion;
    json["publishedAt"] = internal::formatManifestDate(publishedAt);
    putOptional(json, "minAppVersion", minAppVersion);
    // A present source record is written even when all its fields are empty, as {}. This keeps a
    // present-but-empty record from reading back as nothing.
    if (sourceSummary) {
        Json summary = Json::object();
        if (sourceSummary->clearurls) {
            Json clear = Json::object();
            putOptional(clear, "source", sourceSummary->clearurls->source);
            putOptional(clear, "upstreamCommit", sourceSummary->clearurls->upstreamCommit);
            putOptionalDate(clear, "reviewedAt", sourceSummary->clearurls->reviewedAt);
            summary["clearurls"] = std::move(clear);
        }
        if (sourceSummary->scourletSupplementary) {
            Json supplementary = Json::object();
            putOptional(supplementary, "version", sourceSummary->scourletSupplementary->version);
            summary["scourletSupplementary"] = std::move(supplementary);
        }
        json["sourceSummary"] = std::move(summary);
    }
    // files is always written as an array, even when it is empty, because fromJson requires the
    // key. Each kind is written as its raw value.
    Json fileList = Json::array();
    for (const File& file : files) {
        Json entry = Json::object();
        entry["kind"] = std::string(rawValue(file.kind));
        entry["path"] = file.path;
        entry["url"] = file.url;
        entry["sha256"] = file.sha256;
        putOptional(entry, "bytes", file.bytes);
        fileList.push_back(std::move(entry));
    }
    json["files"] = std::move(fileList);
    json["notes"] = notes;
    return json;
}

std::string RuleUpdateManifest::encoded() const {
    return dumpJson(toJson());
}

std::optional<File> RuleUpdateManifest::clearURLsFile() const {
    return firstOfKind(files, File::Kind::clearurls);
}

std::optional<File> RuleUpdateManifest::supplementaryFile() const {
    return firstOfKind(files, File::Kind::scourletSupplementary);
}

std::optional<File> RuleUpdateManifest::commandGuardFile() const {
    return firstOfKind(files, File::Kind::commandGuard);
}

// Checks run in a fixed order, and the first failure is returned. For example, a manifest with the
// wrong product and no files reports "Unexpected product". A schemaVersion equal to or below the
// supported one passes. The command guard file may be absent.
Result<void, RuleUpdateError> RuleUpdateManifest::validate(
    std::int64_t supportedSchemaVersion) const {
    if (product != "Scourlet") {
        return RuleUpdateError::invalidManifest("Unexpected product");
    }
    if (kind != "rules") {
        return RuleUpdateError::invalidManifest("Unexpected manifest kind");
    }
    if (schemaVersion > supportedSchemaVersion) {
        return RuleUpdateError::invalidManifest("Unsupported rules schema");
    }
    // A version made only of white space counts as missing.
    if (trimmingWhitespaceAndNewlines(currentVersion).empty()) {
        return RuleUpdateError::invalidManifest("Missing rules version");
    }
    if (!clearURLsFile()) {
        return RuleUpdateError::invalidManifest("Missing ClearURLs rule file");
    }
    if (!supplementaryFile()) {
        return RuleUpdateError::invalidManifest("Missing Scourlet supplementary rule file");
    }
    // Every listed file is checked, including command guard files and repeated kinds, not only the
    // ones the accessors return.
    for (const File& file : files) {
        if (auto checked = checkFile(file); !checked) {
            return checked;
        }
    }
    return {};
}

}  // namespace scourlet
