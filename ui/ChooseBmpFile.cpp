// BMP file choice.
#include "ui/ChooseBmpFile.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/WarningBox.h"

namespace {

const QString BmpExtension = QStringLiteral("bmp");
const QString BmpFilter = QStringLiteral("BMP Images (*.bmp)");
const QString OutputPrefix = QStringLiteral("Tessaro_");
const QString OnlyBmpWarning = QStringLiteral("Only BMP image format currently supported...");

// The text after the file name's last dot; dots in folder names do not count.
QString FileNameExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

bool Choose(QFileDialog& dialog, std::string& path, std::string& name)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Any name may be chosen; whoever opens the file says if it is missing.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(BmpFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString chosen = dialog.selectedFiles().constFirst();
    const QString fileName = QFileInfo(chosen).fileName();
    // Case matters: BMP and Bmp are refused too.
    if (FileNameExtension(fileName) != BmpExtension) {
        ShowWarningBox(dialog.parentWidget(), OnlyBmpWarning);
        return false;
    }
    path = QFile::encodeName(chosen).toStdString();
    name = QFile::encodeName(fileName).toStdString();
    return true;
}

}  // namespace

bool ChooseBmpToRead(QWidget* parent, std::string& path, std::string& name)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return Choose(dialog, path, name);
}

bool ChooseBmpToWrite(QWidget* parent, const QString& folder, std::string& path, std::string& name)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(BmpExtension);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    dialog.selectFile(OutputPrefix + QFile::decodeName(QByteArray::fromStdString(name)));
    return Choose(dialog, path, name);
}
