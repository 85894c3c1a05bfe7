// Fuzz target: the BMP reader over arbitrary bytes. The bytes are opened as
// a file and every row is read strip by strip, as the image job reads them;
// what the reader accepts, hands back and delivers is checked against the
// bytes themselves.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "bmp/BmpReader.h"
#include "job/StripGeometry.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

// Rows longer than this are not read, which keeps each run's buffer small:
// only an input of more than 64 KiB could hold one.
constexpr std::int64_t MaxRowBytes = std::int64_t{1} << 16;

// A zero-width image has nothing to read; a few strips show that.
constexpr std::int64_t MaxZeroWidthRows = 5 * StripNewRows - 1;

// Whether the reader must accept the bytes: a file header with "BM", an info
// header of at least 40 bytes that the file holds in full, no compression,
// 8 or 24 bits per pixel.
bool Acceptable(const std::uint8_t* data, std::size_t size)
{
    if (size < 18 || ReadU16(data, size, 0) != 0x4D42)
        return false;
    const std::uint64_t infoSize = ReadU32(data, size, 14);
    if (infoSize < 40 || size < 14 + infoSize)
        return false;
    const std::uint16_t bitCount = ReadU16(data, size, 28);
    return ReadU32(data, size, 30) == 0 && (bitCount == 8 || bitCount == 24);
}

// Reads every row in the job's strips and compares each with the bytes at
// its place in the file. The reader must deliver all rows exactly when it
// says the file holds them.
void ReadAllRows(BmpReader& reader, const std::uint8_t* data, std::size_t size)
{
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    const std::int32_t bitCount = reader.BitCount();
    const std::int64_t rowBytes = std::int64_t{width} * (bitCount / 8);
    const std::int64_t stride = rowBytes + (4 - rowBytes % 4) % 4;  // padded to 4 bytes
    const std::uint64_t infoEnd = 14 + std::uint64_t{ReadU32(data, size, 14)};
    const std::uint64_t dataStart =
        std::max<std::uint64_t>(ReadU32(data, size, 10), infoEnd);  // bfOffBits at the least
    std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    if (rowBytes == 0)
        rows = std::min(rows, MaxZeroWidthRows);

    const bool holds = reader.HoldsRows(rows);
    // The file holds the first n rows, the last one's padding optional. Zero
    // bytes a row are always there.
    const auto heldInFile = [&](std::int64_t n) {
        if (n <= 0 || rowBytes == 0)
            return true;
        std::int64_t end = 0;
        if (__builtin_mul_overflow(n, stride, &end) ||
            __builtin_add_overflow(end, static_cast<std::int64_t>(dataStart) - (stride - rowBytes), &end))
            return false;
        return end <= static_cast<std::int64_t>(size);
    };
    FUZZ_CHECK(holds == heldInFile(rows));
    if (rowBytes > MaxRowBytes) {
        reader.Close();
        return;
    }

    // Left uninitialised: the rows compared below are those the reader filled.
    const std::unique_ptr<std::uint8_t[]> strip(new std::uint8_t[static_cast<std::size_t>(rowBytes) * BlockRows]);
    for (std::int64_t r = 0; r < rows;) {
        const Strip s = StripAt(r, rows);
        if (const BmpError error = reader.ReadRows(strip.get(), s.rowsInFile); error != BmpError::None) {
            // The reader has closed the file itself; the file ends inside a row.
            FUZZ_CHECK(error == BmpError::RowsTruncated && !reader.IsOpen());
            FUZZ_CHECK(!holds && !heldInFile(r + s.rowsInFile));
            return;
        }
        FUZZ_CHECK(heldInFile(r + s.rowsInFile));
        for (int k = 0; rowBytes > 0 && k < s.rowsInFile; ++k) {
            const std::uint64_t at = dataStart + static_cast<std::uint64_t>((r + k) * stride);
            FUZZ_CHECK(std::memcmp(strip.get() + k * rowBytes, data + at, static_cast<std::size_t>(rowBytes)) == 0);
        }
        r += s.newRows;
    }
    FUZZ_CHECK(holds);
    reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(data, size);
    BmpReader reader(nullptr);  // quiet: the report lines are not what is checked
    const BmpError opened = reader.Open(file.path());
    FUZZ_CHECK((opened == BmpError::None) == Acceptable(data, size));
    if (opened != BmpError::None) {
        FUZZ_CHECK(!reader.IsOpen() && reader.Width() == 0 && reader.Height() == 0 && reader.BitCount() == 0);
        FUZZ_CHECK(!reader.IsSameFile(file.path()));
        return 0;
    }
    FUZZ_CHECK(reader.IsSameFile(file.path()));
    FUZZ_CHECK(reader.Width() == static_cast<std::int32_t>(ReadU32(data, size, 18)));
    FUZZ_CHECK(reader.Height() == static_cast<std::int32_t>(ReadU32(data, size, 22)));
    FUZZ_CHECK(reader.BitCount() == ReadU16(data, size, 28));

    // The job reads no rows of a negative width: the reader refuses them.
    if (reader.Width() < 0) {
        std::uint8_t row[4];
        FUZZ_CHECK(reader.ReadRows(row, 1) == BmpError::SizeNotRepresentable);
    } else {
        ReadAllRows(reader, data, size);
    }
    FUZZ_CHECK(!reader.IsOpen() && !reader.IsSameFile(file.path()));
    FUZZ_CHECK(file.Holds(data, size));
    return 0;
}
