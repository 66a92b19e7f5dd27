/*
 * Keeps at most one no-tray notification standing. post() logs and asks permission, posting only
 * if still standing when granted. withdraw() removes it and logs; withdrawAtQuit() removes it,
 * waiting up to limit, without logging.
 */
#include "app/tray/NoTrayNotice.h"

#include <QPointer>

#include "app/platform/FreedesktopNotificationPoster.h"

namespace scourlet::app {

NoTrayNotice::NoTrayNotice(FreedesktopNotificationPoster& poster, std::FILE* log, QObject* parent)
    : QObject(parent), poster_(poster), log_(log) {}

void NoTrayNotice::post() {
    if (standing_) {
        return;
    }
    standing_ = true;
    std::fprintf(log_, "Scourlet: %s\n", kMessage);
    std::fflush(log_);
    // Lets the permission callback see whether this object was destroyed before the answer came.
    QPointer<NoTrayNotice> self(this);
    poster_.requestPermission([self](bool granted) {
        // Taken back while the service was asked: nothing to post.
        if (granted && self && self->standing_) {
            self->poster_.postWithdrawable({kIdentifier, kTitle, kMessage});
        }
    });
}

void NoTrayNotice::withdraw() {
    if (!standing_) {
        return;
    }
    standing_ = false;
    poster_.withdraw(kIdentifier);
    std::fprintf(log_, "Scourlet: %s\n", kTrayCameMessage);
    std::fflush(log_);
}

void NoTrayNotice::withdrawAtQuit(std::chrono::milliseconds limit) {
    if (!standing_) {
        return;
    }
    standing_ = false;
    poster_.withdrawAndWait(kIdentifier, limit);
}

}  // namespace scourlet::app
