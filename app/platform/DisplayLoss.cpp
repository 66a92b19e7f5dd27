#include "app/platform/DisplayLoss.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include <QGuiApplication>

// Last: Xlib defines names (Bool, Status) that Qt's headers use.
#include <X11/Xlib.h>

namespace scourlet::app {

namespace {

std::atomic<void (*)()> gGone{nullptr};

void goneOnce() {
    if (void (*gone)() = gGone.exchange(nullptr)) {
        gone();
    }
}

// What exit() runs first, having been registered last of all handlers that
// matter: the settings stores and the core's objects are made before it.
extern "C" void onExit() {
    goneOnce();
}

extern "C" int onXlibConnectionLost(Display*) {
    goneOnce();
    ::_exit(1);
}

}  // namespace

void watchDisplayLoss(void (*gone)()) {
    static const bool registered = std::atexit(onExit) == 0;
    static_cast<void>(registered);
    gGone.store(gone);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        XSetIOErrorHandler(onXlibConnectionLost);
    }
}

void stopWatchingDisplayLoss() {
    gGone.store(nullptr);
}

bool isWatchedDisplayLossMessage(const QString& message) {
    return gGone.load() != nullptr &&
           (message.startsWith(QLatin1String("The X11 connection broke")) ||
            message.startsWith(QLatin1String("The Wayland connection broke")));
}

}  // namespace scourlet::app
