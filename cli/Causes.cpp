// Causes of failures, in a user's words.
#include "cli/Causes.h"

#include <cerrno>
#include <cstring>

namespace {

// Turns a failed job's problem code, with its errno, detail and image properties, into a sentence
// for the user. CauseOf switches on the problem; unreadable inputs and unwritable outputs go on to
// InputCause and OutputCause, as the same errno calls for different advice on either side: EISDIR
// suggests --files-from for an input, but a file name after -o for an output. An empty string
// means there is no cause to add.
std::string InputCause(int systemError)
{
    switch (systemError) {
    case ENOENT: return "there is no such file";
    case EACCES:
    case EPERM: return "you may not read it";
    case EISDIR: return "it is a folder, not a file: give a file, or use --files-from for many";
    case ENODEV: return "it is not a regular file (a device, a pipe or a socket): save it to a file first";
    // Without an errno there is nothing to explain, and strerror would word 0 as a success.
    case 0: return "";
    default: return std::string("it cannot be read: ") + std::strerror(systemError);
    }
}

std::string OutputCause(int systemError)
{
    switch (systemError) {
    case EROFS: return "the output folder is read-only: choose another with -o or --output-dir";
    case EACCES:
    case EPERM: return "you may not write in the output folder: choose another with -o or --output-dir";
    case EISDIR: return "the output is a folder: give -o a file name, or use --output-dir";
    // The file itself need not exist before it is written, so ENOENT is put down to its folder.
    case ENOENT:
    case ENOTDIR: return "the output's folder does not exist: make it, or use --output-dir, which makes it";
    case ENOSPC:
    case EDQUOT: return "the disk is full: make room, then run again with --skip-existing";
    case EFBIG: return "the output would pass the file size limit (ulimit -f)";
    case ENAMETOOLONG: return "the output's name is too long for its file system";
    case ELOOP: return "the output's name leads through a loop of links";
    case ENODEV: return "the output is not a regular file (a device, a pipe or a socket): give a file name";
    case 0: return "";
    default: return std::string("it cannot be written: ") + std::strerror(systemError);
    }
}

}  // namespace

std::string CauseOf(const ItemReport& report)
{
    const JobReport& job = report.job;
    switch (job.problem) {
    case JobProblem::None:
    case JobProblem::SameFile:
    case JobProblem::OutputExists: return "";
    case JobProblem::InputUnreadable: return InputCause(job.systemError);
    case JobProblem::NotAnImage:
        if (!job.kind.empty())
            return "it is a " + job.kind + " file: convert it to PNG, TIFF or a 24-bit BMP";
        return "it is not an image Tessaro reads (BMP, TIFF, PNG, JPEG)";
    case JobProblem::UnsupportedKind:
        // The tests run from special to general: an 8-bit BMP has its own line, other BMPs and an
        // unnamed format share the next, so the 16-bit test is reached by other formats alone.
        if (job.format == "bmp" && job.bmpBitCount == 8)
            return "8-bit palette BMP: Tessaro needs 24 bits per pixel";
        if (job.format == "bmp" || job.format.empty())
            return job.detail.empty() ? "Tessaro needs a 24-bit BMP" : job.detail + ": Tessaro needs 24 bits per pixel";
        if (job.bitsPerSample == 16)
            return "16 bits per channel: the classic filter works on 8; --auto keeps 16 bits, or convert the image "
                   "to 8 bits per channel";
        return job.detail;
    case JobProblem::InputTruncated:
        return job.detail.empty() ? "the file ends before the rows its header promises: it is cut short" : job.detail;
    case JobProblem::InputCorrupt: return job.detail.empty() ? "the file is damaged" : job.detail;
    case JobProblem::TooLarge: return job.detail.empty() ? "the image is too large to be read" : job.detail;
    case JobProblem::SizeNotSupported:
        return "an image " + std::to_string(job.width) + " pixels wide and " + std::to_string(job.height) +
               " high is not supported";
    case JobProblem::NoMemory:
        return "there is not enough memory for an image " + std::to_string(job.width) + " pixels wide";
    case JobProblem::OutputUnwritable: return OutputCause(job.systemError);
    }
    // Every case above returns, so this serves a value outside the listed problems. With no
    // default label, compilers can warn when a new problem lacks its case.
    return "";
}
