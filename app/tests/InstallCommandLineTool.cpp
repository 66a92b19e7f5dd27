// Presses the Advanced pane's Install Command Line Tool once, as the program
// in this folder would: the scourlet tool and rule bundle beside it are copied
// into $XDG_DATA_HOME and linked from $HOME/.local/bin. Prints the status line
// the pane shows; status 0 when the tool is installed. For the install tests,
// which meet the pane's tool with `cmake --install` and the uninstall.
//   app_install_command_line_tool
#include <iostream>
#include <memory>

#include "ScourletCore/platform/Clock.h"
#include "app/cli-installer/CommandLineToolInstaller.h"

int main() {
    using scourlet::app::CommandLineToolInstaller;
    CommandLineToolInstaller installer(CommandLineToolInstaller::defaultPaths(),
                                       std::make_shared<scourlet::SystemClock>());
    installer.install();
    std::cout << installer.statusMessage().value_or("") << "\n";
    return installer.isInstalled() ? 0 : 1;
}
