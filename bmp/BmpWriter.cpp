// The writing side: provisional headers, padded rows, final headers.
#include "bmp/BmpWriter.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

#include "bmp/BmpReport.h"
#include "files/FileIo.h"

namespace {

constexpr std::uint32_t PaletteBytes = 256 * 4;

// Entry i is (i, i, i, 0): blue, green, red, reserved.
std::vector<std::uint8_t> GreyPalette()
{
    std::vector<std::uint8_t> palette(PaletteBytes);
    // In an 8-bit file each pixel is an index into this table. With entry i holding grey i, the
    // row bytes can be written as grey values unchanged: value 128 looks up bytes 512 to 515 and
    // finds 128 in all three colours.
    for (std::uint32_t i = 0; i < 256; ++i) {
        palette[4 * i + 0] = static_cast<std::uint8_t>(i);
        palette[4 * i + 1] = static_cast<std::uint8_t>(i);
        palette[4 * i + 2] = static_cast<std::uint8_t>(i);
        palette[4 * i + 3] = 0;
    }
    return palette;
}

}  // namespace

BmpWriter::BmpWriter(BmpReporter reporter) : reporter_(std::move(reporter))
{
}

BmpError BmpWriter::Create(std::int32_t width, std::int32_t bitCount, const std::string& path, bool topDown,
                           const files::OutputOptions& options)
{
    // An output begun earlier and not finished is dropped before the new arguments are even
    // checked, so a refused bit count also ends it.
    output_.Abandon();
    systemError_ = 0;
    if (bitCount != 8 && bitCount != 24) {
        bmp::Report(reporter_, "BMP format not supported: %s", path.c_str());
        return BmpError::UnsupportedBitCount;
    }
    // Comes after the bit count check, as RowBytes takes anything but 8 for 24 bits. A negative
    // width gets through here and is refused by the first WriteRows that has rows to write.
    rowBytes_ = bmp::RowBytes(width, bitCount);
    pad_ = bmp::RowPadding(rowBytes_);
    rows_ = 0;
    topDown_ = topDown;

    // 54 is the 14 and 40 bytes of the two headers; with the palette's 1024 the pixels of an 8-bit
    // file start at 1078.
    const std::uint32_t pixelOffset = 54 + (bitCount == 8 ? PaletteBytes : 0);
    file_ = bmp::FileHeader{};
    // Until Finish the headers describe a file without rows: size up to the pixel data, height 0.
    file_.size = pixelOffset;
    file_.offBits = pixelOffset;
    info_ = bmp::InfoFields{};
    info_.width = width;
    info_.height = 0;
    info_.bitCount = static_cast<std::uint16_t>(bitCount);

    const files::OutputError opened = output_.Open(path, options);
    if (opened == files::OutputError::AlreadyExists)
        return Fail(BmpError::OutputExists, output_.SystemError());
    if (opened != files::OutputError::None) {
        bmp::Report(reporter_, "Cannot open file: %s", path.c_str());
        return Fail(BmpError::CannotCreate, output_.SystemError());
    }

    const auto headers = bmp::EncodeHeaders(file_, info_);
    bool written = files::WriteFull(output_.Descriptor(), headers.data(), headers.size());
    // The palette must follow the headers directly to fill the gap up to pixelOffset, where the
    // first row goes.
    if (written && bitCount == 8) {
        const auto palette = GreyPalette();
        written = files::WriteFull(output_.Descriptor(), palette.data(), palette.size());
    }
    if (!written) {
        bmp::Report(reporter_, "Cannot write to file: %s", path.c_str());
        return Fail(BmpError::HeaderWriteFailed, errno);
    }
    return BmpError::None;
}

BmpError BmpWriter::WriteRows(const std::uint8_t* buffer, int count)
{
    if (count <= 0)
        return BmpError::None;
    BmpError error = BmpError::None;
    int systemError = 0;
    // The new total is kept apart and stored only after the write succeeds. It may not pass
    // 2147483647, the most the signed height field holds: 2147483600 rows plus 64 more is refused
    // before a byte is written.
    std::int64_t rows = 0;
    if (!IsOpen()) {
        error = BmpError::WriteFailed;
        systemError = EBADF;
    } else if (rowBytes_ < 0 || __builtin_add_overflow(rows_, count, &rows) || rows > INT32_MAX) {
        error = BmpError::SizeNotRepresentable;
    } else if (!files::WriteRows(output_.Descriptor(), buffer, static_cast<std::size_t>(rowBytes_),
                                 static_cast<std::size_t>(pad_), static_cast<std::size_t>(count))) {
        error = BmpError::WriteFailed;
        systemError = errno;
    }
    if (error != BmpError::None) {
        bmp::Report(reporter_, "Error writing to image file.");
        // One failed write gives up the whole output, including the rows already written.
        return Fail(error, systemError);
    }
    rows_ = rows;
    return BmpError::None;
}

BmpError BmpWriter::Finish()
{
    if (!IsOpen()) {
        bmp::Report(reporter_, "Error writing to image file.");
        return Fail(BmpError::WriteFailed, EBADF);
    }
    // bfSize is a 32-bit field: files past 4 GiB keep its low 32 bits, as
    // other writers do; readers go by the pixel data, not by bfSize.
    const std::int64_t pixelBytes = rows_ * (rowBytes_ + pad_);
    file_.size = static_cast<std::uint32_t>(file_.offBits + pixelBytes);
    // Ten top-down rows are stored as -10. The limit in WriteRows ensures that either sign fits.
    info_.height = static_cast<std::int32_t>(topDown_ ? -rows_ : rows_);

    const auto headers = bmp::EncodeHeaders(file_, info_);
    // Only the first 54 bytes are overwritten, so palette and rows stay as they are. sizeImage
    // remains 0, which the format allows for uncompressed pixels.
    if (lseek(output_.Descriptor(), 0, SEEK_SET) != 0 ||
        !files::WriteFull(output_.Descriptor(), headers.data(), headers.size())) {
        bmp::Report(reporter_, "Error writing to image file.");
        return Fail(BmpError::WriteFailed, errno);
    }
    // Must come last: this puts the file under its name, so the final headers have to be in it by
    // then.
    const files::OutputError committed = output_.Commit();
    if (committed == files::OutputError::AlreadyExists)
        return Fail(BmpError::OutputExists, output_.SystemError());
    if (committed != files::OutputError::None) {
        bmp::Report(reporter_, "Error writing to image file.");
        return Fail(BmpError::CommitFailed, output_.SystemError());
    }
    return BmpError::None;
}

BmpError BmpWriter::Fail(BmpError error, int systemError)
{
    // The errno arrives as an argument, fetched before Abandon runs, because the cleaning up may
    // make system calls of its own. Failures that did not come from the system pass 0.
    output_.Abandon();
    systemError_ = systemError;
    return error;
}
