/*
 * Shows the no-tray notice when the grace timer fires before trayShown() was called, and withdraws
 * it if the tray comes afterwards. trayShown_ keeps show() from running after the icon is up, and
 * showing_ keeps a notice from being shown twice or withdrawn when none was shown.
 */
#include "app/shell/NoTrayNotice.h"

#include <memory>

#include <QPointer>

#include "app/platform/FreedesktopNotificationPoster.h"

namespace scourlet::app {

NoTrayNotice::NoTrayNotice(FreedesktopNotificationPoster& poster, std::FILE* log, QObject* parent)
    : QObject(parent), poster_(poster), log_(log) {
    grace_.setSingleShot(true);
    connect(&grace_, &QTimer::timeout, this, &NoTrayNotice::show);
}

void NoTrayNotice::start(int graceMs) {
    // Once the tray has been shown, no timer is started and the notice never appears.
    if (!trayShown_) {
        grace_.start(graceMs);
    }
}

void NoTrayNotice::show() {
    if (trayShown_ || showing_) {
        return;
    }
    showing_ = true;
    std::fprintf(log_, "Scourlet: %s\n", kMessage);
    std::fflush(log_);
    // The permission answer may come after this object is destroyed; the QPointer is then null and
    // nothing is posted.
    QPointer<NoTrayNotice> self(this);
    poster_.requestPermission([self](bool granted) {
        // The icon may have come while the service was asked.
        if (granted && self && self->showing_) {
            self->poster_.postWithdrawable({kIdentifier, kTitle, kMessage});
        }
    });
}

void NoTrayNotice::trayShown() {
    trayShown_ = true;
    grace_.stop();
    if (!showing_) {
        return;
    }
    showing_ = false;
    poster_.withdraw(kIdentifier);
    std::fprintf(log_, "Scourlet: %s\n", kTrayCameMessage);
    std::fflush(log_);
}

}  // namespace scourlet::app
