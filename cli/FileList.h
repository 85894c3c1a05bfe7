// The inputs that --files-from names: one per line, or each ended by NUL.
#pragma once

#include <string>
#include <vector>

struct FileList {
    std::vector<std::string> paths;
    std::string error;  // why the list could not be read; empty when it was
};

// "-" reads standard input. Empty entries are passed over; a line's
// carriage return before its line feed is kept, as part of the name.
FileList ReadFileList(const std::string& listPath, bool nullSeparated);
