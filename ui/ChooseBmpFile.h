// Choosing the BMP file that the image job reads or writes.
#pragma once

#include <string>

// Shows the file chooser in open mode (open nonzero, starting with no name)
// or in save mode (proposing "Tessaro_" followed by name). Returns 1 with
// path and name set to the chosen file's full path and file name, as bytes
// in the file system's encoding. Returns 0 and leaves both alone when the
// user cancels, or after a warning when the file name's extension is not
// exactly "bmp".
int ChooseBmpFile(std::string& path, std::string& name, int open);
