// Opens an address of the update section (the release notes, the download
// page) in the user's browser, through the application's link opener
// (openLink): the address goes to the desktop as one argument, never through a
// shell command line.
//
// Only an https address on the maker's host is opened, with no user, password
// or port (the same test the release file's addresses passed); anything else
// is refused and nothing is started.
//
//   openUpdateLink(link.url, [](bool opened) { /* false: untrusted, or no browser */ });
//
// Main thread only.
#pragma once

#include <string_view>

#include "ScourletCore/config/BuildSettings.h"
#include "app/platform/LinkOpener.h"

namespace scourlet::app {

// Hands a trusted address to `open`, which tells `done` whether it opened it;
// an address that is not trusted goes nowhere and `done(false)` at once.
void openUpdateLink(std::string_view url, LinkOpened done,
                    std::string_view makerHost = config::kMakerHost,
                    const LinkOpener& open = openLink);

// Whether openUpdateLink() would hand `url` to the desktop.
bool isOpenableUpdateLink(std::string_view url, std::string_view makerHost = config::kMakerHost);

}  // namespace scourlet::app
