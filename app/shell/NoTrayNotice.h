// NoTrayNotice: tells the user once when no system tray has taken the icon a
// few seconds after start, and takes that back when a tray comes later.
//
// At login the panel that hosts tray icons often comes after the application,
// so nothing is said during a short grace period. After it, a line on
// standard error and a notification say that Scourlet runs without an icon,
// how to open its settings and how to quit. When the icon is shown later, the
// notification is closed and a line on standard error says the icon is there.
//
//   NoTrayNotice notice(*poster, stderr);
//   connect(&tray, &TrayIcon::shown, &notice, &NoTrayNotice::trayShown);
//   notice.start();
//
// Main thread only.
#pragma once

#include <cstdio>

#include <QObject>
#include <QTimer>

namespace scourlet::app {

class FreedesktopNotificationPoster;

class NoTrayNotice final : public QObject {
    Q_OBJECT
public:
    static constexpr int kGraceMs = 5000;
    static constexpr const char* kIdentifier = "scourlet-no-tray";
    static constexpr const char* kTitle = "Scourlet is running";
    static constexpr const char* kMessage =
        "No system tray is available, so Scourlet shows no icon; it keeps cleaning copied links "
        "and shows the icon as soon as a tray appears. To open its settings, start Scourlet "
        "again. To quit it, log out or run \"pkill scourlet-app\" (SIGTERM).";
    static constexpr const char* kTrayCameMessage =
        "A system tray is available now, and Scourlet shows its icon there.";

    NoTrayNotice(FreedesktopNotificationPoster& poster, std::FILE* log, QObject* parent = nullptr);

    // Gives the tray `graceMs` to take the icon before the notice is shown.
    void start(int graceMs = kGraceMs);
    // The icon is up: no notice from now on, and one shown is taken back.
    void trayShown();
    // Whether the notice was shown and not taken back.
    bool isShowing() const { return showing_; }

private:
    void show();

    FreedesktopNotificationPoster& poster_;
    std::FILE* log_;
    QTimer grace_;
    bool trayShown_ = false;
    bool showing_ = false;
};

}  // namespace scourlet::app
