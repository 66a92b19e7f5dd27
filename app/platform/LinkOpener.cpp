#include "app/platform/LinkOpener.h"

#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace scourlet::app {

namespace {

constexpr int kQueryMilliseconds = 3000;

// A desktop entry's id names its file under an applications folder, where a
// "-" may stand for a subfolder ("kde-kmail.desktop" for "kde/kmail.desktop").
bool isInstalledDesktopEntry(const QString& id) {
    if (!id.endsWith(QStringLiteral(".desktop")) || id.contains(QLatin1Char('/'))) {
        return false;
    }
    if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id).isEmpty()) {
        return true;
    }
    for (qsizetype dash = id.indexOf(QLatin1Char('-')); dash > 0;
         dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
        QString nested = id;
        nested[dash] = QLatin1Char('/');
        if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, nested).isEmpty()) {
            return true;
        }
    }
    return false;
}

bool isOpenableLink(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http") ||
                             scheme == QStringLiteral("mailto"));
}

// The launcher for `url` with its input, output and errors on the null
// device; not started.
void prepareLauncher(QProcess& launcher, const QString& program, const QUrl& url) {
    launcher.setProgram(program);
    launcher.setArguments({QString::fromLatin1(url.toEncoded())});
    launcher.setStandardInputFile(QProcess::nullDevice());
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
}

}  // namespace

bool hasMailProgram() {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) {
        return false;
    }
    QProcess query;
    query.setProgram(xdgMime);
    query.setArguments({QStringLiteral("query"), QStringLiteral("default"),
                        QStringLiteral("x-scheme-handler/mailto")});
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start();
    if (!query.waitForFinished(kQueryMilliseconds)) {
        query.kill();
        query.waitForFinished(kQueryMilliseconds);
        return false;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        return false;
    }
    // One id, or nothing when no program is set.
    const QString answer = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    return isInstalledDesktopEntry(answer.section(QLatin1Char('\n'), 0, 0).trimmed());
}

void openLinkWatched(const QUrl& url, std::chrono::milliseconds watch, LinkOpened done) {
    if (!isOpenableLink(url)) {
        done(false);
        return;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        done(false);
        return;
    }
    // The application owns the launcher until it exits, also after the watch:
    // a launcher that stays is left running, and reaped when it ends.
    auto* launcher = new QProcess(QCoreApplication::instance());
    prepareLauncher(*launcher, xdgOpen, url);
    // The first of the exit, a failure to start and the end of the watch answers.
    auto pending = std::make_shared<LinkOpened>(std::move(done));
    auto answer = [pending](bool opened) {
        if (*pending) {
            const LinkOpened told = std::exchange(*pending, nullptr);
            told(opened);
        }
    };
    QObject::connect(launcher, &QProcess::finished, launcher,
                     [launcher, answer](int code, QProcess::ExitStatus status) {
                         answer(status == QProcess::NormalExit && code == 0);
                         launcher->deleteLater();
                     });
    QObject::connect(launcher, &QProcess::errorOccurred, launcher,
                     [launcher, answer](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             answer(false);
                             launcher->deleteLater();
                         }
                     });
    QTimer::singleShot(watch, Qt::PreciseTimer, launcher, [answer] { answer(true); });
    launcher->start();
}

void openLink(const QUrl& url, LinkOpened done) {
    openLinkWatched(url, kLauncherWatch, std::move(done));
}

bool openMailLink(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QStringLiteral("mailto") || !hasMailProgram()) {
        return false;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        return false;
    }
    QProcess launcher;
    prepareLauncher(launcher, xdgOpen, url);
    return launcher.startDetached();
}

}  // namespace scourlet::app
