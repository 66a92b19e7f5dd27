// InPlaceRestartHold: a start in place waits while a window is open whose
// input it does not carry over and which quitting would close unasked: a
// modal dialog (a file dialog, a confirmation, a message) or a menu. Once the
// last of them has closed, and the code that opened it has run on (an import
// chosen in a file dialog is made, a failure it meets is shown and closed
// too), the start goes ahead.
//
// Holding: every shown modal window that `carried` does not take, the open
// popup menu, and any event loop running above the application's own (that
// of a dialog that has closed but whose code still runs). It is told when a
// holding window hides or goes; only an event loop above the application's
// own with no such window shown is looked at again, every 100 ms, for as
// long as it runs. A quit of the application before then ends the hold, and
// the start is not made.
//
//   InPlaceRestartHold hold(1, [](const QWidget& w) { return carries(w); });
//   hold.whenFree([&] { noteWhatIsOpen(); QCoreApplication::quit(); });
//
// Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace scourlet::app {

class InPlaceRestartHold final : public QObject {
    Q_OBJECT
public:
    // How often an event loop above the application's own is looked at again.
    static constexpr std::chrono::milliseconds kLoopLookInterval{100};

    // `ownLoopLevel`: the event loops the application runs of its own
    // (QThread::loopLevel() in its main loop: 1). `carried`: whether a modal
    // window's input is carried over, so that it does not hold.
    InPlaceRestartHold(int ownLoopLevel, std::function<bool(const QWidget&)> carried,
                       QObject* parent = nullptr);
    ~InPlaceRestartHold() override;

    // Calls `start` now when nothing holds it, else once nothing does; a
    // second call while one waits replaces its `start`.
    void whenFree(std::function<void()> start);
    // Whether a start waits.
    bool holding() const { return static_cast<bool>(start_); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The windows that hold a start now.
    std::vector<QWidget*> holders() const;
    void tryNow();
    void tryLater();

    int ownLoopLevel_;
    std::function<bool(const QWidget&)> carried_;
    std::function<void()> start_;
    std::vector<QPointer<QWidget>> watched_;
    QTimer* loopLook_ = nullptr;
    bool tryQueued_ = false;
};

}  // namespace scourlet::app
