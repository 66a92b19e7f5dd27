/*
 * Defers a start until no holding window is open: whenFree() stores the start and looks at once
 * through tryNow(), which drops all earlier watches, finds the current holders, and either watches
 * them or runs the start. A holder that hides or is destroyed queues one tryNow() through
 * tryLater(). When nothing holds but an event loop above the application's own still runs, the
 * single-shot timer looks again after kLoopLookInterval. aboutToQuit drops the waiting start and
 * stops the timer.
 */
#include "app/process/InPlaceRestartHold.h"

#include <utility>

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace scourlet::app {

InPlaceRestartHold::InPlaceRestartHold(int ownLoopLevel,
                                       std::function<bool(const QWidget&)> carried, QObject* parent)
    : QObject(parent), ownLoopLevel_(ownLoopLevel), carried_(std::move(carried)) {
    loopLook_ = new QTimer(this);
    loopLook_->setSingleShot(true);
    loopLook_->setInterval(kLoopLookInterval);
    connect(loopLook_, &QTimer::timeout, this, &InPlaceRestartHold::tryNow);
    // Quitting closes every window: no start is left waiting for that.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        start_ = nullptr;
        loopLook_->stop();
    });
}

InPlaceRestartHold::~InPlaceRestartHold() = default;

void InPlaceRestartHold::whenFree(std::function<void()> start) {
    start_ = std::move(start);
    tryNow();
}

std::vector<QWidget*> InPlaceRestartHold::holders() const {
    std::vector<QWidget*> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isModal() && !carried_(*window)) {
            found.push_back(window);
        }
    }
    if (QWidget* menu = QApplication::activePopupWidget()) {
        found.push_back(menu);
    }
    return found;
}

void InPlaceRestartHold::tryNow() {
    // Cleared first, so that a hide or destruction during or after this look can queue the next
    // one.
    tryQueued_ = false;
    // Each look begins with no watches; the holders found below are hooked again, so no destroyed
    // connection from this object is made twice on one window.
    for (const QPointer<QWidget>& window : watched_) {
        if (window) {
            window->removeEventFilter(this);
            disconnect(window, &QObject::destroyed, this, nullptr);
        }
    }
    watched_.clear();
    if (!start_) {
        return;
    }
    const std::vector<QWidget*> holding = holders();
    if (!holding.empty()) {
        for (QWidget* window : holding) {
            window->installEventFilter(this);
            connect(window, &QObject::destroyed, this, [this] { tryLater(); });
            watched_.emplace_back(window);
        }
        return;
    }
    // A dialog that has closed, whose event loop has not returned yet: what
    // its caller does next (another dialog, perhaps) comes first.
    if (QThread::currentThread()->loopLevel() > ownLoopLevel_) {
        loopLook_->start();
        return;
    }
    // start_ is emptied before the call, so holding() is false while the start runs and any later
    // look has nothing to run.
    std::exchange(start_, nullptr)();
}

void InPlaceRestartHold::tryLater() {
    // One queued look at a time: a dialog that hides and is then destroyed causes a single look.
    if (std::exchange(tryQueued_, true)) {
        return;
    }
    QMetaObject::invokeMethod(this, &InPlaceRestartHold::tryNow, Qt::QueuedConnection);
}

bool InPlaceRestartHold::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) {
        tryLater();
    }
    // The event is only observed; the base filter lets it through.
    return QObject::eventFilter(watched, event);
}

}  // namespace scourlet::app
