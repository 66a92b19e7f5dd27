/*
 * Turns clean outcomes and refused inputs into the short English notes and JSON objects the clean
 * command writes. It covers reasons for rejecting an argument, a one-line summary of what a clean
 * removed, counts of links and lines left untouched, and a JSON record per input. The reasons
 * build on one another: invalidReason tests UTF-8 first and then holdsWhitespace, and summary
 * falls back to invalidReason for invalid outcomes. Names, hosts and frontends that come from the
 * link go through printable before they land in a note.
 */
#include "cli/CleanNotes.h"

#include <optional>
#include <vector>

#include "ScourletCore/platform/PrintableText.h"
#include "ScourletCore/platform/Text.h"
#include "ScourletCore/platform/URLComponents.h"
#include "ScourletCore/platform/internal/Utf8Codec.h"
#include "ScourletCore/rules/internal/LinkScanning.h"

namespace scourlet::cli {

namespace {

// Parameter names are joined with ", " and an empty name shows as "(unnamed)", so {"utm_source",
// ""} reads "utm_source, (unnamed)".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) {
            text.append(", ");
        }
        text.append(name.empty() ? "(unnamed)" : printable(name));
    }
    return text;
}

}  // namespace

// Only the text between the trimmed ends is scanned, so leading or trailing white space and
// newlines never count. A byte run that does not decode is stepped over by its decoded size and
// never counts as white space. For example, " a b" trims to "a b" and gives true, while " ab\n"
// gives false.
bool holdsWhitespace(std::string_view input) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(input);
    for (std::size_t i = 0; i < trimmed.size();) {
        const internal::DecodedScalar decoded = internal::decodeUtf8At(trimmed, i);
        if (decoded.scalar != internal::kInvalidScalar && isWhitespaceOrNewline(decoded.scalar)) {
            return true;
        }
        i += decoded.size;
    }
    return false;
}

// The UTF-8 check comes first, so input that is not UTF-8 gets that reason even when it also holds
// white space.
std::string_view invalidReason(std::string_view input) {
    if (!isValidUTF8(input)) {
        return "not UTF-8 text";
    }
    return holdsWhitespace(input) ? "not one link" : "not an http or https link";
}

// Gives no reason when the scanner does not take the link for an unreadable web link. If
// URLComponents cannot parse the link, the reason names a raw non-ASCII character when any byte is
// 0x80 or above. A link that does parse is reported as having no host.
std::optional<std::string_view> unreadableReason(std::string_view link) {
    if (!internal::isUnreadableWebLink(link)) {
        return std::nullopt;
    }
    if (!URLComponents::parse(link)) {
        for (const char c : link) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                return "not a readable link (a raw non-ASCII character)";
            }
        }
        return "not a readable link";
    }
    return "not a readable link (no host)";
}

// One gets its own singular wording; a count of 3 reads "3 links could not be read and were left
// as they are".
std::string unreadableNote(std::size_t count) {
    return count == 1 ? "1 link could not be read and was left as it is"
                      : std::to_string(count) + " links could not be read and were left as they are";
}

// Both counts are folded into one note whose wording names only the kinds present. For example,
// invisible 2 and control 0 give "2 lines with links hold zero-width or bidirectional control
// characters and were left as they are". Returns nothing when both counts are zero.
std::optional<std::string> linesLeftWholeNote(std::size_t invisible, std::size_t control) {
    const std::size_t count = invisible + control;
    if (count == 0) {
        return std::nullopt;
    }
    const std::string_view held = control == 0     ? "zero-width or bidirectional control character"
                                  : invisible == 0 ? "control character"
                                                   : "zero-width, bidirectional or other control "
                                                     "character";
    if (count == 1) {
        return "1 line with a link holds a " + std::string(held) + " and was left as it is";
    }
    return std::to_string(count) + " lines with links hold " + std::string(held) +
           "s and were left as they are";
}

// CR and LF become the two-character escapes \r and \n, so a rejected argument takes exactly one
// output line and outputs stay in step with arguments. Every other byte is copied unchanged.
std::string oneLine(std::string_view input) {
    std::string line;
    line.reserve(input.size());
    for (const char c : input) {
        if (c == '\n') {
            line.append("\\n");
        } else if (c == '\r') {
            line.append("\\r");
        } else {
            line.push_back(c);
        }
    }
    return line;
}

// For a cleaned outcome, the recorded operations are walked to count wrapper unwraps and to note
// path rewrites. The walk also keeps the last privacy redirect's frontend host, or that
// operation's output URL when the result carries no redirect detail. Local state is flagged only
// when an operation removed exactly the one "#google-local-state" parameter. Parts are joined with
// "; ", as in "unwrapped 2 redirects; removed utm_source". With no part the summary is just
// "cleaned".
std::string summary(std::string_view input, const CleanOutcome& outcome) {
    switch (outcome.kind()) {
        case CleanOutcome::Kind::unchanged:
            return "nothing to remove";
        case CleanOutcome::Kind::skippedDisabled:
            return "cleaning is off for " + printable(*outcome.skippedHost());
        case CleanOutcome::Kind::invalid:
            return std::string(invalidReason(input));
        case CleanOutcome::Kind::cleaned:
            break;
    }
    const CleanResult& result = *outcome.cleanedResult();
    int unwrapped = 0;
    bool pathCleaned = false;
    bool localState = false;
    std::optional<std::string> frontend;
    for (const auto& operation : result.operations) {
        switch (operation.kind) {
            case CleanOperationKind::offlineWrapperUnwrap:
                ++unwrapped;
                break;
            case CleanOperationKind::offlinePathRewrite:
                pathCleaned = true;
                break;
            case CleanOperationKind::privacyRedirect:
                frontend = result.privacyRedirect ? result.privacyRedirect->frontendHost
                                                  : operation.outputURL;
                break;
            case CleanOperationKind::localParameterRemoval:
                localState =
                    localState || (operation.removedParameters.size() == 1 &&
                                   operation.removedParameters[0] == "#google-local-state");
                break;
            default:
                break;
        }
    }
    std::vector<std::string> parts;
    if (unwrapped > 0) {
        parts.push_back(unwrapped == 1 ? "unwrapped a redirect"
                                       : "unwrapped " + std::to_string(unwrapped) + " redirects");
    }
    if (pathCleaned) {
        parts.push_back("cleaned the path");
    }
    if (!result.removedQueryParameters.empty()) {
        parts.push_back("removed " + joined(result.removedQueryParameters));
    }
    if (localState) {
        parts.push_back("removed the local-result state");
    }
    if (frontend) {
        parts.push_back("rewrote to " + printable(*frontend));
    }
    std::string text;
    for (const auto& part : parts) {
        text.append(text.empty() ? "" : "; ").append(part);
    }
    return text.empty() ? "cleaned" : text;
}

// The input is always recorded. For skipped and unchanged outcomes, cleanedURL is the link trimmed
// of surrounding white space. Invalid outcomes carry no cleanedURL at all.
Json outcomeJson(std::string_view input, std::string_view link, const CleanOutcome& outcome) {
    Json json = Json::object();
    json["input"] = std::string(input);
    const std::string trimmed(trimmingWhitespaceAndNewlines(link));
    switch (outcome.kind()) {
        case CleanOutcome::Kind::cleaned:
            json["outcome"] = "cleaned";
            json["cleanedURL"] = outcome.cleanedResult()->cleanedURL;
            json["result"] = outcome.cleanedResult()->toJson();
            break;
        case CleanOutcome::Kind::skippedDisabled:
            json["outcome"] = "skippedDisabled";
            json["host"] = *outcome.skippedHost();
            json["cleanedURL"] = trimmed;
            break;
        case CleanOutcome::Kind::unchanged:
            json["outcome"] = "unchanged";
            json["cleanedURL"] = trimmed;
            break;
        case CleanOutcome::Kind::invalid:
            json["outcome"] = "invalid";
            break;
    }
    return json;
}

}  // namespace scourlet::cli
