#include "app/platform/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStaticPlugin>

#include "ScourletCore/platform/FileDescriptor.h"
#include "ScourletCore/platform/PrintableText.h"

namespace scourlet::app {

namespace {

using Clock = std::chrono::steady_clock;
using Source = PlatformChoice::Source;

// What every platform plugin of Qt 6 says it implements.
constexpr QLatin1String kPlatformPluginInterface(
    "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface");

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A name from the environment or the command line, quoted, on one line.
std::string inQuotes(std::string_view name) {
    return "\"" + printable(name) + "\"";
}

// Where the platforms come from, as the messages name it.
std::string sourceOf(const PlatformChoice& choice) {
    switch (choice.source) {
        case Source::option:
            return " (-platform)";
        case Source::environment:
            return " (QT_QPA_PLATFORM)";
        case Source::program:
        case Source::none:
            break;
    }
    return {};
}

// The platforms Qt tries, as Qt reads them: lower case, without their
// options (after ":"), empty ones left out.
std::vector<std::string> platformNames(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(';'), list.size());
        std::string_view entry = list.substr(0, end);
        list.remove_prefix(std::min(end + 1, list.size()));
        while (entry.starts_with(':')) {
            entry.remove_prefix(1);
        }
        std::string name(entry.substr(0, entry.find(':')));
        if (name.empty()) {
            continue;
        }
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        names.push_back(std::move(name));
    }
    return names;
}

// The keys a platform plugin says it serves, lower case; none for another
// kind of file.
std::vector<std::string> platformKeys(const QJsonObject& metaData) {
    std::vector<std::string> keys;
    if (!metaData.value(QLatin1String("IID")).toString().startsWith(kPlatformPluginInterface)) {
        return keys;
    }
    const QJsonArray listed =
        metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
    for (const QJsonValue& key : listed) {
        if (const QString text = key.toString(); !text.isEmpty()) {
            keys.push_back(text.toLower().toStdString());
        }
    }
    return keys;
}

// The installed platform plugins by the names they serve (the first found
// for a name, as Qt takes it): the file, or empty for one built into Qt.
std::map<std::string, QString> installedPlatforms(
    const std::optional<std::string>& pluginPathOption) {
    QStringList folders;
    // The folder named for platform plugins is searched first and as it is.
    const std::string pluginPath =
        pluginPathOption ? *pluginPathOption : environmentValue("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!pluginPath.empty()) {
        folders.append(QString::fromStdString(pluginPath));
    }
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        folders.append(folder + QLatin1String("/platforms"));
    }
    // Qt adds the program's own folder once the application exists.
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        folders.append(QString::fromStdString((program.parent_path() / "platforms").string()));
    }
    std::map<std::string, QString> installed;
    for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
        for (std::string& key : platformKeys(plugin.metaData())) {
            installed.emplace(std::move(key), QString());
        }
    }
    for (const QString& folder : folders) {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
            // Read from the file without loading it.
            const QJsonObject metaData = QPluginLoader(file.absoluteFilePath()).metaData();
            for (std::string& key : platformKeys(metaData)) {
                installed.emplace(std::move(key), file.absoluteFilePath());
            }
        }
    }
    return installed;
}

// Why the plugin of the platform `name` cannot serve; nothing when it can.
std::optional<std::string> pluginProblem(const std::string& name, const std::string& source,
                                         const std::map<std::string, QString>& installed) {
    const auto plugin = installed.find(name);
    if (plugin == installed.end()) {
        std::string names;
        for (const auto& [key, file] : installed) {
            names += (names.empty() ? "" : ", ") + printable(key);
        }
        return "the Qt platform " + inQuotes(name) + source +
               " is not installed (installed: " + (names.empty() ? std::string("none") : names) +
               ")";
    }
    if (plugin->second.isEmpty()) {
        return std::nullopt;  // built in
    }
    // Loaded as Qt will load it: a plugin whose libraries are missing is found
    // but cannot serve. It stays loaded, for Qt.
    QPluginLoader loader(plugin->second);
    if (!loader.load()) {
        return "the Qt platform " + inQuotes(name) + source +
               " could not be loaded: " + printable(loader.errorString().toStdString());
    }
    return std::nullopt;
}

// What a look at a display found: why it did not open, or nothing and the
// connection that did (for X).
struct Look {
    std::optional<std::string> problem;
    std::shared_ptr<void> connection;
};

// The state a look shares with the thread that makes it, which may outlive
// the wait for it.
struct LookUnderWay {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Look> answer;
};

// Runs `look` on a thread of its own and waits for it until `deadline`;
// nothing when it has not answered by then.
std::optional<Look> lookBefore(std::function<Look()> look, Clock::time_point deadline) {
    auto shared = std::make_shared<LookUnderWay>();
    auto task = [shared, look] {
        Look found = look();
        const std::lock_guard lock(shared->mutex);
        shared->answer = std::move(found);
        shared->done.notify_all();
    };
    try {
        std::thread(std::move(task)).detach();
    } catch (const std::system_error&) {
        return look();  // no thread to spare: looked at here, without a limit
    }
    std::unique_lock lock(shared->mutex);
    shared->done.wait_until(lock, deadline, [&] { return shared->answer.has_value(); });
    return shared->answer;
}

std::string secondsText(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

Look x11Look(const std::string& display) {
    int screen = 0;
    std::shared_ptr<void> connection(xcb_connect(display.c_str(), &screen), [](void* opened) {
        xcb_disconnect(static_cast<xcb_connection_t*>(opened));
    });
    if (xcb_connection_has_error(static_cast<xcb_connection_t*>(connection.get())) != 0) {
        return {"could not be opened", nullptr};
    }
    return {std::nullopt, std::move(connection)};
}

// Connects to the compositor and waits for the answer to one request, as
// the Wayland client library does first: wl_display.sync (object 1, request
// 0) with a new callback object (2). Any answer will do.
Look waylandLook(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path)) {
        return {"could not be opened: its path is too long", nullptr};
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {"could not be opened", nullptr};
    }
    constexpr std::uint32_t kSync[3] = {1, (12U << 16) | 0U, 2};
    char reply[64];
    if (::send(socket.get(), kSync, sizeof kSync, MSG_NOSIGNAL) !=
            static_cast<ssize_t>(sizeof kSync) ||
        ::recv(socket.get(), reply, sizeof reply, 0) <= 0) {
        return {"could not be opened: it hung up", nullptr};
    }
    return {};
}

// The display to look at, and the words that name it.
struct Target {
    std::string display;
    std::string named;  // "the X display ":1" (DISPLAY)"
    std::string path;   // the Wayland socket's path
};

Result<Target, std::string> x11Target(const std::optional<std::string>& displayOption) {
    const bool given = displayOption && !displayOption->empty();
    const std::string display = given ? *displayOption : environmentValue("DISPLAY");
    if (display.empty()) {
        return std::string("no X display is named (DISPLAY is not set)");
    }
    return Target{
        display, "the X display " + inQuotes(display) + (given ? " (-display)" : " (DISPLAY)"), {}};
}

Result<Target, std::string> waylandTarget() {
    std::string display = environmentValue("WAYLAND_DISPLAY");
    const char* source = " (WAYLAND_DISPLAY)";
    if (display.empty()) {
        display = "wayland-0";  // what the Wayland client library opens then
        source = " (the default: WAYLAND_DISPLAY is not set)";
    }
    const std::string named = "the Wayland display " + inQuotes(display) + source;
    std::string socketPath = display;
    if (!display.starts_with('/')) {
        const std::string runtime = environmentValue("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return named + " could not be opened: XDG_RUNTIME_DIR is not set";
        }
        socketPath = runtime + "/" + display;
    }
    return Target{display, named, socketPath};
}

}  // namespace

Result<DisplayProbe::Found, std::string> DisplayProbe::probe(const Question& question,
                                                             std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    const std::string source = sourceOf(question.platforms);
    const std::vector<std::string> names = platformNames(question.platforms.platforms);
    if (names.empty()) {
        return std::string(question.platforms.source == Source::option
                               ? "no Qt platform is named (-platform is empty)"
                               : "no Qt platform is named (QT_QPA_PLATFORM names none)");
    }
    const auto installed = installedPlatforms(question.pluginPathOption);
    std::optional<std::string> first;
    for (const std::string& name : names) {
        std::optional<std::string> problem = pluginProblem(name, source, installed);
        Found found{name, {}, nullptr};
        if (!problem && (name == "xcb" || name.starts_with("wayland"))) {
            const bool x11 = name == "xcb";
            auto target = x11 ? x11Target(question.displayOption) : waylandTarget();
            if (!target) {
                problem = target.error();
            } else if (x11 || environmentValue("WAYLAND_SOCKET").empty()) {
                // (WAYLAND_SOCKET: the compositor handed over a connection
                // already made, which only Qt may use.)
                const auto look = lookBefore(
                    [x11, display = target->display, path = target->path] {
                        return x11 ? x11Look(display) : waylandLook(path);
                    },
                    deadline);
                if (!look) {
                    // Qt would wait there for ever: the platforms after it
                    // are never tried.
                    return target->named + " did not answer within " + secondsText(limit);
                }
                if (look->problem) {
                    problem = target->named + " " + *look->problem;
                } else {
                    found.connection = std::move(look->connection);
                }
            }
            found.display = target ? target->display : std::string();
        }
        if (!problem) {
            return found;
        }
        if (!first) {
            first = std::move(problem);
        }
    }
    return *first;
}

}  // namespace scourlet::app
