// The reading side: header checks in file order, then rows on request.
#include "bmp/BmpReader.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "bmp/BmpHeaders.h"
#include "bmp/BmpReport.h"
#include "files/FileIo.h"
#include "files/InputFile.h"

BmpReader::BmpReader(BmpReporter reporter) : reporter_(std::move(reporter))
{
}

BmpError BmpReader::Open(const std::string& path)
{
    // From here on the old file and its size are gone, so a failed Open leaves the reader empty,
    // not on the previous picture.
    Close();
    const char* const name = path.c_str();
    fd_ = files::OpenRegularFile(path);
    if (!fd_.IsOpen()) {
        // Taken before the report, since formatting and printing a line may change errno.
        systemError_ = errno;
        bmp::Report(reporter_, "Cannot open file: %s", name);
        return BmpError::CannotOpen;
    }

    // Bytes that do not come: the file ends there, or the system failed.
    const auto missing = [this](ssize_t got, BmpError truncated) {
        // A count of zero or more is a file that ended early, so each caller names the part that
        // was cut; only a negative count is a system error.
        if (got >= 0)
            return FailOpen(truncated);
        systemError_ = errno;
        return FailOpen(BmpError::ReadFailed);
    };

    std::uint8_t fileBytes[bmp::FileHeaderSize];
    if (const ssize_t got = files::ReadFull(fd_.Get(), fileBytes, sizeof fileBytes); got != sizeof fileBytes) {
        bmp::Report(reporter_, "Cannot read file: %s", name);
        return missing(got, BmpError::FileHeaderTruncated);
    }
    const bmp::FileHeader file = bmp::DecodeFileHeader(fileBytes);
    if (file.type != bmp::Signature) {
        bmp::Report(reporter_, "%s is not a BMP file: %d", name, file.type);
        return FailOpen(BmpError::NotBmp);
    }

    std::uint8_t sizeBytes[4];
    if (const ssize_t got = files::ReadFull(fd_.Get(), sizeBytes, sizeof sizeBytes); got != sizeof sizeBytes) {
        bmp::Report(reporter_, "BMP file read error 1: %s", name);
        return missing(got, BmpError::InfoSizeTruncated);
    }
    const std::uint32_t infoSize = bmp::DecodeU32(sizeBytes);
    // Shorter headers (OS/2 and the like) lack fields this reader needs.
    if (infoSize < bmp::InfoHeaderSize) {
        bmp::Report(reporter_, "BMP format not supported: %s", name);
        return FailOpen(BmpError::UnsupportedInfoHeader);
    }

    // Keep the fields of the first 40 bytes; the rest of a longer header is skipped.
    std::uint8_t fieldBytes[bmp::InfoFieldsSize];
    // Added in 64 bits, because a biSize close to 4 GiB plus 14 would wrap round in 32. A 40-byte
    // header ends at 54, a 124-byte one at 138.
    const std::uint64_t infoEnd = bmp::FileHeaderSize + std::uint64_t{infoSize};
    // The read covers only the first 40 bytes of the header, so the file size is compared as well.
    // With biSize 124 and a file of 100 bytes the read succeeds, but 100 < 138 makes it
    // InfoHeaderTruncated.
    if (const ssize_t got = files::ReadFull(fd_.Get(), fieldBytes, sizeof fieldBytes);
        got != sizeof fieldBytes || static_cast<std::uint64_t>(files::FileSize(fd_.Get())) < infoEnd) {
        bmp::Report(reporter_, "BMP file read error %d : %s", static_cast<std::int32_t>(infoSize), name);
        return missing(got, BmpError::InfoHeaderTruncated);
    }
    // biBitCount comes before biCompression in the file.
    const bmp::InfoFields info = bmp::DecodeInfoFields(fieldBytes);
    if (info.bitCount != 8 && info.bitCount != 24) {
        bmp::Report(reporter_, "BMP format not supported: %s", name);
        return FailOpen(BmpError::UnsupportedBitCount);
    }
    if (info.compression != 0) {
        bmp::Report(reporter_, "BMP format not supported: %s", name);
        return FailOpen(BmpError::UnsupportedCompression);
    }

    // Pixel data starts at bfOffBits, or right after the info header when
    // bfOffBits points into the headers. Whatever lies between (a palette,
    // a gap) is skipped.
    const std::uint64_t dataStart = std::max<std::uint64_t>(file.offBits, infoEnd);
    // Seeking past the end of a file succeeds, so a bfOffBits that is too large passes here and
    // shows up in HoldsRows or in the first read.
    if (lseek(fd_.Get(), static_cast<off_t>(dataStart), SEEK_SET) < 0) {
        bmp::Report(reporter_, "BMP file read error %d : %s", static_cast<std::int32_t>(infoSize), name);
        return missing(-1, BmpError::ReadFailed);
    }

    // Set only once every check has passed, so the getters never show the size of a rejected file.
    width_ = info.width;
    height_ = info.height;
    bitCount_ = info.bitCount;
    // A width of 5 at 24 bits gives 15 bytes and 1 of padding. A negative width is not refused
    // here; ReadRows and SkipRows answer it with SizeNotRepresentable.
    rowBytes_ = bmp::RowBytes(info.width, info.bitCount);
    pad_ = bmp::RowPadding(rowBytes_);
    dataStart_ = dataStart;
    return BmpError::None;
}

BmpError BmpReader::FailOpen(BmpError error)
{
    // Close leaves systemError_ alone, so an errno stored just before is still there for the
    // caller.
    Close();
    return error;
}

BmpError BmpReader::ReadRows(std::uint8_t* buffer, int count, int* rowsRead)
{
    // Cleared before anything can return, so the caller finds a valid count on each way out.
    if (rowsRead != nullptr)
        *rowsRead = 0;
    if (count <= 0)
        return BmpError::None;
    BmpError error = BmpError::None;
    if (!IsOpen()) {
        systemError_ = EBADF;
        error = BmpError::ReadFailed;
    } else if (rowBytes_ < 0) {
        error = BmpError::SizeNotRepresentable;
    } else {
        // The padding is not checked: the last row's may be missing.
        const std::ptrdiff_t rows = files::ReadRows(fd_.Get(), buffer, static_cast<std::size_t>(rowBytes_),
                                                    static_cast<std::size_t>(pad_), static_cast<std::size_t>(count));
        // Negative is a system error; a count short of the request means the file ended. If 64
        // rows are asked for and 10 are left, rowsRead becomes 10 and the result is RowsTruncated.
        if (rows < 0)
            systemError_ = errno;
        else if (rowsRead != nullptr)
            *rowsRead = static_cast<int>(rows);
        if (rows != count)
            error = rows < 0 ? BmpError::ReadFailed : BmpError::RowsTruncated;
    }
    // The failures above all meet here, giving one report line and a closed file. Reading on then
    // fails with EBADF until Open succeeds again.
    if (error != BmpError::None) {
        bmp::Report(reporter_, "Error reading BMP file.");
        Close();
    }
    return error;
}

BmpError BmpReader::SkipRows(std::int64_t count)
{
    if (count <= 0)
        return BmpError::None;
    // Ten rows of width 5 at 24 bits move the position by 10 * 16 = 160 bytes. The product is
    // checked, since a wrapped one would land on a wrong row.
    std::int64_t bytes = 0;
    BmpError error = BmpError::None;
    if (!IsOpen()) {
        systemError_ = EBADF;
        error = BmpError::ReadFailed;
    } else if (rowBytes_ < 0 || __builtin_mul_overflow(count, rowBytes_ + pad_, &bytes)) {
        error = BmpError::SizeNotRepresentable;
    } else if (lseek(fd_.Get(), static_cast<off_t>(bytes), SEEK_CUR) < 0) {
        systemError_ = errno;
        error = BmpError::ReadFailed;
    }
    if (error != BmpError::None) {
        bmp::Report(reporter_, "Error reading BMP file.");
        Close();
    }
    return error;
}

// Puts the size fields back to the 0 that the getters promise while nothing is open, but keeps
// systemError_, which is asked for after a failure has closed the file.
void BmpReader::Close()
{
    fd_.Close();
    width_ = height_ = bitCount_ = 0;
    rowBytes_ = pad_ = 0;
    dataStart_ = 0;
}

bool BmpReader::HoldsRows(std::int64_t rows) const
{
    if (!IsOpen())
        return false;
    // No rows, or rows without width, need no bytes. A negative row size also gives true, so this
    // answer alone does not mean that ReadRows will accept the file.
    if (rows <= 0 || rowBytes_ <= 0)
        return true;
    // dataStart + rows * (rowBytes + pad) - pad, guarded against overflow.
    std::int64_t needed = 0;
    // Ten rows of width 5 at 24 bits, starting at 54, need 54 + 160 - 1 = 213 bytes, the last
    // padding byte being optional. A sum beyond 64 bits is more than a file can hold, hence false.
    if (__builtin_mul_overflow(rows, rowBytes_ + pad_, &needed) ||
        __builtin_add_overflow(needed, static_cast<std::int64_t>(dataStart_) - pad_, &needed))
        return false;
    return files::FileSize(fd_.Get()) >= needed;
}

bool BmpReader::IsSameFile(const std::string& path) const
{
    return files::IsSameFile(fd_.Get(), path);
}
