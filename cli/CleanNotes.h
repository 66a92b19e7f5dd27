// What the scourlet tool says about each clean: a line for people reading the
// terminal, or a JSON object for programs.
//
//   err << "scourlet: " << summary(url, outcome) << "\n";   // "removed utm_source, fbclid"
//   out << dumpJson(outcomeJson(url, outcome)) << "\n";
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ScourletCore/platform/Json.h"
#include "ScourletCore/rules/CleanOutcome.h"

namespace scourlet::cli {

// True when `input`, less the white space around it, still holds white space
// or a line break: several words or lines, never one link.
bool holdsWhitespace(std::string_view input);

// Why the cleaner refused `input`: "not UTF-8 text", "not one link" or "not
// an http or https link". (A link it cannot read is named by unreadableReason.)
std::string_view invalidReason(std::string_view input);

// Why `link`, which begins with "http://" or "https://", cannot be read as
// a link, as the link finder reads one: "not a readable link (a raw
// non-ASCII character)", "not a readable link (no host)" or "not a readable
// link"; nothing when it can be read or is no web link at all.
std::optional<std::string_view> unreadableReason(std::string_view link);

// What the notes say of `count` links left as written because they could
// not be read: "1 link could not be read and was left as it is".
std::string unreadableNote(std::size_t count);

// What the notes say, in one line, of lines holding a link that were left
// whole: `invisible` of them for a zero-width character or bidirectional
// control in them ("1 line with a link holds a zero-width or bidirectional
// control character and was left as it is"), `control` for another control
// character ("1 line with a link holds a control character and was left as
// it is"), or both kinds ("3 lines with links hold zero-width, bidirectional
// or other control characters and were left as they are"). Nothing when both
// are 0.
std::optional<std::string> linesLeftWholeNote(std::size_t invisible, std::size_t control);

// `input` on one line: line feeds and carriage returns written as \n and \r.
// The output's line for an argument that is refused; the rest stays as given.
std::string oneLine(std::string_view input);

// One line, without a line break, saying what the clean of `input` did; the
// names and hosts in it from the link are printable().
std::string summary(std::string_view input, const CleanOutcome& outcome);

// The clean of `link`, found in `input` (the link itself, or the argument as
// given that holds it), as one JSON object: "input", "outcome" (cleaned,
// unchanged, skippedDisabled or invalid), "cleanedURL" (the link cleaned)
// unless invalid, and the full "result" of a clean that changed the link.
Json outcomeJson(std::string_view input, std::string_view link, const CleanOutcome& outcome);

}  // namespace scourlet::cli
