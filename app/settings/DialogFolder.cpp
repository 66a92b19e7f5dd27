#include "app/settings/DialogFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace scourlet::app {

namespace {

// QFileDialog reads and writes its history through QSettings(UserScope,
// "QtProject"); pointed at a folder that cannot exist (below a device file),
// those settings read as empty and are never written. Nothing else of the
// program keeps QSettings.
void keepNoQtDialogHistory() {
    static const bool done = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("/dev/null"));
        return true;
    }();
    (void)done;
}

}  // namespace

QString DialogFolder::start() const {
    keepNoQtDialogHistory();
    if (!last_.isEmpty() && QFileInfo(last_).isDir()) {
        return last_;
    }
    return QDir::homePath();
}

void DialogFolder::remember(const QString& chosenFile) {
    if (!chosenFile.isEmpty()) {
        last_ = QFileInfo(chosenFile).absolutePath();
    }
}

}  // namespace scourlet::app
