/*
 * Runs choosePlatform over a table of display settings and checks the platform list it returns,
 * the source of that choice and the Wayland-only flag. The table sets the order of choice. A
 * -platform option wins, then QT_QPA_PLATFORM as the user set it. Otherwise the program picks xcb
 * whenever any X display is named, and wayland, marked Wayland-only, only when Wayland is all
 * there is.
 */
#include "app/shell/PlatformChoice.h"

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

TEST(PlatformChoiceTest, QtsOptionsComeFirstThenTheEnvironment) {
    using Source = PlatformChoice::Source;
    const struct {
        const char* name;
        // The settings are, in order: the -platform and -display options, where {} means not given
        // and "" means given empty, then the QT_QPA_PLATFORM, DISPLAY and Wayland display values.
        DisplaySettings settings;
        PlatformChoice expected;
    } cases[] = {
        {"nothing named", {}, {"", Source::none, false}},
        {"an X display", {{}, {}, "", ":1", ""}, {"xcb", Source::program, false}},
        {"X and Wayland: X, which sees every clipboard change",
         {{}, {}, "", ":1", "wayland-0"},
         {"xcb", Source::program, false}},
        {"Wayland alone", {{}, {}, "", "", "wayland-0"}, {"wayland", Source::program, true}},
        {"-display without DISPLAY", {{}, ":5", "", "", ""}, {"xcb", Source::program, false}},
        {"-display beside Wayland alone",
         {{}, ":5", "", "", "wayland-0"},
         {"xcb", Source::program, false}},
        {"-platform offscreen without any display",
         {"offscreen", {}, "", "", ""},
         {"offscreen", Source::option, false}},
        {"-platform minimal over DISPLAY and QT_QPA_PLATFORM",
         {"minimal", {}, "xcb", ":1", ""},
         {"minimal", Source::option, false}},
        {"QT_QPA_PLATFORM kept as the user set it",
         {{}, {}, "wayland;xcb", ":1", "wayland-0"},
         {"wayland;xcb", Source::environment, false}},
        // Qt takes it as the name of no platform, and finds none.
        {"an empty -platform names none", {"", {}, "", ":1", ""}, {"", Source::option, false}},
        {"an empty -display names nothing", {{}, "", "", "", ""}, {"", Source::none, false}},
    };
    for (const auto& c : cases) {
        const PlatformChoice choice = choosePlatform(c.settings);
        // Each field is checked on its own and tagged with the case name, so a failure shows both
        // the case and the part that differs.
        EXPECT_EQ(choice.platforms, c.expected.platforms) << c.name;
        EXPECT_EQ(choice.source, c.expected.source) << c.name;
        EXPECT_EQ(choice.waylandOnly, c.expected.waylandOnly) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
