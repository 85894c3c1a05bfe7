// Reading a list of file names.
#include "cli/FileList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// Splits the list byte by byte at the chosen separator; end of file also closes an entry, so
// "a\n\nb" without a final line feed gives a and b. A read error sets error but leaves the paths
// gathered so far, so a caller has to test error before using them.
FileList ReadFileList(const std::string& listPath, bool nullSeparated)
{
    FileList list;
    const bool fromStdin = listPath == "-";
    // Owns only a file opened here: stdin stays outside it and is not closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(fromStdin ? nullptr : std::fopen(listPath.c_str(), "rb"),
                                                           &std::fclose);
    std::FILE* const file = fromStdin ? stdin : opened.get();
    if (file == nullptr) {
        list.error = "cannot read the list " + listPath + ": " + std::strerror(errno);
        return list;
    }
    const int end = nullSeparated ? '\0' : '\n';
    std::string entry;
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        if (c == EOF || c == end) {
            if (!entry.empty())
                list.paths.push_back(std::move(entry));
            entry.clear();
            if (c == EOF)
                break;
            continue;
        }
        entry.push_back(static_cast<char>(c));
    }
    if (std::ferror(file))
        list.error = "cannot read the list " + (fromStdin ? std::string("on standard input") : listPath) + ": " +
                     std::strerror(errno);
    return list;
}
