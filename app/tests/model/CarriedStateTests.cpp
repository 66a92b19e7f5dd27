#include "app/process/CarriedState.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "ScourletCore/clipboard/ClipboardMonitor.h"

namespace scourlet::app {
namespace {

TEST(CarriedStateTest, ComesBackAsItWent) {
    const LastCleanRecord clean{"https://a.example/?utm_source=x&id=1", "https://a.example/?id=1",
                                std::chrono::system_clock::time_point{} + std::chrono::hours(500000),
                                "macOSClipboard"};
    const CarriedState cases[] = {
        {},
        {.cleaningOff = true,
         .lastClean = clean,
         .clipboardText = "line one\nline \"two\" caf\xc3\xa9 \xe2\x80\xae",
         .windows = {"report", "settings"}},
        {.cleaningOff = false,
         .lastClean = std::nullopt,
         .clipboardText = std::string(ClipboardMonitor::maximumStringBytes, 'x'),
         .windows = {"welcome"}},
    };
    for (const CarriedState& state : cases) {
        EXPECT_EQ(CarriedState::decode(state.encode()), state) << state.encode().substr(0, 200);
    }
}

TEST(CarriedStateTest, RefusesWhatItNeverWrites) {
    const std::string tooLongText(ClipboardMonitor::maximumStringBytes + 1, 'x');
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
         R"({"cleaningOff":false,"lastClean":null,"windows":[],"clipboard":")" + tooLongText +
             R"("})"},
        {"text longer than any state",
         R"({"cleaningOff":false,"lastClean":null,"clipboard":null,"windows":[],"x":")" +
             std::string(CarriedState::kMostBytes, 'x') + R"("})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CarriedState::decode(c.text), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
