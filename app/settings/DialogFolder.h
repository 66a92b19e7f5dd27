// Where a file dialog opens: the folder the user last chose a file in through
// the same owner, else the home folder. Never the program's working folder,
// which for a program started from a menu says nothing about the user's files.
// It is the dialogs' only memory of folders, and lives no longer than the
// program: start() first turns off Qt's own, which every QFileDialog would
// otherwise write into the QtProject.conf that all the user's Qt programs
// share in $XDG_CONFIG_HOME (the folders browsed, the last one visited).
//
//   dialog.setDirectory(folder_.start());
//   ...
//   folder_.remember(dialog.selectedFiles().constFirst());
#pragma once

#include <QString>

namespace scourlet::app {

class DialogFolder {
public:
    // The last folder remembered while it still exists, else the home folder.
    // Call it before the dialog is made.
    QString start() const;
    // Remembers the folder that holds `chosenFile`.
    void remember(const QString& chosenFile);

private:
    QString last_;
};

}  // namespace scourlet::app
