// What the tray tests share: on the X server, trayer and the program's
// windows (its docked icon and its menu); on the private session bus that
// run-with-session-bus.sh hands over, programs started on it, the watcher
// and the program's exported menu read and clicked as a tray host does, and
// a notification server that records what it is asked.
//
//   class MyTrayTest : public TrayBus { ... };
//   QVERIFY(connectToTestBus());
//   QVERIFY(startProgram(home, app));
//   QVERIFY(itemRegistered(kLimitMs));
//   click(shownRow(QStringLiteral("Quit Scourlet"))->id);
#pragma once

#include <csignal>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "e2e/DesktopTools.h"

namespace scourlet::app {

inline constexpr int kStartLimitMs = 60000;  // a sanitizer build on a busy machine starts slowly
inline constexpr int kLimitMs = 15000;

inline const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The program's windows that are mapped now, split into its tray icon (small)
// and its menu (tall).
std::optional<testing::XWindow> programWindow(bool menu);
bool xdotool(const QStringList& arguments);
// Moves the pointer to the middle of `window` and clicks `button` ("1": the
// left one) there.
bool clickOn(const testing::XWindow& window, const QString& button);
// Starts trayer and waits for its panel; false when it did not appear.
bool startTrayer(QProcess& tray);

// Ends a helper program started by a test, whatever happened.
struct Stopped {
    QProcess& process;
    ~Stopped() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
};

// What a program has written to standard error so far, left to be read again.
inline QString errorsSoFar(QProcess& process) {
    process.setReadChannel(QProcess::StandardError);
    return QString::fromUtf8(process.peek(1 << 20));
}

inline QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One row of an exported menu, as GetLayout gives it.
struct ExportedRow {
    int id = 0;
    QString label;
    bool visible = true;
    bool separator = false;
    int toggleState = -1;
};

// A notification server on the private bus, recording what it is asked, for
// as long as it lives.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit RecordingNotificationServer(QDBusConnection bus) : bus_(std::move(bus)) {
        serving_ = bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                       QDBusConnection::ExportAllSlots) &&
                   bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~RecordingNotificationServer() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    bool serving() const { return serving_; }

    struct Shown {
        uint id = 0;
        QString summary;
        QString body;
    };
    QList<Shown> shown;
    QList<uint> closed;

    // The id of the first notification with this summary; 0 when none.
    uint idOf(const QString& summary) const {
        for (const Shown& notification : shown) {
            if (notification.summary == summary) {
                return notification.id;
            }
        }
        return 0;
    }
    // The id of the program's notice that no tray shows its icon, once it
    // is given; 0 when it was not within `limitMs`.
    uint noTrayNotice(int limitMs) const {
        const QString title = QStringLiteral("Scourlet is running");
        testing::waitUntil([&] { return idOf(title) != 0; }, limitMs);
        return idOf(title);
    }

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        shown.append({static_cast<uint>(shown.size()) + 1, summary, body});
        return shown.last().id;
    }
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    QDBusConnection bus_;
    bool serving_ = false;
};

class TrayBus : public QObject {
    Q_OBJECT
public:
    // Connects to the private bus; false when there is none.
    bool connectToTestBus();

    // Starts a program of the tray on the private bus.
    bool startOnBus(QProcess& process, const QString& program, const QStringList& arguments);
    // Starts gtk-sni-tray-standalone, with its own watcher or with the one on
    // the bus, and waits until it is registered as the host.
    bool startTray(QProcess& tray, bool withWatcher);
    // Starts the program over `home` on the private bus, and waits until it is
    // ready.
    bool startProgram(const testing::ProgramHome& home, QProcess& app);
    bool watcherPresent();
    bool hostRegistered();
    // Waits until the watcher lists an item and reads it and its menu's path.
    bool itemRegistered(int limitMs);
    QDBusMessage callMenu(const QString& method, const QVariantList& arguments);
    QList<ExportedRow> layout();
    // The shown row with this label as the host shows it, or nothing.
    std::optional<ExportedRow> shownRow(const QString& label);
    bool rowAppears(const QString& label) {
        return testing::waitUntil([&] { return shownRow(label).has_value(); }, kLimitMs, 100);
    }
    bool rowGoes(const QString& label) {
        return testing::waitUntil([&] { return !shownRow(label).has_value(); }, kLimitMs, 100);
    }
    void click(int id);
    void open();

protected:
    QString busAddress_;
    QDBusConnection bus_{QStringLiteral("none")};
    QString item_;
    QString menuPath_;
};

}  // namespace scourlet::app
