/*
 * Reads the command line into one Action and the values of three Qt options, before any display is
 * opened; answer() then prints help, the version or the usage error and gives the exit status, or
 * nothing so the program goes on. parse() walks the arguments left to right and returns at the
 * first help, version or error, so an earlier one wins over anything after it. Qt's options are
 * known from three tables (options followed by a value, flags, and options with the value joined
 * by "="), in one- or two-dash spelling, and apart from the three stored values they are only
 * checked and skipped.
 */
#include "app/shell/CommandLineOptions.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ScourletCore/platform/PrintableText.h"

namespace scourlet::app {

namespace {

// The name used in error lines and the version line; usage() spells it out in its own text.
constexpr std::string_view kProgram = "scourlet-app";

// Qt's options, as QGuiApplication, QApplication and the X11 platform read
// them (written with one dash here; Qt takes two as well).
constexpr std::array<std::string_view, 15> kQtOptionsWithValue = {"-platform",
                                                                  "-platformpluginpath",
                                                                  "-platformtheme",
                                                                  "-plugin",
                                                                  "-qwindowgeometry",
                                                                  "-qwindowicon",
                                                                  "-qwindowtitle",
                                                                  "-session",
                                                                  "-display",
                                                                  "-geometry",
                                                                  "-title",
                                                                  "-icon",
                                                                  "-name",
                                                                  "-style",
                                                                  "-stylesheet"};
constexpr std::array<std::string_view, 5> kQtFlags = {"-reverse", "-widgetcount", "-nograb",
                                                      "-dograb", "-sync"};
// Written "-style=Fusion": the value after "=".
constexpr std::array<std::string_view, 3> kQtOptionsWithJoinedValue = {
    "-style=", "-stylesheet=", "-qmljsdebugger="};

// An exact match against each entry in turn, so "-style=Fusion" is not found among the options
// that take a value.
bool isOneOf(std::string_view option, const auto& options) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

}  // namespace

CommandLineOptions CommandLineOptions::parse(int argc, const char* const* argv) {
    CommandLineOptions options;
    // Returns a copy of `options` with the action and error set, so each failing branch can simply
    // return what fail() gives.
    const auto fail = [&options](std::string error) {
        options.action_ = Action::usageError;
        options.error_ = std::move(error);
        return options;
    };
    // Set by "--": since the program takes no arguments, anything after it is an error, e.g. "--
    // x" fails with "unexpected argument x".
    bool onlyArguments = false;
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as empty, and an empty argument is rejected on the next line.
        const std::string_view argument = argv[i] == nullptr ? std::string_view() : argv[i];
        // A lone "-" is not taken as an option.
        if (onlyArguments || argument.empty() || argument[0] != '-' || argument == "-") {
            return fail("unexpected argument " + printable(argument) + " (it takes options only)");
        }
        if (argument == "--") {
            onlyArguments = true;
        } else if (argument == "-h" || argument == "--help") {
            options.action_ = Action::help;
            return options;
        } else if (argument == "-V" || argument == "--version") {
            options.action_ = Action::version;
            return options;
        } else if (argument == "--check-display") {
            // Does not return, so later arguments are still checked: "--check-display --help"
            // prints the help, and a later bad option is still a usage error.
            options.action_ = Action::checkDisplay;
        } else {
            // Qt reads "--platform" as "-platform".
            std::string_view qtOption = argument;
            // Only one dash is removed: "--display" becomes "-display", while "---display" becomes
            // "--display" and is unknown.
            if (qtOption.starts_with("--")) {
                qtOption.remove_prefix(1);
            }
            if (isOneOf(qtOption, kQtOptionsWithValue)) {
                // The value is the next argument; "-display" given last fails with "-display needs
                // a value".
                if (i + 1 >= argc) {
                    return fail(printable(argument) + " needs a value");
                }
                // Skips the value so it is not read as an option itself, even when it starts with
                // a dash; a null value becomes empty.
                const char* value = argv[++i] == nullptr ? "" : argv[i];
                // Each repeat overwrites, so the last value given counts; the other options that
                // take a value are consumed and dropped.
                if (qtOption == "-platform") {
                    options.platform_ = value;
                } else if (qtOption == "-display") {
                    options.display_ = value;
                } else if (qtOption == "-platformpluginpath") {
                    options.platformPluginPath_ = value;
                }
            } else if (!isOneOf(qtOption, kQtFlags) &&
                       std::none_of(kQtOptionsWithJoinedValue.begin(),
                                    kQtOptionsWithJoinedValue.end(),
                                    [qtOption](std::string_view prefix) {
                                        return qtOption.starts_with(prefix);
                                    })) {
                return fail("unknown option " + printable(argument));
            }
        }
    }
    return options;
}

std::optional<int> CommandLineOptions::answer(std::ostream& out, std::ostream& err) const {
    switch (action_) {
        case Action::help:
            out << usage() << std::flush;
            // Status 1 when the stream failed during the write or flush, so a closed output is not
            // reported as success.
            return out ? 0 : 1;
        case Action::version:
            out << versionLine() << std::flush;
            return out ? 0 : 1;
        case Action::usageError:
            // For example "scourlet-app: unknown option --x" followed by the hint line, then
            // status 2.
            err << kProgram << ": " << error_ << "\nTry '" << kProgram << " --help'.\n"
                << std::flush;
            return kUsageErrorStatus;
        // These are acted on by the caller, so no status is given and the program goes on.
        case Action::run:
        case Action::checkDisplay:
            break;
    }
    return std::nullopt;
}

std::string CommandLineOptions::usage() {
    return R"(Usage: scourlet-app [options]

The Scourlet tray application: removes tracking parameters from links copied
to the clipboard, with its menu in the system tray. One copy runs per display
(desktop session); starting another one on it hands over to it.

Options:
      --check-display  only check that the graphical display opens: exit
                       status 0 when it does, 1 with the reason when not
  -h, --help           show this help
  -V, --version        show the version

Qt's own options (-platform NAME, -display NAME, -style NAME and the others
Qt documents) are passed on to Qt.

Without a display it can open, the application says why and exits with
status 1; the command-line tool scourlet cleans links without one. A usage
error exits with status 2.
)";
}

// Ends in a newline, as the usage text does, so answer() prints both in the same way.
std::string CommandLineOptions::versionLine() {
    return std::string(kProgram) + " " + SCOURLET_APP_VERSION + "\n";
}

}  // namespace scourlet::app
