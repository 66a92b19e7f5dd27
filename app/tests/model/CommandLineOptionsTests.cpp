/*
 * Tests how CommandLineOptions reads an argument list into one action with an optional error, and
 * which values of Qt's own options it keeps. parse stands in for main by putting the program name
 * in front of the arguments. answer then writes help, version or a usage error to the given
 * streams and returns an exit status. When the program should go on running, it returns no status
 * and writes nothing.
 */
#include "app/shell/CommandLineOptions.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

using Action = CommandLineOptions::Action;

// Puts a program name in front, as argv[0] would be, so each case lists only the arguments after
// it.
CommandLineOptions parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "scourlet-app");
    return CommandLineOptions::parse(static_cast<int>(arguments.size()), arguments.data());
}

// What each command line asks, read in order: the first of help, version and
// a usage error decides, and Qt's own options are left to Qt.
TEST(CommandLineOptionsTest, EachCommandLineAsksOneThing) {
    // Order matters. The first of help, version or a bad argument decides, so "--help --bogus"
    // asks for help while "--bogus --help" is a usage error. After "--", every word is taken as a
    // positional argument, which this program rejects.
    const struct {
        std::vector<const char*> arguments;
        Action action;
        std::string error;
    } cases[] = {
        {{}, Action::run, ""},
        {{"--check-display"}, Action::checkDisplay, ""},
        {{"--help"}, Action::help, ""},
        {{"-h"}, Action::help, ""},
        {{"--version"}, Action::version, ""},
        {{"-V"}, Action::version, ""},
        {{"--check-display", "--help"}, Action::help, ""},
        {{"--help", "--bogus"}, Action::help, ""},
        {{"--bogus", "--help"}, Action::usageError, "unknown option --bogus"},
        {{"-x"}, Action::usageError, "unknown option -x"},
        {{"--check-display=yes"}, Action::usageError, "unknown option --check-display=yes"},
        {{"--helpme"}, Action::usageError, "unknown option --helpme"},
        // A terminal's control sequences are not echoed back to it.
        {{"--\x1b[2J"}, Action::usageError, "unknown option --\\e[2J"},
        {{"https://example.com/"},
         Action::usageError,
         "unexpected argument https://example.com/ (it takes options only)"},
        {{"--", "--help"},
         Action::usageError,
         "unexpected argument --help (it takes options only)"},
        // Qt's options, with one or two dashes, joined or with their value after.
        {{"--check-display", "-platform", "offscreen"}, Action::checkDisplay, ""},
        {{"--platform", "offscreen", "--check-display"}, Action::checkDisplay, ""},
        {{"-display", ":1", "-style=Fusion", "-reverse", "-session", "1a2b"}, Action::run, ""},
        {{"-stylesheet", "help.qss", "--qwindowtitle", "--help"}, Action::run, ""},
        {{"-platform"}, Action::usageError, "-platform needs a value"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const char* argument : c.arguments) {
            line += std::string(" ") + argument;
        }
        // Puts the whole command line into any failure, so a case can be found without counting
        // through the table.
        SCOPED_TRACE("scourlet-app" + line);
        const CommandLineOptions options = parse(c.arguments);
        EXPECT_EQ(options.action(), c.action);
        EXPECT_EQ(options.error(), c.error);
    }
}

// The platform, display and plugin folder given to Qt, which the display
// check judges.
TEST(CommandLineOptionsTest, QtsPlatformAndDisplayAreKept) {
    // Only the values given to Qt are kept: the platform, the display and the plugin folder. An
    // option may use one dash or two, and when one is repeated the later value replaces the
    // earlier one.
    const struct {
        const char* name;
        std::vector<const char*> arguments;
        std::optional<std::string> platform;
        std::optional<std::string> display;
        std::optional<std::string> pluginPath;
    } cases[] = {
        {"none", {}, std::nullopt, std::nullopt, std::nullopt},
        {"a platform",
         {"-platform", "offscreen", "--check-display"},
         "offscreen",
         std::nullopt,
         std::nullopt},
        {"an empty platform, which Qt reads as one",
         {"-platform", ""},
         "",
         std::nullopt,
         std::nullopt},
        {"a display, two dashes", {"--display", ":3"}, std::nullopt, ":3", std::nullopt},
        {"the last one counts",
         {"-display", ":1", "-platform", "xcb", "--display", ":2"},
         "xcb",
         ":2",
         std::nullopt},
        {"a folder of platform plugins",
         {"-platformpluginpath", "/opt/qt/platforms"},
         std::nullopt,
         std::nullopt,
         "/opt/qt/platforms"},
        {"other options with values",
         {"-platformtheme", "gtk3", "-session", "-display"},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const CommandLineOptions options = parse(c.arguments);
        EXPECT_EQ(options.platform(), c.platform) << c.name;
        EXPECT_EQ(options.display(), c.display) << c.name;
        EXPECT_EQ(options.platformPluginPath(), c.pluginPath) << c.name;
    }
}

// Help and version go to standard output with status 0; a usage error goes
// to standard error with status 2 and a hint; the rest say nothing here.
TEST(CommandLineOptionsTest, AnswersAreWrittenWhereACommandWritesThem) {
    // No status means nothing was answered and the caller goes on to run the application, or to
    // check the display.
    const struct {
        std::vector<const char*> arguments;
        std::optional<int> status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, CommandLineOptions::usage(), ""},
        {{"--version"}, 0, std::string("scourlet-app ") + SCOURLET_APP_VERSION + "\n", ""},
        {{"--frobnicate"},
         2,
         "",
         "scourlet-app: unknown option --frobnicate\nTry 'scourlet-app --help'.\n"},
        {{}, std::nullopt, "", ""},
        {{"--check-display"}, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // answer writes to the streams it is given, so the test can capture both outputs instead
        // of the process's own.
        EXPECT_EQ(parse(c.arguments).answer(out, err), c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
    const std::string usage = CommandLineOptions::usage();
    // rfind starting at position 0 checks that usage begins with this line.
    EXPECT_EQ(usage.rfind("Usage: scourlet-app [options]\n", 0), 0u);
    for (const char* named : {"--check-display", "--help", "--version"}) {
        EXPECT_NE(usage.find(named), std::string::npos) << named;
    }
}

}  // namespace
}  // namespace scourlet::app
