// TrayIcon: the application's icon in the desktop's system tray, with the
// tray menu, redrawn whenever the application state changes. What the menu
// has to tell the user (a link it could not open) shows as the icon's message.
//
// The icon is made only once a tray is there to take it: Qt chooses between a
// StatusNotifierItem and XEmbed at its first tray call in the process and
// never again, so an icon made before the panel is ready would stay away for
// the whole run. Until then the application goes on cleaning, and shown()
// tells when the icon is up.
//
//   TrayIcon tray(state, menu);
//   tray.showWhenTrayReady(availability);   // or tray.show() to make it now
//
// Main thread only.
#pragma once

#include <memory>

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/shell/TrayLabel.h"

namespace scourlet::app {

class AppState;
class TrayAvailability;
class TrayMenu;

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    // How long at start a StatusNotifierHost that registers late is waited
    // for while its watcher is there and an XEmbed tray is too.
    static constexpr int kPreferStatusNotifierMs = 2000;

    TrayIcon(AppState& state, TrayMenu& menu, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Makes the icon and puts it up now, whatever the desktop offers.
    void show();
    // Puts the icon up as soon as `availability` sees a tray that would show
    // it, and stops `availability` then. Where no tray is watched for (not on
    // X11 or Wayland), puts it up now.
    void showWhenTrayReady(TrayAvailability& availability);
    // Whether the icon is made and put up.
    bool isShown() const { return icon_ != nullptr; }
    // Shows a message balloon from the icon; false when the tray cannot.
    bool showMessage(const QString& title, const QString& body);
    // Whether showMessage() can show anything now.
    bool canShowMessages() const;

    // What the icon shows now.
    const TrayLabel& label() const { return label_; }
    // The icon, once shown; null before.
    QSystemTrayIcon* systemTrayIcon() { return icon_.get(); }

    // Redraws the icon and tooltip from the state.
    void refresh();

Q_SIGNALS:
    // The icon is up (once).
    void shown();

private:
    void showIfReady();
    void apply();

    AppState& state_;
    TrayMenu& menu_;
    TrayLabel label_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    TrayAvailability* availability_ = nullptr;
    QTimer preferStatusNotifier_;
};

}  // namespace scourlet::app
