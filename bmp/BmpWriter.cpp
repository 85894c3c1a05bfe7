// The writing side: provisional headers, padded rows, final headers. The
// file is built unseen beside its destination and moved under its name only
// when it is complete, so a failed or interrupted job never leaves a
// half-written file that looks finished, nor harms an earlier file of that name.
#include "bmp/BmpFile.h"

#include <cerrno>
#include <cstdio>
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
    std::string path;      // the name the finished file takes
    std::string tempPath;  // the file's own name while unfinished; empty while it has none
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

// A name beside the destination that nothing else uses: ".name.XXXXXX".
std::string TempNameBeside(const std::string& path)
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = FolderOf(path) + "/." + FileNameOf(path) + ".";
    for (int k = 0; k < 8; ++k)
        name += digits[random() % (sizeof digits - 1)];
    return name;
}

// An unnamed file in the destination's folder (O_TMPFILE) vanishes by itself
// if the process dies. Where the file system cannot make one, a hidden named
// file stands in.
int CreateUnfinishedFile(const std::string& path, std::string& tempPath)
{
    const int fd = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0)
        return fd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TempNameBeside(path);
        const int named = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (named >= 0) {
            tempPath = std::move(candidate);
            return named;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Gives an unnamed file a hidden name beside its destination.
bool NameUnfinishedFile()
{
    if (!output.tempPath.empty())
        return true;
    const std::string procPath = "/proc/self/fd/" + std::to_string(output.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TempNameBeside(output.path);
        if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            linkat(output.fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0) {
            output.tempPath = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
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

    created.fd = CanTakeRegularFile(created.path) ? CreateUnfinishedFile(created.path, created.tempPath) : -1;
    if (created.fd < 0) {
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
    if (!bmp::WriteRows(output.fd, buffer, static_cast<std::size_t>(output.rowBytes), static_cast<std::size_t>(output.pad),
                        static_cast<std::size_t>(count)))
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
        !NameUnfinishedFile())
        return FailWrite();
    const int fd = output.fd;
    output.fd = -1;
    if (close(fd) != 0 || rename(output.tempPath.c_str(), output.path.c_str()) != 0)
        return FailWrite();
    output = OutputFile{};
    return 0;
}

void BmpAbandon()
{
    if (output.fd >= 0)
        close(output.fd);
    if (!output.tempPath.empty())
        unlink(output.tempPath.c_str());
    output = OutputFile{};
}
