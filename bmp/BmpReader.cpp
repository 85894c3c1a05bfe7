// The reading side: header checks, then rows on request.
#include "bmp/BmpFile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bmp/BmpHeaders.h"
#include "bmp/FileIo.h"

namespace {

struct InputFile {
    int fd = -1;
    bmp::FileHeader file;
    std::uint32_t infoSize = 0;  // biSize
    bmp::InfoFields info;
    std::int64_t rowBytes = 0;
    std::int64_t pad = 0;
    std::uint64_t dataStart = 0;  // where the first pixel row begins
};

InputFile input;

int FailOpen(int fd)
{
    close(fd);
    return -1;
}

std::int64_t FileSize(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Only a regular file is opened: reading a FIFO or a device could block or
// never end, and opening a device can already act on it, so anything else is
// refused before it is opened. The node can change between the look and the
// open: O_NONBLOCK keeps the open itself from waiting on a FIFO, and the open
// file is looked at again.
int OpenRegularFile(const char* path)
{
    struct stat named {};
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode))
        return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int BmpOpen(std::int32_t* width, std::int32_t* height, std::int32_t* bitCount, const char* path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0) {
        bmp::Report("Cannot open file: %s", path);
        return -1;
    }

    std::uint8_t fileBytes[bmp::FileHeaderSize];
    if (bmp::ReadFull(fd, fileBytes, sizeof fileBytes) != sizeof fileBytes) {
        bmp::Report("Cannot read file: %s", path);
        return FailOpen(fd);
    }
    const bmp::FileHeader file = bmp::DecodeFileHeader(fileBytes);
    if (file.type != bmp::Signature) {
        bmp::Report("%s is not a BMP file: %d", path, file.type);
        return FailOpen(fd);
    }

    std::uint8_t sizeBytes[4];
    if (bmp::ReadFull(fd, sizeBytes, sizeof sizeBytes) != sizeof sizeBytes) {
        bmp::Report("BMP file read error 1: %s", path);
        return FailOpen(fd);
    }
    const std::uint32_t infoSize = bmp::DecodeU32(sizeBytes);
    // Shorter headers (OS/2 and the like) lack fields this reader needs.
    if (infoSize < bmp::InfoHeaderSize) {
        bmp::Report("BMP format not supported: %s", path);
        return FailOpen(fd);
    }

    // Keep the fields of the first 40 bytes; the rest of a longer header is skipped.
    std::uint8_t fieldBytes[bmp::InfoFieldsSize];
    const std::uint64_t infoEnd = bmp::FileHeaderSize + std::uint64_t{infoSize};
    if (bmp::ReadFull(fd, fieldBytes, sizeof fieldBytes) != sizeof fieldBytes ||
        static_cast<std::uint64_t>(FileSize(fd)) < infoEnd) {
        bmp::Report("BMP file read error %d : %s", static_cast<std::int32_t>(infoSize), path);
        return FailOpen(fd);
    }
    const bmp::InfoFields info = bmp::DecodeInfoFields(fieldBytes);
    if (info.compression != 0 || (info.bitCount != 8 && info.bitCount != 24)) {
        bmp::Report("BMP format not supported: %s", path);
        return FailOpen(fd);
    }

    // Pixel data starts at bfOffBits, or right after the info header when
    // bfOffBits points into the headers. Whatever lies between (a palette,
    // a gap) is skipped.
    const std::uint64_t dataStart = std::max<std::uint64_t>(file.offBits, infoEnd);
    if (lseek(fd, static_cast<off_t>(dataStart), SEEK_SET) < 0) {
        bmp::Report("BMP file read error %d : %s", static_cast<std::int32_t>(infoSize), path);
        return FailOpen(fd);
    }

    input.fd = fd;
    input.file = file;
    input.infoSize = infoSize;
    input.info = info;
    input.rowBytes = bmp::RowBytes(info.width, info.bitCount);
    input.pad = bmp::RowPadding(input.rowBytes);
    input.dataStart = dataStart;

    *width = info.width;
    *height = info.height;
    *bitCount = info.bitCount;
    return 0;
}

int BmpReadRows(std::uint8_t* buffer, int count)
{
    if (count <= 0)
        return 0;
    const auto rowBytes = static_cast<std::size_t>(std::max<std::int64_t>(input.rowBytes, 0));
    // The padding is not checked: the last row's may be missing.
    const std::ptrdiff_t rows =
        bmp::ReadRows(input.fd, buffer, rowBytes, static_cast<std::size_t>(input.pad), static_cast<std::size_t>(count));
    if (rows != count) {
        bmp::Report("Error reading BMP file.");
        BmpClose();
        return -1;
    }
    return 0;
}

int BmpClose()
{
    if (input.fd >= 0)
        close(input.fd);
    input = InputFile{};
    return 0;
}

bool BmpInputHoldsRows(std::int64_t rows)
{
    if (input.fd < 0)
        return false;
    if (rows <= 0 || input.rowBytes <= 0)
        return true;
    // dataStart + rows * (rowBytes + pad) - pad, guarded against overflow.
    std::int64_t needed = 0;
    if (__builtin_mul_overflow(rows, input.rowBytes + input.pad, &needed) ||
        __builtin_add_overflow(needed, static_cast<std::int64_t>(input.dataStart) - input.pad, &needed))
        return false;
    return FileSize(input.fd) >= needed;
}

bool BmpIsInputFile(const char* path)
{
    struct stat open {};
    struct stat named {};
    if (input.fd < 0 || fstat(input.fd, &open) != 0 || stat(path, &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
