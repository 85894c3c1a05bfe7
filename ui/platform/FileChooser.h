// The modal file chooser: open or save, with a proposed name, a default
// extension for typed names without one, and a question before an existing
// file is chosen for saving.
#pragma once

#include <QString>

enum class FileChooserMode { Open, Save };

struct FileChoice {
    bool confirmed = false;  // false: the user cancelled
    QString path;            // full path of the chosen file
    QString fileName;        // the file name alone
    QString extension;       // after the file name's last dot; empty without a dot
};

// filter is one entry in Qt's form, "Description (*.ext)". The default
// extension (without its dot) is added only when saving.
FileChoice ChooseFile(FileChooserMode mode, const QString& initialName, const QString& defaultExtension,
                      const QString& filter);
