#include "app/process/InstancePlace.h"

#include <cstdint>
#include <cstdio>

#include "ScourletCore/platform/PrintableText.h"

namespace scourlet::app {

namespace {

// Longer names are cut and end in a hash of the whole: the socket's path has
// little room (108 bytes with its folder).
constexpr std::size_t kLongestName = 48;
constexpr std::size_t kKeptOfALongName = 31;

bool keptAsIs(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == ':' || c == '+' || c == '-';
}

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (keptAsIs(c)) {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

// FNV-1a, 64 bits.
std::uint64_t hashOf(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

// An X display's host and number: "[protocol/][host]:number[.screen]", the
// host "unix" being the local one as no host is; the name as it is when it
// is not of that form (a socket's path).
std::string x11Display(std::string_view display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) {
        return std::string(display);
    }
    std::string_view host = display.substr(0, colon);
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
        host.remove_prefix(slash + 1);
    }
    if (host == "unix") {
        host = {};
    }
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::string(display);
    }
    // ":00" is display 0, as Xlib and xcb read the number.
    const std::size_t digit = number.find_first_not_of('0');
    number =
        digit == std::string_view::npos ? number.substr(number.size() - 1) : number.substr(digit);
    return std::string(host) + ":" + std::string(number);
}

// A Wayland socket as the client library finds it: named in the runtime
// folder, or by a path, which is that name when it is a socket directly in
// the runtime folder.
std::string waylandSocket(std::string_view display, std::string_view runtime) {
    if (!display.starts_with('/') || runtime.empty() || !runtime.starts_with('/')) {
        return std::string(display);
    }
    const std::filesystem::path socket = std::filesystem::path(display).lexically_normal();
    const std::filesystem::path folder =
        (std::filesystem::path(runtime) / "").lexically_normal().parent_path();
    if (socket.parent_path() == folder && socket.has_filename()) {
        return socket.filename().string();
    }
    return std::string(display);
}

std::string shown(const std::filesystem::path& path) {
    return "\"" + printable(path.string()) + "\"";
}

std::string describe(const InstancePlace::PassedOver& passed) {
    const std::string& source = passed.folder.source;
    return shown(passed.folder.path) + (source.empty() ? "" : " (" + source + ")") + ": " +
           printable(passed.why);
}

}  // namespace

std::vector<InstancePlace::Folder> InstancePlace::folders(std::string_view runtime,
                                                          const std::filesystem::path& temporary,
                                                          unsigned uid) {
    std::vector<Folder> folders;
    if (!runtime.empty()) {
        const std::filesystem::path path(runtime);
        if (path.is_absolute()) {
            folders.push_back({path / "scourlet", "XDG_RUNTIME_DIR", true, {}});
        } else {
            folders.push_back({path, "XDG_RUNTIME_DIR", true, "it is not an absolute path"});
        }
    }
    folders.push_back({(temporary.empty() ? std::filesystem::path("/tmp") : temporary) /
                           ("scourlet-" + std::to_string(uid)),
                       {},
                       false,
                       {}});
    return folders;
}

std::string InstancePlace::name(std::string_view platform, std::string_view display,
                                std::string_view runtime) {
    std::string name;
    if (platform == "xcb") {
        name = "x11-" + escaped(x11Display(display));
    } else if (platform.starts_with("wayland")) {
        name = "wayland-" + escaped(waylandSocket(display, runtime));
    } else {
        name = escaped(platform);
    }
    if (name.size() > kLongestName) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(hashOf(name)));
        name = name.substr(0, kKeptOfALongName) + "-" + hash;
    }
    return name;
}

std::optional<std::string> InstancePlace::notice(const std::vector<PassedOver>& passedOver,
                                                 const std::optional<std::filesystem::path>& used) {
    if (passedOver.empty()) {
        return std::nullopt;
    }
    std::string line = "Warning: Scourlet cannot keep its lock in " + describe(passedOver.front());
    for (std::size_t i = 1; i < passedOver.size(); ++i) {
        line += "; nor in " + describe(passedOver[i]);
    }
    if (used) {
        return line + ". It uses " + shown(*used) + " instead.";
    }
    return line +
           ". A second start of Scourlet on this display cannot be detected: it would "
           "run as another copy.";
}

}  // namespace scourlet::app
