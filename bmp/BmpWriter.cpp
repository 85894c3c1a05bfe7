// The writing side: provisional headers, padded rows, final headers. The
// file is built unseen beside its destination and moved under its name only
// when it is complete, so a failed or interrupted job never leaves a
// half-written file that looks finished, nor harms an earlier file of that name.
#include "bmp/BmpFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bmp/BmpHeaders.h"
#include "bmp/FileIo.h"

namespace {

constexpr std::uint32_t PaletteBytes = 256 * 4;

struct OutputFile {
    int fd = -1;
    // The destination's folder, held open: the unfinished file is found there
    // to be dropped even if the folder is moved or renamed meanwhile.
    int folderFd = -1;
    std::string path;      // the name the finished file takes
    std::string tempName;  // the file's own name in its folder while unfinished; empty while it has none
    bmp::FileHeader file;
    bmp::InfoFields info;
    std::int64_t rowBytes = 0;
    std::int64_t pad = 0;
    std::int64_t rows = 0;
    bool topDown = false;
};

OutputFile output;

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// TESSARO_NO_TMPFILE=1 makes every unfinished file take a hidden name from
// the start, as on file systems without unnamed files, so that path can be
// checked anywhere.
bool UnnamedFilesDisabled()
{
    const char* value = std::getenv("TESSARO_NO_TMPFILE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The longest file name the folder takes.
std::size_t NameMaxIn(int folderFd)
{
    const long max = fpathconf(folderFd, _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

// A hidden name beside the destination that nothing else uses,
// ".name.XXXXXXXX". A name near the folder's limit is shortened to leave room
// for the dots and the random part, never inside a UTF-8 sequence.
std::string HiddenNameFor(const std::string& fileName, std::size_t nameMax)
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t RandomChars = 8;
    constexpr std::size_t Added = 2 + RandomChars;  // the two dots and the random part
    std::size_t keep = fileName.size();
    if (keep + Added > nameMax) {
        keep = nameMax > Added ? nameMax - Added : 0;
        while (keep > 0 && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80)
            --keep;
    }
    std::string name = "." + fileName.substr(0, keep) + ".";
    for (std::size_t k = 0; k < RandomChars; ++k)
        name += digits[random() % (sizeof digits - 1)];
    return name;
}

// An unnamed file in the destination's folder (O_TMPFILE) vanishes by itself
// if the process dies. Where the file system cannot make one, a hidden named
// file stands in.
bool OpenUnfinishedFile(OutputFile& out)
{
    out.folderFd = open(FolderOf(out.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (out.folderFd < 0)
        return false;
    if (!UnnamedFilesDisabled()) {
        out.fd = openat(out.folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (out.fd >= 0)
            return true;
    }
    const std::size_t nameMax = NameMaxIn(out.folderFd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = HiddenNameFor(FileNameOf(out.path), nameMax);
        out.fd = openat(out.folderFd, candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (out.fd >= 0) {
            out.tempName = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    close(out.folderFd);
    out.folderFd = -1;
    return false;
}

// Links the unnamed output file under name; false with errno set, EEXIST
// when the name is taken.
bool LinkUnnamedFile(int folderFd, const char* name)
{
    const std::string procPath = "/proc/self/fd/" + std::to_string(output.fd);
    if (linkat(AT_FDCWD, procPath.c_str(), folderFd, name, AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // Without /proc: linking by descriptor needs a privilege that most lack.
    return linkat(output.fd, "", folderFd, name, AT_EMPTY_PATH) == 0;
}

// Gives an unnamed file a hidden name beside its destination.
bool NameUnfinishedFile()
{
    const std::size_t nameMax = NameMaxIn(output.folderFd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = HiddenNameFor(FileNameOf(output.path), nameMax);
        if (LinkUnnamedFile(output.folderFd, candidate.c_str())) {
            output.tempName = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Puts the complete file under the name the caller gave, not into the folder
// held open: a folder moved away meanwhile no longer holds that name. An
// unnamed file takes a free name in one step, so nothing else ever shows;
// an earlier file of that name is replaced in one step by a rename.
bool PutUnderItsName()
{
    const int fd = output.fd;
    if (output.tempName.empty()) {
        struct stat own {};
        if (fstat(fd, &own) == 0 && LinkUnnamedFile(AT_FDCWD, output.path.c_str())) {
            output.fd = -1;
            if (close(fd) == 0)
                return true;
            // A late write error: take back the name just given, if it is still this file's.
            struct stat named {};
            if (stat(output.path.c_str(), &named) == 0 && named.st_dev == own.st_dev && named.st_ino == own.st_ino)
                unlink(output.path.c_str());
            return false;
        }
        if (errno != EEXIST || !NameUnfinishedFile())
            return false;
    }
    output.fd = -1;
    return close(fd) == 0 && renameat(output.folderFd, output.tempName.c_str(), AT_FDCWD, output.path.c_str()) == 0;
}

// Only a new name or a regular file can take the finished file: moving it
// over a device, a FIFO or a folder would replace that node, not write to it.
bool CanTakeRegularFile(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

std::vector<std::uint8_t> GreyPalette()
{
    std::vector<std::uint8_t> palette(PaletteBytes);
    for (std::uint32_t i = 0; i < 256; ++i) {
        palette[4 * i + 0] = static_cast<std::uint8_t>(i);
        palette[4 * i + 1] = static_cast<std::uint8_t>(i);
        palette[4 * i + 2] = static_cast<std::uint8_t>(i);
        palette[4 * i + 3] = 0;
    }
    return palette;
}

int FailWrite()
{
    bmp::Report("Error writing to image file.");
    BmpAbandon();
    return -1;
}

}  // namespace

int BmpCreate(std::int32_t width, std::int32_t bitCount, const char* path, bool topDown)
{
    OutputFile created;
    created.path = path;
    created.rowBytes = bmp::RowBytes(width, bitCount);
    created.pad = bmp::RowPadding(created.rowBytes);
    created.topDown = topDown;

    const std::uint32_t pixelOffset = 54 + (bitCount == 8 ? PaletteBytes : 0);
    created.file.size = pixelOffset;
    created.file.offBits = pixelOffset;
    created.info.width = width;
    created.info.height = 0;
    created.info.bitCount = static_cast<std::uint16_t>(bitCount);

    if (!CanTakeRegularFile(created.path) || !OpenUnfinishedFile(created)) {
        bmp::Report("Cannot open file: %s", path);
        return -1;
    }
    output = std::move(created);

    const auto headers = bmp::EncodeHeaders(output.file, output.info);
    bool written = bmp::WriteFull(output.fd, headers.data(), headers.size());
    if (written && bitCount == 8) {
        const auto palette = GreyPalette();
        written = bmp::WriteFull(output.fd, palette.data(), palette.size());
    }
    if (!written) {
        bmp::Report("Cannot write to file: %s", path);
        BmpAbandon();
        return -1;
    }
    return 0;
}

int BmpWriteRows(const std::uint8_t* buffer, int count)
{
    if (output.rowBytes < 0 && count > 0)
        return FailWrite();
    if (count <= 0)
        return 0;
    if (!bmp::WriteRows(output.fd, buffer, static_cast<std::size_t>(output.rowBytes),
                        static_cast<std::size_t>(output.pad), static_cast<std::size_t>(count)))
        return FailWrite();
    output.rows += count;
    return 0;
}

int BmpFinish()
{
    // bfSize is a 32-bit field: files past 4 GiB keep its low 32 bits, as
    // other writers do; readers go by the pixel data, not by bfSize.
    const std::int64_t pixelBytes = output.rows * (output.rowBytes + output.pad);
    output.file.size = static_cast<std::uint32_t>(output.file.offBits + pixelBytes);
    output.info.height = static_cast<std::int32_t>(output.topDown ? -output.rows : output.rows);

    const auto headers = bmp::EncodeHeaders(output.file, output.info);
    if (lseek(output.fd, 0, SEEK_SET) != 0 || !bmp::WriteFull(output.fd, headers.data(), headers.size()) ||
        !PutUnderItsName())
        return FailWrite();
    close(output.folderFd);
    output = OutputFile{};
    return 0;
}

void BmpAbandon()
{
    if (output.fd >= 0)
        close(output.fd);
    if (!output.tempName.empty())
        unlinkat(output.folderFd, output.tempName.c_str(), 0);
    if (output.folderFd >= 0)
        close(output.folderFd);
    output = OutputFile{};
}
