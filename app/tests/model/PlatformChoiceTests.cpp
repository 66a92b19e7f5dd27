#include "app/shell/PlatformChoice.h"

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

TEST(PlatformChoiceTest, QtsOptionsComeFirstThenTheEnvironment) {
    const struct {
        const char* name;
        DisplaySettings settings;
        PlatformChoice expected;
    } cases[] = {
        {"nothing named", {}, {"", false, false}},
        {"an X display", {{}, {}, "", ":1", ""}, {"xcb", true, false}},
        {"X and Wayland: X, which sees every clipboard change",
         {{}, {}, "", ":1", "wayland-0"},
         {"xcb", true, false}},
        {"Wayland alone", {{}, {}, "", "", "wayland-0"}, {"wayland", true, true}},
        {"-display without DISPLAY", {{}, ":5", "", "", ""}, {"xcb", true, false}},
        {"-display beside Wayland alone", {{}, ":5", "", "", "wayland-0"}, {"xcb", true, false}},
        {"-platform offscreen without any display", {"offscreen", {}, "", "", ""},
         {"offscreen", false, false}},
        {"-platform minimal over DISPLAY and QT_QPA_PLATFORM",
         {"minimal", {}, "xcb", ":1", ""},
         {"minimal", false, false}},
        {"QT_QPA_PLATFORM kept as the user set it",
         {{}, {}, "wayland;xcb", ":1", "wayland-0"},
         {"wayland;xcb", false, false}},
        {"an empty -platform is no choice", {"", {}, "", ":1", ""}, {"xcb", true, false}},
        {"an empty -display names nothing", {{}, "", "", "", ""}, {"", false, false}},
    };
    for (const auto& c : cases) {
        const PlatformChoice choice = choosePlatform(c.settings);
        EXPECT_EQ(choice.platforms, c.expected.platforms) << c.name;
        EXPECT_EQ(choice.setQtPlatform, c.expected.setQtPlatform) << c.name;
        EXPECT_EQ(choice.waylandOnly, c.expected.waylandOnly) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
