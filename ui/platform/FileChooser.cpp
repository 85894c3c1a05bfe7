// File chooser on Qt's own file dialog, the same on every desktop (and
// drivable by tests, which the desktops' native dialogs are not).
#include "ui/platform/FileChooser.h"

#include <QFileDialog>
#include <QFileInfo>

#include "ui/platform/Application.h"

namespace {

// The text after the last dot of the file name; dots in folder names do not
// count.
QString FileNameExtension(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

}  // namespace

FileChoice ChooseFile(FileChooserMode mode, const QString& initialName, const QString& defaultExtension,
                      const QString& filter)
{
    const bool saving = mode == FileChooserMode::Save;
    QFileDialog dialog(OwnerWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Any name may be chosen; whoever opens the file says if it is missing.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    if (saving)
        dialog.setDefaultSuffix(defaultExtension);
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    return {true, path, QFileInfo(path).fileName(), FileNameExtension(path)};
}
