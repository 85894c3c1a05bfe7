// What a job found out and what stopped it, for whoever explains it to the
// user in more words than the job's own warning has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class JobProblem {
    None,
    InputUnreadable,   // the input cannot be opened or read (systemError says why)
    NotAnImage,        // not a file of a format Tessaro reads (kind may name what it is)
    UnsupportedKind,   // a file Tessaro reads, of a kind it does not filter (detail says which)
    InputTruncated,    // the file ends before the rows it declares
    InputCorrupt,      // its data contradicts itself
    TooLarge,          // its size cannot be represented or is past the limits
    SizeNotSupported,  // a width or height the filter cannot take
    NoMemory,          // the memory for the image could not be had
    SameFile,          // the output is the input
    OutputUnwritable,  // the output cannot be made or written (systemError says why)
    OutputExists,      // the output's name was taken and it was not to be replaced
};

struct JobReport {
    bool opened = false;  // the input was recognised; what follows is known
    std::string format;   // "bmp", "tiff", "png", "jpeg"
    std::int32_t width = 0;
    std::int64_t height = 0;  // rows of the first page
    int pages = 0;
    int bitsPerSample = 0;
    int channels = 0;     // 1 grey, 3 colour; an extra sample beside them is counted apart
    int bmpBitCount = 0;  // for a BMP: its bits per pixel
    std::string screen;   // the measured mode: what it measured ("screen: period 4.0 px, ...")
    std::string filter;   // the measured mode: the filter it chose

    JobProblem problem = JobProblem::None;
    int systemError = 0;             // errno behind the problem, where the system gave one
    std::string kind;                // what the input is when it is not an image Tessaro reads ("GIF")
    std::string detail;              // the reader's own words on the problem
    std::vector<std::string> notes;  // what the output could not keep, and the like
};
