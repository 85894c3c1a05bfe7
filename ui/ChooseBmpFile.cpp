// BMP file choice.
#include "ui/ChooseBmpFile.h"

#include <QFile>

#include "ui/platform/FileChooser.h"
#include "ui/platform/MessageBox.h"

namespace {

const QString BmpExtension = QStringLiteral("bmp");
const QString BmpFilter = QStringLiteral("BMP Images (*.bmp)");
const QString OutputPrefix = QStringLiteral("Tessaro_");
const QString OnlyBmpWarning = QStringLiteral("Only BMP image format currently supported...");

}  // namespace

int ChooseBmpFile(std::string& path, std::string& name, int open)
{
    const QString initialName = open ? QString() : OutputPrefix + QFile::decodeName(QByteArray::fromStdString(name));
    const FileChoice choice =
        ChooseFile(open ? FileChooserMode::Open : FileChooserMode::Save, initialName, BmpExtension, BmpFilter);

    // Case matters: BMP and Bmp are refused too.
    if (choice.confirmed && choice.extension != BmpExtension) {
        ShowWarningBox(OnlyBmpWarning);
        return 0;
    }
    if (!choice.confirmed)
        return 0;
    path = QFile::encodeName(choice.path).toStdString();
    name = QFile::encodeName(choice.fileName).toStdString();
    return 1;
}
