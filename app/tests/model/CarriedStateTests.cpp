/*
 * Checks that a CarriedState survives encode and decode unchanged, that a state with every part at
 * its limit still fits under kMostBytes, and what happens to a part that goes over. An over-limit
 * state encodes to text that decode refuses; leaveOutOverLimits then drops just the offending
 * parts, names each one, and leaves a state that round-trips again. The last test feeds decode
 * hand-written text that encode never produces, and expects each to be refused. worstCase is the
 * shared starting point: the largest state, built from bytes that JSON escapes at the highest
 * cost.
 */
#include "app/process/CarriedState.h"

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ScourletCore/clipboard/ClipboardMonitor.h"
#include "ScourletCore/platform/Crypto.h"
#include "ScourletCore/platform/Json.h"

namespace scourlet::app {
namespace {

// A complete last-clean record used as ordinary data in the round-trip cases; its time lies 500000
// hours after the clock's epoch.
const LastCleanRecord kClean{"https://a.example/?utm_source=x&id=1", "https://a.example/?id=1",
                             std::chrono::system_clock::time_point{} + std::chrono::hours(500000),
                             "macOSClipboard"};

// A one-parameter clean. It fills out each report, and its encoded form is placed directly into
// the hand-written texts below.
CleanResult reportedClean() {
    return CleanResult{.originalURL = "https://a.example/?utm_source=x&id=1",
                       .cleanedURL = "https://a.example/?id=1",
                       .paramsRemoved = 1,
                       .removedQueryParameters = {"utm_source"}};
}

// Text of `bytes` bytes that JSON escapes at worst: each byte as "\u00XX".
std::string escapedAtWorst(std::size_t bytes) {
    // Byte 0x01 is a control character, so the JSON text grows six times over: eight bytes become
    // 48.
    return std::string(bytes, '\x01');
}

// A clean whose JSON text is as long as a report's may be, give or take the
// six bytes of one escaped character.
CleanResult longestReportedClean() {
    CleanResult result = reportedClean();
    result.originalURL.clear();
    const std::size_t rest = dumpJson(result.toJson()).size();
    // Fills originalURL with as many six-byte escapes as fit in the space left over. Say the limit
    // were 4096 and the rest 200: 3896 / 6 = 649 bytes, which add 3894, for 4094 in all. That
    // lands within six bytes of the limit but never over it.
    result.originalURL = escapedAtWorst((CarriedState::kMostReportResultBytes - rest) / 6);
    return result;
}

// Every part there, each at its limit, of the bytes JSON escapes at worst.
CarriedState worstCase() {
    // Every text field sits at exactly its limit, and the time is before the epoch, so a negative
    // count of seconds must round-trip too.
    const std::size_t text = CarriedState::kMostTextBytes;
    return {.cleaningOff = false,
            .lastClean = LastCleanRecord{escapedAtWorst(text), escapedAtWorst(text),
                                         std::chrono::system_clock::time_point{} +
                                             std::chrono::seconds(-1234567890),
                                         escapedAtWorst(CarriedState::kMostSurfaceBytes)},
            .clipboardText = escapedAtWorst(text),
            .clipboardSeen = sha256Hex("a copy"),
            .windows = {"settings", "welcome", "report"},
            .report = CarriedState::Report{longestReportedClean(),
                                           escapedAtWorst(CarriedState::kMostNoteBytes)},
            .addRule = AddRuleForm{escapedAtWorst(AddRuleForm::kMostFieldBytes),
                                   escapedAtWorst(AddRuleForm::kMostFieldBytes),
                                   RuleCategoryType::redirectUnwrapping}};
}

// Three states: the default empty one; one holding quotes, a newline and multi-byte UTF-8 in its
// texts; and one whose clipboard text is as long as the clipboard is ever read.
TEST(CarriedStateTest, ComesBackAsItWent) {
    const CarriedState cases[] = {
        {},
        {.cleaningOff = true,
         .lastClean = kClean,
         .clipboardText = "line one\nline \"two\" caf\xc3\xa9 \xe2\x80\xae",
         .clipboardSeen = sha256Hex("line one"),
         .windows = {"report", "settings"},
         .report = CarriedState::Report{reportedClean(), "fbclid stays \xf0\x9f\x91\x8d"},
         .addRule = AddRuleForm{" utm_x", "", RuleCategoryType::custom}},
        {.cleaningOff = false,
         .lastClean = std::nullopt,
         .clipboardText = std::string(ClipboardMonitor::maximumStringBytes, 'x'),
         .clipboardSeen = std::nullopt,
         .windows = {"welcome"},
         .report = CarriedState::Report{reportedClean(), ""},
         .addRule = std::nullopt},
    };
    for (const CarriedState& state : cases) {
        // The first 200 bytes of the encoding go into the failure message, so a mismatch shows
        // what was written.
        EXPECT_EQ(CarriedState::decode(state.encode()), state) << state.encode().substr(0, 200);
    }
}

TEST(CarriedStateTest, TheWorstCaseFitsItsBoundAndComesBack) {
    CarriedState state = worstCase();
    const std::size_t resultBytes = dumpJson(state.report->result.toJson()).size();
    // These two assertions together pin the report's clean to the six-byte band just under its
    // limit that longestReportedClean aims for.
    ASSERT_LE(resultBytes, CarriedState::kMostReportResultBytes);
    ASSERT_GT(resultBytes + 6, CarriedState::kMostReportResultBytes);

    // Nothing is over a limit here, so nothing is named and the state is left just as worstCase
    // built it.
    EXPECT_TRUE(state.leaveOutOverLimits().empty());
    EXPECT_EQ(state, worstCase());
    const std::string text = state.encode();
    EXPECT_LE(text.size(), CarriedState::kMostBytes);
    // The bound is the worst case's, not one far beyond it.
    EXPECT_GT(text.size(), CarriedState::kMostBytes - CarriedState::kMostBytes / 100);
    EXPECT_EQ(CarriedState::decode(text), state);
}

// Each case pushes one part just past its limit and says which leftOut check should then hold and
// what name should be reported.
TEST(CarriedStateTest, APartOverItsLimitIsLeftOutAndNamed) {
    const struct {
        const char* name;
        std::function<void(CarriedState&)> overLimit;
        std::function<bool(const CarriedState&)> leftOut;
        std::string_view said;
    } cases[] = {
        {"a last clean's link", [](CarriedState& s) { s.lastClean->cleanedURL += 'x'; },
         [](const CarriedState& s) { return !s.lastClean; }, "the last clean (Copy Original URL)"},
        {"a last clean's surface", [](CarriedState& s) { s.lastClean->surface += 'x'; },
         [](const CarriedState& s) { return !s.lastClean; }, "the last clean (Copy Original URL)"},
        {"the clipboard text", [](CarriedState& s) { *s.clipboardText += 'x'; },
         [](const CarriedState& s) { return !s.clipboardText; },
         "the text it had put on the clipboard"},
        {"the report's note", [](CarriedState& s) { s.report->note += 'x'; },
         [](const CarriedState& s) { return !s.report; }, "the report being written and its note"},
        {"the report's clean",
         [](CarriedState& s) { s.report->result.cleanedURL = std::string(8, '\x01'); },
         [](const CarriedState& s) { return !s.report; }, "the report being written and its note"},
        {"the rule's display name", [](CarriedState& s) { s.addRule->displayName += 'x'; },
         [](const CarriedState& s) { return !s.addRule; }, "what the Add Custom Rule dialog held"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CarriedState state = worstCase();
        c.overLimit(state);
        // Before anything is left out, the over-limit text is refused as a whole.
        EXPECT_EQ(CarriedState::decode(state.encode()), std::nullopt);
        // Exactly one name is reported, the one for the part that was made too long.
        EXPECT_EQ(state.leaveOutOverLimits(), std::vector<std::string_view>{c.said});
        EXPECT_TRUE(c.leftOut(state));
        // The rest stays, and now comes back.
        EXPECT_EQ(state.windows, worstCase().windows);
        EXPECT_EQ(state.clipboardSeen, worstCase().clipboardSeen);
        EXPECT_EQ(CarriedState::decode(state.encode()), state);
    }
}

// Each text breaks one rule: wrong JSON shape, a missing key, an unknown or repeated window, a
// field of the wrong type, text too long, a malformed clipboard digest, or a report or rule
// missing part of itself.
TEST(CarriedStateTest, RefusesWhatItNeverWrites) {
    // One byte more than ClipboardMonitor ever reads, so no carried state could hold it.
    const std::string tooLongText(ClipboardMonitor::maximumStringBytes + 1, 'x');
    // The required keys with harmless values, so that each case below differs only in the part it
    // gets wrong.
    const std::string rest = R"("cleaningOff":false,"lastClean":null,"windows":[])";
    const std::string result = reportedClean().encoded();
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "cleaningOff"},
        {"not an object", "[]"},
        {"no switch", R"({"lastClean":null,"clipboard":null,"windows":[]})"},
        {"no windows", R"({"cleaningOff":false,"lastClean":null,"clipboard":null})"},
        {"a window the application does not have",
         R"({"cleaningOff":false,"lastClean":null,"clipboard":null,"windows":["terminal"]})"},
        {"a window named twice",
         R"({"cleaningOff":false,"lastClean":null,"clipboard":null,"windows":["settings","settings"]})"},
        {"a mistyped last clean",
         R"({"cleaningOff":false,"lastClean":{"originalURL":1},"clipboard":null,"windows":[]})"},
        {"clipboard text longer than the clipboard is read",
         "{" + rest + R"(,"clipboard":")" + tooLongText + R"("})"},
        {"a last look that is no digest", "{" + rest + R"(,"clipboardSeen":"abc"})"},
        {"a last look in capitals",
         "{" + rest + R"(,"clipboardSeen":")" + std::string(64, 'A') + R"("})"},
        {"a report without its clean", "{" + rest + R"(,"report":{"note":""}})"},
        {"a report without its note", "{" + rest + R"(,"report":{"result":)" + result + "}}"},
        {"a report with a mistyped clean", "{" + rest + R"(,"report":{"result":1,"note":""}})"},
        {"a rule of no category",
         "{" + rest + R"(,"addRule":{"pattern":"x","displayName":"","category":"Spam"}})"},
        {"a rule without its pattern",
         "{" + rest + R"(,"addRule":{"displayName":"","category":"Custom"}})"},
        {"text longer than any state",
         "{" + rest + R"(,"x":")" + std::string(CarriedState::kMostBytes, 'x') + R"("})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CarriedState::decode(c.text), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
