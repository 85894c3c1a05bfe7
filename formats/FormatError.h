// What went wrong with an image file: a kind the caller can act on and a
// message for the user that names the file and the problem.
#pragma once

#include <string>

namespace formats {

enum class FormatErrorKind {
    None,           // no error
    CannotOpen,     // the file cannot be opened, read or written at all
    NotThisFormat,  // the bytes are not a file of the format asked for
    Unsupported,    // a valid file of a kind Tessaro does not filter (CMYK, float, ...)
    Truncated,      // the file ends before the data it declares
    Corrupt,        // the data contradicts itself or fails a check
    TooLarge,       // the image or a block in it is past the reader's limits
};

struct FormatError {
    FormatErrorKind kind = FormatErrorKind::None;
    std::string message;  // "<file>: <problem>", one line without a line end

    explicit operator bool() const { return kind != FormatErrorKind::None; }
};

// "<name>: <problem>".
FormatError MakeError(FormatErrorKind kind, const std::string& name, const std::string& problem);

// The kind's name as a word ("truncated", "corrupt", ...), for tests and logs.
const char* ErrorKindName(FormatErrorKind kind);

}  // namespace formats
