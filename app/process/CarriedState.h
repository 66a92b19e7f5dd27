// CarriedState: what the tray application carries over when it starts itself
// again in place (InPlaceRestart.h), besides its single-instance lock: what a
// quit would lose and the user would miss. It travels as JSON text, read back
// with limits, as any outside data is.
//
// Each part has a limit of its own, and the limit of the whole text,
// kMostBytes, follows from them: every text escaped at worst (six bytes for
// each of its bytes), with the keys and brackets around it. A part over its
// limit is left out before the state is written (leaveOutOverLimits(), which
// names it, for the line that says so), and refused when read.
//
//   CarriedState state{.cleaningOff = true, .windows = {"settings"}};
//   for (std::string_view part : state.leaveOutOverLimits()) say(part);
//   std::optional<CarriedState> back = CarriedState::decode(state.encode());
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ScourletCore/clipboard/ClipboardMonitor.h"
#include "ScourletCore/rules/CleanResult.h"
#include "ScourletCore/rules/LastCleanRecord.h"
#include "app/settings/AddRuleForm.h"
#include "app/shell/WindowIds.h"

namespace scourlet::app {

namespace carriedjson {

// The most a JSON string of `bytes` bytes takes: each byte escaped as
// "\u00XX", between quotes.
constexpr std::size_t escaped(std::size_t bytes) {
    return 6 * bytes + 2;
}
// The most a member takes: "key":value and a comma (the keys are plain text
// of the program's own).
constexpr std::size_t member(std::string_view key, std::size_t value) {
    return key.size() + 2 + 1 + value + 1;
}
constexpr std::size_t object(std::initializer_list<std::size_t> members) {
    std::size_t bytes = 2;
    for (const std::size_t one : members) {
        bytes += one;
    }
    return bytes;
}
// The most an array of all of `texts` takes.
template <std::size_t N>
constexpr std::size_t array(const std::string_view (&texts)[N]) {
    std::size_t bytes = 2;
    for (const std::string_view text : texts) {
        bytes += escaped(text.size()) + 1;
    }
    return bytes;
}
template <class E>
constexpr std::size_t mostRawValueBytes() {
    std::size_t most = 0;
    for (const auto& one : RawValueTable<E>::cases) {
        most = std::max(most, one.rawValue.size());
    }
    return most;
}

}  // namespace carriedjson

struct CarriedState {
    // The missed-tracker report being written: the clean it is pinned to and
    // the note typed so far.
    struct Report {
        CleanResult result;
        std::string note;
        bool operator==(const Report&) const = default;
    };

    // The windows that are shown again when they were open.
    static constexpr std::string_view kWindows[] = {kSettingsWindowId, kWelcomeWindowId,
                                                    kReportWindowId};

    // The limits of the parts, in bytes. The last clean's links and the
    // clipboard text are at most as long as the clipboard monitor reads; a
    // report's note is at most 500 characters, which takes far less than its
    // limit unless a character is built of hundreds of marks; a report's clean
    // is limited as its JSON text, which for a link as long as the clipboard
    // is read, cleaned in up to two steps, stays within eight such links.
    static constexpr std::size_t kMostTextBytes = ClipboardMonitor::maximumStringBytes;
    static constexpr std::size_t kMostSurfaceBytes = 64;
    static constexpr std::size_t kDigestBytes = 64;
    static constexpr std::size_t kMostNoteBytes = 65536;
    static constexpr std::size_t kMostReportResultBytes = 8 * ClipboardMonitor::maximumStringBytes;

private:
    // A double as JSON text: sign, 17 digits, point and exponent.
    static constexpr std::size_t kMostNumberBytes = 32;
    static constexpr std::size_t kMostFalseBytes = 5;
    static constexpr std::size_t kMostWindowsBytes = carriedjson::array(kWindows);
    static constexpr std::size_t kMostCategoryBytes =
        carriedjson::mostRawValueBytes<RuleCategoryType>();

    static constexpr std::size_t kMostLastCleanBytes = carriedjson::object({
        carriedjson::member("originalURL", carriedjson::escaped(kMostTextBytes)),
        carriedjson::member("cleanedURL", carriedjson::escaped(kMostTextBytes)),
        carriedjson::member("cleanedAt", kMostNumberBytes),
        carriedjson::member("surface", carriedjson::escaped(kMostSurfaceBytes)),
    });
    static constexpr std::size_t kMostReportBytes = carriedjson::object({
        carriedjson::member("result", kMostReportResultBytes),
        carriedjson::member("note", carriedjson::escaped(kMostNoteBytes)),
    });
    static constexpr std::size_t kMostAddRuleBytes = carriedjson::object({
        carriedjson::member("pattern", carriedjson::escaped(AddRuleForm::kMostFieldBytes)),
        carriedjson::member("displayName", carriedjson::escaped(AddRuleForm::kMostFieldBytes)),
        carriedjson::member("category", carriedjson::escaped(kMostCategoryBytes)),
    });

public:
    // The most the text may take; longer text is not read.
    static constexpr std::size_t kMostBytes = carriedjson::object({
        carriedjson::member("cleaningOff", kMostFalseBytes),
        carriedjson::member("lastClean", kMostLastCleanBytes),
        carriedjson::member("clipboard", carriedjson::escaped(kMostTextBytes)),
        carriedjson::member("clipboardSeen", carriedjson::escaped(kDigestBytes)),
        carriedjson::member("windows", kMostWindowsBytes),
        carriedjson::member("report", kMostReportBytes),
        carriedjson::member("addRule", kMostAddRuleBytes),
    });

    // Automatic cleaning was switched off (it is on at each start otherwise).
    bool cleaningOff = false;
    // The last clean, which "Copy Original URL" undoes.
    std::optional<LastCleanRecord> lastClean;
    // What the application had put on the clipboard, while it still owned it.
    std::optional<std::string> clipboardText;
    // What identifies the clipboard's contents as the clipboard monitor saw
    // them last (ClipboardMonitor::lastSeenDigest()).
    std::optional<std::string> clipboardSeen;
    // The ids of the windows that were open, each once, among kWindows.
    std::vector<std::string> windows;
    // The report being written in the report window.
    std::optional<Report> report;
    // What the open Add Custom Rule dialog held.
    std::optional<AddRuleForm> addRule;

    bool operator==(const CarriedState&) const = default;

    // Leaves out each part over its limit (decode() would refuse the whole);
    // returns what was left out, in words, in the order of the parts.
    std::vector<std::string_view> leaveOutOverLimits();

    std::string encode() const;
    // Nothing for text that is not such a state or breaks its limits.
    static std::optional<CarriedState> decode(std::string_view text);
};

}  // namespace scourlet::app
