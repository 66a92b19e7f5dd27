// InstancePlace: where the tray application's instance keeps its lock and
// socket, and what it is called there.
//
// One Scourlet runs per display, as the clipboard and the tray belong to a
// display: each session of a user (a remote desktop beside a local one) gets
// its own, though systemd gives every session of a user one runtime folder.
// So the lock and the socket are named by the display Qt opens, one name
// whatever names it: the X display's host and number ("x11-:0.lock",
// "x11-remote.example:10.socket"; the screen, the protocol, "unix" for the
// local host and leading zeros of the number do not count), the Wayland
// socket ("wayland-wayland-0.lock", also when WAYLAND_DISPLAY is its path in
// the runtime folder), or another platform's name ("offscreen.lock").
//
// They are kept in the first folder of folders() that can be used:
// "$XDG_RUNTIME_DIR/scourlet", then "<temporary folder>/scourlet-<uid>". A
// runtime folder that is set but cannot be used (not a path, another user's,
// missing and not to be made, read-only) is passed over, and notice() says
// so; where none can be used, it says that a second start cannot be detected.
//
//   const auto folders = InstancePlace::folders(getenv("XDG_RUNTIME_DIR"), "/tmp", getuid());
//   const std::string name = InstancePlace::name("xcb", ":00.1", "");   // "x11-:0"
//
// Plain values, no I/O.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scourlet::app {

struct InstancePlace {
    struct Folder {
        std::filesystem::path path;
        // How the messages name where it comes from ("XDG_RUNTIME_DIR"); empty
        // for the private folder under the temporary folder.
        std::string source;
        // The folder it is made in must be this user's own (a runtime folder).
        bool parentMustBeOwn = false;
        // Why it cannot be used, known without looking; empty when it may be.
        std::string unusable;
    };

    // A folder that could not be used, and why.
    struct PassedOver {
        Folder folder;
        std::string why;
    };

    // The folders to try, in order. `runtime`: XDG_RUNTIME_DIR (empty: unset).
    static std::vector<Folder> folders(std::string_view runtime,
                                       const std::filesystem::path& temporary, unsigned uid);

    // The name of the lock (".lock") and the socket (".socket") for the
    // display that `platform` (as Qt names it: "xcb", "wayland", ...) opens,
    // `display` being the X display's name or the Wayland socket's name or
    // path, `runtime` XDG_RUNTIME_DIR (where a Wayland socket's name is). A
    // name of letters, digits and "._:+-", anything else written "%XX"; a
    // long one is cut and ends in a hash of the whole.
    static std::string name(std::string_view platform, std::string_view display,
                            std::string_view runtime);

    // The line that tells what was passed over, and what it means: nothing
    // when nothing was; `used`, the folder used, none when no folder could
    // be used (then the program runs without the guard).
    static std::optional<std::string> notice(const std::vector<PassedOver>& passedOver,
                                             const std::optional<std::filesystem::path>& used);
};

}  // namespace scourlet::app
