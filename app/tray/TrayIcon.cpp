/*
 * Keeps Qt's tray icon in step with the application state. The constructor connects
 * AppState::changed to refresh() and works out the first label. show() makes the QSystemTrayIcon
 * once, and apply() copies the current label onto it. Before show(), refresh() only records the
 * label and showMessage() returns false, so the menu's messages are dropped until an icon is up
 * and the tray supports balloons.
 */
#include "app/tray/TrayIcon.h"

#include <QCursor>

#include "app/menu/TrayMenu.h"
#include "app/shell/AppState.h"
#include "app/tray/TrayIconRenderer.h"

namespace scourlet::app {

TrayIcon::TrayIcon(AppState& state, TrayMenu& menu, QObject* parent)
    : QObject(parent), state_(state), menu_(menu) {
    connect(&state_, &AppState::changed, this, &TrayIcon::refresh);
    connect(&menu, &TrayMenu::messageForUser, this,
            [this](const QString& title, const QString& body) { showMessage(title, body); });
    // The label is worked out here, before any icon exists, so the first apply() in show() draws
    // the current state rather than an empty TrayLabel.
    refresh();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show() {
    if (icon_) {
        return;
    }
    // Qt's first tray call in the process: it chooses the protocol here.
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setObjectName(QStringLiteral("tray-icon"));
    // The menu is held by reference, so it must outlive this object.
    icon_->setContextMenu(&menu_);
    // A left click opens the same menu as a right click.
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    menu_.popup(QCursor::pos());
                }
            });
    // Applied before show(), so the icon first appears with its symbol and tooltip rather than
    // with an empty image.
    apply();
    icon_->show();
}

bool TrayIcon::canShowMessages() const {
    // Before show() icon_ is null, and even then a hidden icon, a missing tray or a tray without
    // message support each rule a balloon out.
    return icon_ && icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() &&
           QSystemTrayIcon::supportsMessages();
}

bool TrayIcon::showMessage(const QString& title, const QString& body) {
    if (!canShowMessages()) {
        return false;
    }
    icon_->showMessage(title, body, QSystemTrayIcon::NoIcon);
    return true;
}

void TrayIcon::refresh() {
    const ClipboardMonitor& monitor = *state_.monitor();
    TrayLabel next = trayLabel(state_.updateAwareness()->state(),
                               monitor.lastCommandRisk().has_value(), monitor.isEnabled());
    // An unchanged label is skipped, unless an icon exists whose image came out null from an
    // earlier render; then it is drawn again.
    if (next == label_ && (!icon_ || !icon_->icon().isNull())) {
        return;
    }
    label_ = std::move(next);
    apply();
}

void TrayIcon::apply() {
    // Before show() only label_ changes; show() applies it later.
    if (!icon_) {
        return;
    }
    std::optional<std::string_view> badge;
    if (label_.badgeSymbolName) {
        badge = *label_.badgeSymbolName;
    }
    icon_->setIcon(renderTrayIcon(label_.symbolName, badge));
    icon_->setToolTip(QString::fromStdString(label_.accessibilityLabel));
}

}  // namespace scourlet::app
