// NoTrayNotice: tells the user that no system tray shows Scourlet's icon, and
// takes that back. When to do either is TrayPolicy's decision.
//
// The notice is a line on standard error and a notification: Scourlet runs
// without an icon, as no tray has taken it (none is there, the one there does
// not answer, or it takes only the protocol Qt did not choose), how to open
// its settings and how to quit. Taking it back closes the notification, with
// a line on standard error saying that the icon is there; at quit the
// notification is only closed.
//
//   NoTrayNotice notice(*poster, stderr);
//   notice.post();
//   notice.withdraw();   // or notice.withdrawAtQuit(limit)
//
// Main thread only.
#pragma once

#include <chrono>
#include <cstdio>

#include <QObject>

namespace scourlet::app {

class FreedesktopNotificationPoster;

class NoTrayNotice final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "scourlet-no-tray";
    static constexpr const char* kTitle = "Scourlet is running";
    static constexpr const char* kMessage =
        "No system tray has taken Scourlet's icon. Scourlet keeps cleaning copied links and "
        "shows its icon as soon as a tray takes it. To open its settings, start Scourlet again. "
        "To quit it, log out or run \"pkill scourlet-app\" (SIGTERM).";
    static constexpr const char* kTrayCameMessage =
        "A system tray is available now, and Scourlet shows its icon there.";

    NoTrayNotice(FreedesktopNotificationPoster& poster, std::FILE* log, QObject* parent = nullptr);

    // Says it on standard error, and posts the notification where something
    // shows notifications.
    void post();
    // The icon is up: closes the notification and says so on standard error.
    void withdraw();
    // Closes the notification before the program ends, waiting at most
    // `limit` for the notification service.
    void withdrawAtQuit(std::chrono::milliseconds limit);

private:
    FreedesktopNotificationPoster& poster_;
    std::FILE* log_;
    bool standing_ = false;
};

}  // namespace scourlet::app
