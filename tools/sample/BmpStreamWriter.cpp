/*
 * Writes a BMP as a stream: the constructor writes the whole header from the known size, each Put
 * appends one padded row, and Finish closes the file. Rows must come bottom row first, exactly
 * height of them, before Finish. A file_ that is not null marks an unfinished output, which the
 * destructor closes and deletes.
 */
#include "tools/sample/BmpStreamWriter.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Stores the low byte first, as BMP requires, whatever the byte order of the machine.
void Put16(std::uint8_t* at, std::uint32_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Rows are padded to a multiple of 4 bytes.
std::uint32_t PaddedRowBytes(std::int32_t width)
{
    // A width of 5 needs 15 bytes; 15 + 3 = 18, and clearing the low two bits gives 16.
    return (3 * static_cast<std::uint32_t>(width) + 3) & ~3u;
}

}  // namespace

BmpStreamWriter::BmpStreamWriter(const std::string& path, std::int32_t width, std::int32_t height)
    : path_(path), width_(width), height_(height)
{
    // The limit leaves room for the 54 header bytes, so the file size stays below 2^31.
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(PaddedRowBytes(width)) * height > 0x7FFF'0000u)
        throw std::runtime_error(path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels is too large for a BMP file");
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));

    // BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40 bytes).
    const std::uint32_t imageBytes = PaddedRowBytes(width) * static_cast<std::uint32_t>(height);
    std::uint8_t header[54] = {'B', 'M'};
    Put32(header + 2, 54 + imageBytes);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, static_cast<std::uint32_t>(width));
    // A positive height declares the rows bottom-up.
    Put32(header + 22, static_cast<std::uint32_t>(height));
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, imageBytes);
    Put32(header + 38, 2835);  // 72 dpi in pixels per metre, as most tools write
    Put32(header + 42, 2835);
    // A constructor that throws never runs its destructor, so Fail has to close and delete the
    // file itself.
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header)
        Fail("write");
}

BmpStreamWriter::~BmpStreamWriter()
{
    if (file_) {
        std::fclose(file_);
        std::remove(path_.c_str());
    }
}

void BmpStreamWriter::Put(std::span<const std::uint8_t> bgr)
{
    if (rowsWritten_ == height_)
        throw std::logic_error(path_ + ": more rows than the image holds");
    static constexpr std::uint8_t padding[3] = {};
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width_);
    // Reads 3 * width bytes without looking at the span's size, so the caller must supply a full
    // row.
    if (std::fwrite(bgr.data(), 1, rowBytes, file_) != rowBytes ||
        std::fwrite(padding, 1, PaddedRowBytes(width_) - rowBytes, file_) != PaddedRowBytes(width_) - rowBytes)
        Fail("write");
    ++rowsWritten_;
}

void BmpStreamWriter::Finish()
{
    // file_ is still set when this throws, so the destructor removes the partial file.
    if (rowsWritten_ != height_)
        throw std::logic_error(path_ + ": the image is missing rows");
    std::FILE* file = file_;
    // Cleared first, because the stream is gone even when fclose fails and must not be closed
    // again.
    file_ = nullptr;
    // fclose flushes the last buffered bytes, so a full disk may show up only here.
    if (std::fclose(file) != 0) {
        const int error = errno;
        std::remove(path_.c_str());
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(error));
    }
}

void BmpStreamWriter::Fail(const char* what)
{
    // Saved at once, since fclose and remove may overwrite errno.
    const int error = errno;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(path_.c_str());
    throw std::runtime_error(std::string("cannot ") + what + " " + path_ + ": " + std::strerror(error));
}
