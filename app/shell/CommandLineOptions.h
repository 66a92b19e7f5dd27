// CommandLineOptions: what "scourlet-app" was asked on its command line,
// decided before any display is opened, so that "--help", "--version" and a
// mistyped option are answered on any terminal, with or without a desktop,
// and never start the tray application.
//
//   const CommandLineOptions options = CommandLineOptions::parse(argc, argv);
//   if (const auto status = options.answer(std::cout, std::cerr)) return *status;
//   if (options.action() == CommandLineOptions::Action::checkDisplay) ...
//
// Qt's own options ("-platform offscreen", "-display :1", "-style=Fusion",
// "-session ID" from a session manager, with one or two dashes) are left for
// Qt to read. Anything else is a usage error: an unknown option, a Qt option
// without its value, or an argument that is not an option (the program takes
// none). Options are read in order: the first of "--help", "--version" and a
// usage error decides.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace scourlet::app {

class CommandLineOptions {
public:
    enum class Action {
        run,           // start the tray application
        checkDisplay,  // "--check-display": only check that the display opens
        help,          // "-h", "--help": print the usage, status 0
        version,       // "-V", "--version": print the version, status 0
        usageError,    // print why and a hint, status 2
    };

    static constexpr int kUsageErrorStatus = 2;

    static CommandLineOptions parse(int argc, const char* const* argv);

    Action action() const { return action_; }
    // For a usage error: what was wrong, naming the argument ("unknown option --x").
    const std::string& error() const { return error_; }
    // The values of Qt's "-platform", "-display" and "-platformpluginpath",
    // when given (the last one counts, as for Qt).
    const std::optional<std::string>& platform() const { return platform_; }
    const std::optional<std::string>& display() const { return display_; }
    const std::optional<std::string>& platformPluginPath() const { return platformPluginPath_; }

    // Answers help, version and usage errors on `out` and `err`, and returns
    // the exit status; nothing when the program goes on (run, checkDisplay).
    std::optional<int> answer(std::ostream& out, std::ostream& err) const;

    static std::string usage();
    static std::string versionLine();

private:
    Action action_ = Action::run;
    std::string error_;
    std::optional<std::string> platform_;
    std::optional<std::string> display_;
    std::optional<std::string> platformPluginPath_;
};

}  // namespace scourlet::app
