// Choosing the BMP file that the image job reads or writes, in Qt's own file
// dialog (the same on every desktop, and drivable by tests). Only a file
// name whose extension is exactly "bmp" is taken; another one is refused
// with a warning. Paths and names are bytes in the file system's encoding.
#pragma once

#include <string>

class QString;
class QWidget;

// The open dialog starts with no name. True with path and name set to the
// chosen file's full path and file name; false, with both left alone, when
// the user cancels or the name was refused.
bool ChooseBmpToRead(QWidget* parent, std::string& path, std::string& name);

// The save dialog proposes "Tessaro_" followed by name in folder. A typed
// name without an extension gets ".bmp", and an existing file is chosen only
// once the user agrees to replace it. Results as for ChooseBmpToRead.
bool ChooseBmpToWrite(QWidget* parent, const QString& folder, std::string& path, std::string& name);
