// Fuzz target: the BMP reader over arbitrary bytes. The bytes are opened as
// a file and every row is read strip by strip, as the image job reads them;
// what the reader accepts, hands back and delivers is checked against the
// bytes themselves.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "bmp/BmpFile.h"
#include "job/StripGeometry.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

constexpr std::int32_t Untouched = 0x5A5A5A5A;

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
void ReadAllRows(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
                 std::int32_t bitCount)
{
    const std::int64_t rowBytes = std::int64_t{width} * (bitCount / 8);
    const std::int64_t stride = rowBytes + (4 - rowBytes % 4) % 4;  // padded to 4 bytes
    const std::uint64_t infoEnd = 14 + std::uint64_t{ReadU32(data, size, 14)};
    const std::uint64_t dataStart =
        std::max<std::uint64_t>(ReadU32(data, size, 10), infoEnd);  // bfOffBits at the least
    std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    if (rowBytes == 0)
        rows = std::min(rows, MaxZeroWidthRows);

    const bool holds = BmpInputHoldsRows(rows);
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
        BmpClose();
        return;
    }

    // Left uninitialised: the rows compared below are those the reader filled.
    const std::unique_ptr<std::uint8_t[]> strip(new std::uint8_t[static_cast<std::size_t>(rowBytes) * BlockRows]);
    for (std::int64_t r = 0; r < rows;) {
        const Strip s = StripAt(r, rows);
        if (BmpReadRows(strip.get(), s.rowsInFile) != 0) {
            // The reader has closed the file itself.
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
    BmpClose();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(data, size);
    std::int32_t width = Untouched, height = Untouched, bitCount = Untouched;
    const int opened = BmpOpen(&width, &height, &bitCount, file.path().c_str());
    FUZZ_CHECK((opened == 0) == Acceptable(data, size));
    if (opened != 0) {
        FUZZ_CHECK(width == Untouched && height == Untouched && bitCount == Untouched);
        FUZZ_CHECK(!BmpIsInputFile(file.path().c_str()));
        return 0;
    }
    FUZZ_CHECK(BmpIsInputFile(file.path().c_str()));
    FUZZ_CHECK(width == static_cast<std::int32_t>(ReadU32(data, size, 18)));
    FUZZ_CHECK(height == static_cast<std::int32_t>(ReadU32(data, size, 22)));
    FUZZ_CHECK(bitCount == ReadU16(data, size, 28));

    // The job reads no rows of a negative width, and the reader promises
    // nothing for them; closing is all that is left.
    if (width < 0)
        BmpClose();
    else
        ReadAllRows(data, size, width, height, bitCount);
    FUZZ_CHECK(!BmpIsInputFile(file.path().c_str()));
    FUZZ_CHECK(file.Holds(data, size));
    return 0;
}
