/*
 * Checks how InstancePlace picks the folders to keep its lock in, how it turns a platform and
 * display into one instance name, and the warning it composes when folders are passed over.
 * folders() returns candidates in order of preference, each with its path, the variable it came
 * from, whether its parent must belong to the user, and why it cannot be used. name() folds the
 * different spellings of one display into a single name, percent-encoding characters that are not
 * plain text. notice() turns the passed-over folders and the folder finally used into the text of
 * the warning, or none at all.
 */
#include "app/process/InstancePlace.h"

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

namespace fs = std::filesystem;

TEST(InstancePlaceTest, TheRuntimeFolderComesFirstThenAPrivateOne) {
    const struct {
        const char* name;
        const char* runtime;
        std::vector<InstancePlace::Folder> expected;
    } cases[] = {
        {"a runtime folder",
         "/run/user/1000",
         {{"/run/user/1000/scourlet", "XDG_RUNTIME_DIR", true, ""},
          {"/tmp/scourlet-1000", "", false, ""}}},
        {"none", "", {{"/tmp/scourlet-1000", "", false, ""}}},
        // Passed over, and said so: set, but not to a folder anyone can find.
        {"not a path",
         "run/user",
         {{"run/user", "XDG_RUNTIME_DIR", true, "it is not an absolute path"},
          {"/tmp/scourlet-1000", "", false, ""}}},
    };
    for (const auto& c : cases) {
        // The temporary folder is "/tmp" and the user id 1000, so the private fallback is
        // "/tmp/scourlet-1000"; the runtime candidate adds "scourlet" to the runtime folder only
        // when it is an absolute path.
        const auto folders = InstancePlace::folders(c.runtime, "/tmp", 1000);
        ASSERT_EQ(folders.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            EXPECT_EQ(folders[i].path, c.expected[i].path) << c.name;
            EXPECT_EQ(folders[i].source, c.expected[i].source) << c.name;
            EXPECT_EQ(folders[i].parentMustBeOwn, c.expected[i].parentMustBeOwn) << c.name;
            EXPECT_EQ(folders[i].unusable, c.expected[i].unusable) << c.name;
        }
    }
    // No temporary folder known: the system's.
    EXPECT_EQ(InstancePlace::folders("", "", 7).back().path, fs::path("/tmp/scourlet-7"));
}

// One name per display, whatever names it: the screen, the protocol,
// "unix" for the local host, leading zeros and a Wayland socket's path in
// the runtime folder do not make another display.
TEST(InstancePlaceTest, TheNameIsTheDisplays) {
    const struct {
        const char* platform;
        const char* display;
        const char* name;
        // Cases that give no fourth value are named against this runtime folder.
        const char* runtime = "/run/user/1000";
    } cases[] = {
        {"xcb", ":0", "x11-:0"},
        {"xcb", ":00", "x11-:0"},
        {"xcb", ":007.1", "x11-:7"},
        {"xcb", ":10", "x11-:10"},
        {"xcb", "unix:000", "x11-:0"},
        {"xcb", ":0.1", "x11-:0"},
        {"xcb", "unix:0", "x11-:0"},
        {"xcb", "unix/:0", "x11-:0"},
        {"xcb", "localhost:10.0", "x11-localhost:10"},
        {"xcb", "tcp/remote.example:3", "x11-remote.example:3"},
        {"xcb", "[::1]:2", "x11-%5B::1%5D:2"},
        {"xcb", "/tmp/.X11-unix/X1", "x11-%2Ftmp%2F.X11-unix%2FX1"},
        {"xcb", "host:notanumber", "x11-host:notanumber"},
        {"xcb", ":\x1b[31m", "x11-:%1B%5B31m"},
        {"wayland", "wayland-0", "wayland-wayland-0"},
        {"wayland-egl", "wayland-1", "wayland-wayland-1"},
        {"wayland", "/run/user/1000/wayland-1", "wayland-wayland-1"},
        {"wayland", "/run/user/1000//./wayland-1", "wayland-wayland-1"},
        {"wayland", "/run/user/1000/wayland-1", "wayland-wayland-1", "/run/user/1000/"},
        // Elsewhere a path is a socket of its own.
        {"wayland", "/run/user/1000/sub/wayland-1",
         "wayland-%2Frun%2Fuser%2F1000%2Fsub%2Fwayland-1"},
        {"wayland", "/run/user/1000/wayland-1", "wayland-%2Frun%2Fuser%2F1000%2Fwayland-1", ""},
        {"wayland", "/tmp/wayland-1", "wayland-%2Ftmp%2Fwayland-1"},
        {"offscreen", "", "offscreen"},
        {"vnc", "", "vnc"},
    };
    // For X11 the host is kept, "unix" and an empty host count as local, leading zeros and the
    // screen are dropped (":007.1" becomes ":7"), and "[", "]", "/" and control bytes are
    // percent-encoded. A Wayland socket under the runtime folder, even written with "//./" or
    // given a trailing slash, names itself by its file name; any other path, or any path when no
    // runtime folder is known, keeps the whole path encoded.
    for (const auto& c : cases) {
        EXPECT_EQ(InstancePlace::name(c.platform, c.display, c.runtime), c.name)
            << c.platform << " " << c.display << " in " << c.runtime;
    }
    // A long name is cut, and two long names that differ only at the end
    // stay apart; each fits a socket's path with its folder.
    const std::string longPath(200, 'a');
    // Each display is "/" plus 200 "a" plus one digit; the name is cut to 48 characters, yet the
    // digit at the very end must still tell the two apart.
    const std::string one = InstancePlace::name("wayland", "/" + longPath + "1", "");
    const std::string other = InstancePlace::name("wayland", "/" + longPath + "2", "");
    EXPECT_NE(one, other);
    EXPECT_EQ(one.size(), 48u);
    EXPECT_EQ(one.rfind("wayland-%2Faaaa", 0), 0u);
}

// Passing over the runtime folder names its path with its variable in parentheses; the fallback
// has no variable, so none is shown.
TEST(InstancePlaceTest, TheNoticeSaysWhatWasPassedOverAndWhatItMeans) {
    const InstancePlace::Folder runtime{"/run/user/1000/scourlet", "XDG_RUNTIME_DIR", true, ""};
    const InstancePlace::Folder fallback{"/tmp/scourlet-1000", "", false, ""};
    const struct {
        const char* name;
        std::vector<InstancePlace::PassedOver> passedOver;
        std::optional<fs::path> used;
        std::optional<std::string> notice;
    } cases[] = {
        {"the runtime folder used", {}, fs::path("/run/user/1000/scourlet"), std::nullopt},
        {"the private folder in its place",
         {{runtime, "Permission denied"}},
         fs::path("/tmp/scourlet-1000"),
         "Warning: Scourlet cannot keep its lock in \"/run/user/1000/scourlet\" "
         "(XDG_RUNTIME_DIR): Permission denied. It uses \"/tmp/scourlet-1000\" instead."},
        {"none",
         {{runtime, "it belongs to another user"}, {fallback, "Read-only\x1b[2J file system"}},
         std::nullopt,
         "Warning: Scourlet cannot keep its lock in \"/run/user/1000/scourlet\" "
         "(XDG_RUNTIME_DIR): it belongs to another user; nor in \"/tmp/scourlet-1000\": "
         "Read-only\\e[2J file system. A second start of Scourlet on this display cannot be "
         "detected: it would run as another copy."},
    };
    for (const auto& c : cases) {
        // No folder passed over gives no notice; a control byte in a reason is shown escaped as
        // "\e", as in "Read-only\e[2J".
        EXPECT_EQ(InstancePlace::notice(c.passedOver, c.used), c.notice) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
