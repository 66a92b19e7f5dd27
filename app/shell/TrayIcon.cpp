/*
 * Keeps a QSystemTrayIcon in step with AppState, and makes it only once a tray would show it. The
 * constructor computes the label at once, but apply() draws nothing until show() has made the
 * icon. State changes and menu messages arrive through signals. showWhenTrayReady() starts a
 * TrayAvailability watch and a single-shot timer, and each change of either runs showIfReady(),
 * which asks trayReadiness() and calls show(). show() then tears the watch down, so its body runs
 * once.
 */
#include "app/shell/TrayIcon.h"

#include <QGuiApplication>

#include "app/menu/TrayMenu.h"
#include "app/platform/TrayAvailability.h"
#include "app/shell/AppState.h"
#include "app/shell/TrayIconRenderer.h"
#include "app/shell/TrayReadiness.h"

namespace scourlet::app {

TrayIcon::TrayIcon(AppState& state, TrayMenu& menu, QObject* parent)
    : QObject(parent), state_(state), menu_(menu) {
    connect(&state_, &AppState::changed, this, &TrayIcon::refresh);
    connect(&menu, &TrayMenu::messageForUser, this,
            [this](const QString& title, const QString& body) { showMessage(title, body); });
    preferStatusNotifier_.setSingleShot(true);
    connect(&preferStatusNotifier_, &QTimer::timeout, this, &TrayIcon::showIfReady);
    refresh();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show() {
    if (icon_) {
        return;
    }
    // Stopping the timer and forgetting availability_ here makes every later showIfReady() return
    // at once, whether show() was reached through it or called directly.
    preferStatusNotifier_.stop();
    if (availability_ != nullptr) {
        disconnect(availability_, nullptr, this, nullptr);
        availability_->stop();
        availability_ = nullptr;
    }
    // Qt's first tray call in the process: it chooses the protocol here.
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setObjectName(QStringLiteral("tray-icon"));
    icon_->setContextMenu(&menu_);
    // A left click opens the same menu as a right click.
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    menu_.popup(QCursor::pos());
                }
            });
    apply();
    icon_->show();
    Q_EMIT shown();
}

void TrayIcon::showWhenTrayReady(TrayAvailability& availability) {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland")) {
        show();
        return;
    }
    availability_ = &availability;
    connect(&availability, &TrayAvailability::changed, this, &TrayIcon::showIfReady);
    // While this timer runs, preferringStatusNotifier is true; its timeout calls showIfReady()
    // once more with it false. So with a watcher and an XEmbed tray but no host, the icon waits up
    // to 2000 ms, then takes XEmbed.
    preferStatusNotifier_.start(kPreferStatusNotifierMs);
    availability.start();
}

void TrayIcon::showIfReady() {
    if (icon_ || availability_ == nullptr) {
        return;
    }
    TraySeen seen;
    seen.statusNotifierHost = availability_->statusNotifierHost();
    seen.statusNotifierWatcher = availability_->statusNotifierWatcher();
    seen.xembedTray = availability_->xembedTray();
    seen.preferringStatusNotifier = preferStatusNotifier_.isActive();
    if (trayReadiness(seen) == TrayReadiness::showNow) {
        show();
    }
}

bool TrayIcon::canShowMessages() const {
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
    // The icon is set again even when the label is unchanged, if the icon on show has no image.
    if (next == label_ && (!icon_ || !icon_->icon().isNull())) {
        return;
    }
    label_ = std::move(next);
    apply();
}

void TrayIcon::apply() {
    // Before show(), only label_ changes; show() draws it.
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
