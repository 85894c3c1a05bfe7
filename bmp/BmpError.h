// What can go wrong reading or writing a BMP file, one value per problem,
// and who hears of it. Each failure is also reported as one line, the
// module's report to the developer, on stderr unless the caller hands a
// reporter of its own.
#pragma once

#include <functional>
#include <string>

enum class BmpError {
    None = 0,

    // Reading, in the order the file is checked.
    CannotOpen,              // missing, unreadable, or not a regular file
    FileHeaderTruncated,     // fewer than the 14 bytes of the file header
    NotBmp,                  // the first two bytes are not "BM"
    InfoSizeTruncated,       // the file ends inside biSize
    UnsupportedInfoHeader,   // biSize below 40: a header without the fields read here
    InfoHeaderTruncated,     // the file ends inside the info header
    UnsupportedCompression,  // biCompression is not 0 (BI_RGB)
    UnsupportedBitCount,     // neither 8 nor 24 bits per pixel
    RowsTruncated,           // the file ends inside a row asked for
    ReadFailed,              // the system reported a read error

    // Writing.
    CannotCreate,       // the output cannot be begun (BmpWriter::OutputFailure says why)
    HeaderWriteFailed,  // the provisional headers or the palette could not be written
    WriteFailed,        // a row or the final headers could not be written
    OutputExists,       // the name is taken and the output does not replace
    CommitFailed,       // the complete file could not be synced or put under its name

    // Either side: a negative width, whose rows have no size, or more rows
    // than the header's height field holds.
    SizeNotRepresentable,
};

// Takes each report line, without a line end. An empty reporter keeps quiet.
using BmpReporter = std::function<void(const std::string& line)>;

// The default reporter: the line and a line end on stderr.
void ReportOnStderr(const std::string& line);
