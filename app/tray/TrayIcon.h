// TrayIcon: the application's icon in the desktop's system tray, with the
// tray menu, redrawn whenever the application state changes. What the menu
// has to tell the user (a link it could not open) shows as the icon's message.
//
// Qt's icon is made only when show() is called: Qt chooses between a
// StatusNotifierItem and XEmbed at its first tray call in the process and
// never again, so TrayKeeper calls it once a tray is there to take the icon.
// Until then the application goes on cleaning.
//
//   TrayIcon tray(state, menu);
//   tray.show();
//
// Main thread only.
#pragma once

#include <memory>

#include <QObject>
#include <QSystemTrayIcon>

#include "app/tray/TrayLabel.h"

namespace scourlet::app {

class AppState;
class TrayMenu;

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    TrayIcon(AppState& state, TrayMenu& menu, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Makes Qt's icon and puts it up now, whatever the desktop offers; once.
    void show();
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

private:
    void apply();

    AppState& state_;
    TrayMenu& menu_;
    TrayLabel label_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace scourlet::app
