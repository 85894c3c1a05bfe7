// The reading side: every refusal with its error and report line, where the
// pixel data starts, rows handed back without padding, strict reads, which
// files the open input is, and several readers at once.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/bmp/BmpTestHelpers.h"
#include "tests/support/TestBmp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What an open hands back.
struct Opened {
    BmpError result = BmpError::None;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitCount = 0;
    std::string printed;
};

// Runs one Open with stderr captured, then copies the reader's size fields whatever the result
// was. ExpectRefused relies on that: it checks that the fields are 0 after a failed open.
Opened OpenBmp(BmpReader& reader, const std::string& path)
{
    Opened opened;
    opened.printed = StderrOf([&] { opened.result = reader.Open(path); });
    opened.width = reader.Width();
    opened.height = reader.Height();
    opened.bitCount = reader.BitCount();
    return opened;
}

// A failed open returns its error, prints its one line, keeps the
// descriptors as they were, and leaves nothing open, not even the file that
// the reader had open before.
void ExpectRefused(const std::string& path, BmpError error, const std::string& line)
{
    // The earlier file is opened first so that a refusal has something to drop. Descriptors are
    // counted while that file is open, which is why the count afterwards must be one lower: the
    // earlier file was closed and nothing of the refused one stayed open.
    BmpReader reader;
    const std::string earlier = TESSARO_TEST_DATA "/bmpsuite/g/rgb24.bmp";
    ASSERT_EQ(reader.Open(earlier), BmpError::None);
    const int descriptors = OpenDescriptorCount();
    const Opened opened = OpenBmp(reader, path);
    EXPECT_EQ(opened.result, error);
    EXPECT_EQ(opened.printed, line + "\n");
    EXPECT_EQ(opened.width, 0);
    EXPECT_EQ(opened.height, 0);
    EXPECT_EQ(opened.bitCount, 0);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors - 1);
    // In most cases the refused path does exist on disk, so a false answer here means the reader
    // kept no identity for it, not that the file could not be found.
    EXPECT_FALSE(reader.IsSameFile(path));
    EXPECT_FALSE(reader.IsSameFile(earlier));
}

// Takes its bytes by value, so the caller's full file stays intact for the next case. The length
// must not exceed the size: resize would then append zeros instead of cutting.
Bytes Prefix(Bytes bytes, std::size_t length)
{
    bytes.resize(length);
    return bytes;
}

// An 8-bit file: headers, a 1024-byte palette (not grey, so that a palette
// byte taken as a pixel shows), then rows of width bytes padded to 4.
Bytes EncodePaletteBmp(std::int32_t width, std::int32_t height, const Bytes& rows)
{
    // The width must be positive, since it is the divisor for the row count below, and rows should
    // hold whole rows: the division drops a partial one. Example: width 5 gives 5 bytes per row
    // and (5 + 3) / 4 * 4 = 8 on disk, so 3 pad bytes follow each row.
    const std::size_t rowBytes = static_cast<std::size_t>(width);
    const std::size_t rowOnDisk = (rowBytes + 3) / 4 * 4;
    // 1078 is 14 + 40 header bytes plus the 1024-byte palette. The 0xAA fill becomes the palette;
    // the header bytes under it are overwritten field by field below.
    Bytes out(1078, 0xAA);
    out[0] = 'B';
    out[1] = 'M';
    SetLe32(out, 6, 0);
    SetLe32(out, 10, 1078);
    SetLe32(out, 14, 40);
    SetLe32(out, 18, static_cast<std::uint32_t>(width));
    SetLe32(out, 22, static_cast<std::uint32_t>(height));
    // The shift binds tighter than the or, so the low half, stored at 26, is 1 and the high half,
    // stored at 28, is 8. One 32-bit write sets both 16-bit fields.
    SetLe32(out, 26, 1 | 8 << 16);  // planes 1, 8 bits
    // Clears the rest of the info header, from 30 up to 54. The field at 30 is the compression,
    // which must be 0 for a plain file; left at the fill value it would make the header one to
    // refuse.
    for (std::size_t at = 30; at < 54; at += 4)
        SetLe32(out, at, 0);
    for (std::size_t r = 0; r < rows.size() / rowBytes; ++r) {
        out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(r * rowBytes),
                   rows.begin() + static_cast<std::ptrdiff_t>((r + 1) * rowBytes));
        out.insert(out.end(), rowOnDisk - rowBytes, 0);
    }
    // Has to come after the rows are appended, because the file size field takes the final length.
    SetLe32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

// Reads count rows of rowBytes into a buffer with a guard area behind it, and
// checks that nothing was written past the rows asked for.
Bytes ReadRows(BmpReader& reader, int count, std::size_t rowBytes, BmpError* result)
{
    // The guard bytes hold a known value before the call, so a pad byte or an extra row written
    // behind the requested rows changes them. The check also runs when the read fails. Count must
    // not be negative here, as the product is unsigned.
    constexpr std::size_t Guard = 16;
    Bytes buffer(count * rowBytes + Guard, 0x5C);
    *result = reader.ReadRows(buffer.data(), count);
    for (std::size_t k = count * rowBytes; k < buffer.size(); ++k)
        EXPECT_EQ(buffer[k], 0x5C) << "written past the rows at " << k;
    // Dropping the guard lets callers compare the returned bytes directly with the expected
    // pixels.
    buffer.resize(count * rowBytes);
    return buffer;
}

// Cuts rows out of the unpadded 24-bit pixels, counting from the first stored row. Example: width
// 3, first 1, count 2 gives the bytes from 9 up to, but not including, 27.
Bytes RowsOf(const TestImage& image, std::int64_t first, std::int64_t count)
{
    const auto rowBytes = 3 * static_cast<std::ptrdiff_t>(image.width);
    return Bytes(image.pixels.begin() + first * rowBytes, image.pixels.begin() + (first + count) * rowBytes);
}

// The two helper methods bind the free functions of the same name to the fixture's reader. They
// also hide those functions inside the tests, so a test with readers of its own has to write
// ::ReadRows. GoogleTest builds a new fixture for each test, so no open file carries over from one
// test to another.
class BmpReaderTest : public BmpModuleTest {
protected:
    Opened OpenBmp(const std::string& path) { return ::OpenBmp(reader, path); }
    Bytes ReadRows(int count, std::size_t rowBytes, BmpError* result)
    {
        return ::ReadRows(reader, count, rowBytes, result);
    }

    BmpReader reader;
};

TEST_F(BmpReaderTest, EveryRefusalPrintsItsLine)
{
    const TestImage image = RandomImage(1, 1, 1);
    const Bytes valid = EncodeBmp(image);  // 54 + 4 bytes
    // Overwrites two neighbouring bytes in a copy of the valid file; used at offset 0 to replace
    // the signature.
    auto withBytes = [&](std::size_t at, std::uint8_t a, std::uint8_t b) {
        Bytes bytes = valid;
        bytes[at] = a;
        bytes[at + 1] = b;
        return bytes;
    };
    auto withFormat = [&](std::uint16_t bitCount, std::uint32_t compression) {
        BmpFields fields;
        fields.bitCount = bitCount;
        fields.compression = compression;
        return EncodeBmp(image, fields);
    };
    // Changes the declared header size alone. The file keeps its 58 bytes, so a huge value asks
    // for a header that the file cannot hold, while a small one is fully present and is refused
    // for its size.
    auto withInfoSize = [&](std::uint32_t infoSize) {
        Bytes bytes = valid;
        SetLe32(bytes, 14, infoSize);
        return bytes;
    };

    // An absent byte vector and an empty one are different cases: the first writes no file and
    // expects CannotOpen, the second writes a file of 0 bytes and expects FileHeaderTruncated.
    struct Case {
        const char* name;
        std::optional<Bytes> bytes;  // none: no file at all
        BmpError error;
        std::string lineBeforePath;
        std::string lineAfterPath;
    };
    using enum BmpError;
    // The cuts follow the layout: the file header ends at 14, biSize at 18, a 40-byte info header
    // at 54 and a 108-byte one at 122. The number in the info header line is biSize printed as
    // signed, hence -1 for 0xFFFFFFFF. The number in the signature line is the first two bytes as
    // a little-endian value: 'P' is 80 and 'K' is 75, and 75 * 256 + 80 = 19280.
    const Case cases[] = {
        {"missing", std::nullopt, CannotOpen, "Cannot open file: ", ""},
        {"empty", Bytes{}, FileHeaderTruncated, "Cannot read file: ", ""},
        {"13 bytes", Prefix(valid, 13), FileHeaderTruncated, "Cannot read file: ", ""},
        {"PK", withBytes(0, 'P', 'K'), NotBmp, "", " is not a BMP file: 19280"},
        {"BA", withBytes(0, 'B', 'A'), NotBmp, "", " is not a BMP file: 16706"},
        {"file header only", Prefix(valid, 14), InfoSizeTruncated, "BMP file read error 1: ", ""},
        {"biSize cut", Prefix(valid, 17), InfoSizeTruncated, "BMP file read error 1: ", ""},
        {"info header cut", Prefix(valid, 30), InfoHeaderTruncated, "BMP file read error 40 : ", ""},
        {"info header one byte short", Prefix(valid, 53), InfoHeaderTruncated, "BMP file read error 40 : ", ""},
        {"108-byte info header cut", Prefix(EncodeBmp(image, {.infoSize = 108, .gap = {}}), 100), InfoHeaderTruncated,
         "BMP file read error 108 : ", ""},
        {"biSize 0xFFFFFFFF", withInfoSize(0xFFFFFFFF), InfoHeaderTruncated, "BMP file read error -1 : ", ""},
        {"24 bits, bit fields", withFormat(24, 3), UnsupportedCompression, "BMP format not supported: ", ""},
        {"8 bits, run-length", withFormat(8, 1), UnsupportedCompression, "BMP format not supported: ", ""},
        {"1 bit", withFormat(1, 0), UnsupportedBitCount, "BMP format not supported: ", ""},
        {"16 bits", withFormat(16, 0), UnsupportedBitCount, "BMP format not supported: ", ""},
        // biBitCount comes before biCompression in the file.
        {"16 bits, bit fields", withFormat(16, 3), UnsupportedBitCount, "BMP format not supported: ", ""},
        {"32 bits", withFormat(32, 0), UnsupportedBitCount, "BMP format not supported: ", ""},
        {"biSize 39", withInfoSize(39), UnsupportedInfoHeader, "BMP format not supported: ", ""},
        {"biSize 12", withInfoSize(12), UnsupportedInfoHeader, "BMP format not supported: ", ""},
        {"biSize 3", withInfoSize(3), UnsupportedInfoHeader, "BMP format not supported: ", ""},
        {"biSize 0", withInfoSize(0), UnsupportedInfoHeader, "BMP format not supported: ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is also the file name, so the names must stay distinct. A repeated one
        // could let the missing-file case find a file written by another case.
        const std::string path = dir / (std::string(c.name) + ".bmp");
        if (c.bytes)
            WriteFileBytes(path, *c.bytes);
        ExpectRefused(path, c.error, c.lineBeforePath + path + c.lineAfterPath);
    }
}

TEST_F(BmpReaderTest, OnlyRegularFilesAreOpened)
{
    const std::string folder = dir / "folder.bmp";
    std::filesystem::create_directory(folder);
    // The expected error is CannotOpen, not a truncated header or a bad signature: /dev/null would
    // read as an empty file and /dev/zero as endless zero bytes, so the refusal must come from the
    // kind of file and not from its content.
    for (const std::string& path : {folder, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        ExpectRefused(path, BmpError::CannotOpen, "Cannot open file: " + path);
    }
}

using BmpReaderDeathTest = BmpModuleTest;

// Runs in a child process: an open that waits for a writer ends in the alarm
// instead of hanging the suite. Exits 0 when the open was refused.
[[noreturn]] void OpenWithinTenSeconds(const std::string& path)
{
    // The default action of SIGALRM ends the process by signal, which does not count as exiting
    // with code 0, so a blocked open makes the test fail.
    alarm(10);
    BmpReader reader;
    std::exit(reader.Open(path) == BmpError::CannotOpen && !reader.IsOpen() ? 0 : 1);
}

// Opening a FIFO for reading normally blocks until some process opens it for writing, and no
// writer ever comes here. The open therefore runs in the child process that EXPECT_EXIT starts.
TEST_F(BmpReaderDeathTest, FifoIsRefusedWithoutWaitingForAWriter)
{
    const std::string fifo = dir / "pipe.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The matcher compares the child's whole stderr, so the report line must appear once with
    // nothing around it.
    EXPECT_EXIT(OpenWithinTenSeconds(fifo), testing::ExitedWithCode(0),
                testing::Eq("Cannot open file: " + fifo + "\n"));
}

TEST_F(BmpReaderTest, PixelDataStartsAtOffBitsButNeverInsideTheHeaders)
{
    const TestImage image = RandomImage(3, 4, 21);
    struct Case {
        const char* name;
        std::uint32_t infoSize;
        std::optional<std::uint32_t> offBits;  // none: just past the headers and the gap
        std::size_t gapBytes;
    };
    // The expected start is the larger of bfOffBits and 14 + biSize. With biSize 40, an offset of
    // 20 still means 54; with biSize 108, an offset of 54 means 122. The 7-byte gap moves the
    // start to 61, and the 1024-byte gap moves it to 1078 although a 24-bit file needs no palette
    // there.
    const Case cases[] = {
        {"bfOffBits 54", 40, 54, 0},
        {"bfOffBits 0", 40, 0, 0},
        {"bfOffBits inside the headers", 40, 20, 0},
        {"gap of 7 bytes", 40, std::nullopt, 7},
        {"palette-sized gap", 40, std::nullopt, 1024},
        {"108-byte header, bfOffBits 122", 108, 122, 0},
        {"108-byte header, bfOffBits 0", 108, 0, 0},
        {"108-byte header, bfOffBits 54", 108, 54, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The gap is filled with 0xEE so that a reader starting too early hands back bytes that
        // differ from the image.
        BmpFields fields{.offBits = 0, .infoSize = c.infoSize, .gap = Bytes(c.gapBytes, 0xEE)};
        Bytes bytes = EncodeBmp(image, fields);
        if (c.offBits)
            SetLe32(bytes, 10, *c.offBits);
        const std::string path = dir / "start.bmp";
        WriteFileBytes(path, bytes);

        const Opened opened = OpenBmp(path);
        ASSERT_EQ(opened.result, BmpError::None) << opened.printed;
        EXPECT_EQ(opened.printed, "");
        EXPECT_EQ(opened.width, 3);
        EXPECT_EQ(opened.height, 4);
        EXPECT_EQ(opened.bitCount, 24);
        // The file ends with the last row: all four rows fit, a fifth does not.
        EXPECT_TRUE(reader.HoldsRows(4));
        // A start taken too early shows here as well. Rows are 12 bytes on disk, so with the start
        // at 20 instead of 54 five rows would need 20 + 48 + 9 = 77 bytes, and the 102-byte file
        // would seem to hold them.
        EXPECT_FALSE(reader.HoldsRows(5));
        BmpError result = BmpError::None;
        EXPECT_EQ(ReadRows(4, 9, &result), image.pixels);
        EXPECT_EQ(result, BmpError::None);
        reader.Close();
    }
}

// Rows are 5 bytes, one per pixel, with 3 pad bytes on disk. Pixel data starts at 1078, and a
// start at 54 would return palette bytes of 0xAA instead of 1, 2, 3.
TEST_F(BmpReaderTest, EightBitFileSkipsItsPalette)
{
    const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // three rows of 5
    const std::string path = dir / "grey.bmp";
    WriteFileBytes(path, EncodePaletteBmp(5, 3, rows));

    const Opened opened = OpenBmp(path);
    ASSERT_EQ(opened.result, BmpError::None) << opened.printed;
    EXPECT_EQ(opened.printed, "");
    EXPECT_EQ(opened.width, 5);
    EXPECT_EQ(opened.height, 3);
    EXPECT_EQ(opened.bitCount, 8);
    BmpError result = BmpError::None;
    EXPECT_EQ(ReadRows(3, 5, &result), rows);
    EXPECT_EQ(result, BmpError::None);
}

TEST_F(BmpReaderTest, RowsComeBackInStoredOrderWithoutPadding)
{
    // Widths with every pad size (3, 2, 1, 0, 3 bytes), read in uneven calls.
    for (const std::int32_t width : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const TestImage image = RandomImage(width, 5, 30 + width);
        const std::string path = dir / "rows.bmp";
        WriteFileBytes(path, EncodeBmp(image));
        ASSERT_EQ(OpenBmp(path).result, BmpError::None);

        const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
        // Starts as an error so that the None expected below can only have come from the read
        // itself.
        BmpError result = BmpError::ReadFailed;
        EXPECT_EQ(ReadRows(1, rowBytes, &result), RowsOf(image, 0, 1));
        EXPECT_EQ(result, BmpError::None);
        // A call must leave the file position behind the padding of its last row. At width 2 a row
        // is 6 bytes plus 2 pad bytes; if those 2 were left unread, this call would return them as
        // pixels.
        EXPECT_EQ(ReadRows(3, rowBytes, &result), RowsOf(image, 1, 3));
        EXPECT_EQ(result, BmpError::None);
        EXPECT_EQ(ReadRows(1, rowBytes, &result), RowsOf(image, 4, 1));
        EXPECT_EQ(result, BmpError::None);
        reader.Close();
    }
}

TEST_F(BmpReaderTest, SkippedRowsAreSteppedOverWithTheirPadding)
{
    // Widths with pads of 3, 2 and 0 bytes; skips of none, some, to the end.
    for (const std::int32_t width : {1, 2, 4}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const TestImage image = RandomImage(width, 9, 60 + width);
        const std::string path = dir / "skip.bmp";
        WriteFileBytes(path, EncodeBmp(image));
        ASSERT_EQ(OpenBmp(path).result, BmpError::None);
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
        BmpError result = BmpError::ReadFailed;
        // The calls walk through the nine rows: skip none, read row 0, skip 1 and 2, read 3 and 4,
        // skip 5 to 7, read 8. The last read ends exactly at the end of the file.
        EXPECT_EQ(reader.SkipRows(0), BmpError::None);
        EXPECT_EQ(ReadRows(1, rowBytes, &result), RowsOf(image, 0, 1));
        EXPECT_EQ(reader.SkipRows(2), BmpError::None);
        EXPECT_EQ(ReadRows(2, rowBytes, &result), RowsOf(image, 3, 2));
        EXPECT_EQ(reader.SkipRows(3), BmpError::None);
        EXPECT_EQ(ReadRows(1, rowBytes, &result), RowsOf(image, 8, 1));
        EXPECT_EQ(result, BmpError::None);
        // Past the end the skip succeeds and the read finds nothing.
        EXPECT_EQ(reader.SkipRows(5), BmpError::None);
        ReadRows(1, rowBytes, &result);
        EXPECT_EQ(result, BmpError::RowsTruncated);
        reader.Close();
    }
    // The loop leaves the reader closed, and skipping without an open input is an error, unlike
    // skipping past the end of an open one.
    EXPECT_EQ(reader.SkipRows(1), BmpError::ReadFailed);
}

TEST_F(BmpReaderTest, NegativeHeightIsHandedBackAsStored)
{
    TestImage image = RandomImage(2, 3, 41);
    // Only the stored height changes; the image keeps its three rows of pixels. The reader passes
    // the sign on, so callers give HoldsRows and ReadRows a positive row count of their own.
    image.height = -3;
    const std::string path = dir / "topdown.bmp";
    WriteFileBytes(path, EncodeBmp(image));

    const Opened opened = OpenBmp(path);
    ASSERT_EQ(opened.result, BmpError::None);
    EXPECT_EQ(opened.height, -3);
    EXPECT_TRUE(reader.HoldsRows(3));
    BmpError result = BmpError::None;
    EXPECT_EQ(ReadRows(3, 6, &result), image.pixels);  // first stored row first
    EXPECT_EQ(result, BmpError::None);
}

TEST_F(BmpReaderTest, NegativeWidthIsHandedBackAsStored)
{
    Bytes bytes = EncodeBmp(RandomImage(2, 1, 43));
    // The cast stores -2 as 0xFFFFFFFE, the two's complement form that the reader turns back into
    // -2. Open accepts such a width; the error comes later, from ReadRows.
    SetLe32(bytes, 18, static_cast<std::uint32_t>(-2));
    const std::string path = dir / "negative.bmp";
    WriteFileBytes(path, bytes);

    const Opened opened = OpenBmp(path);
    EXPECT_EQ(opened.result, BmpError::None);
    EXPECT_EQ(opened.printed, "");
    EXPECT_EQ(opened.width, -2);
    EXPECT_EQ(opened.height, 1);
}

TEST_F(BmpReaderTest, ReadingNoRowsDoesNothing)
{
    const TestImage image = RandomImage(2, 2, 42);
    const std::string path = dir / "none.bmp";
    WriteFileBytes(path, EncodeBmp(image));
    ASSERT_EQ(OpenBmp(path).result, BmpError::None);

    std::string printed = StderrOf([&] {
        // A null buffer is allowed here because a count of zero or less returns before the buffer
        // is used. It is no error, prints nothing and does not move the file position.
        EXPECT_EQ(reader.ReadRows(nullptr, 0), BmpError::None);
        EXPECT_EQ(reader.ReadRows(nullptr, -4), BmpError::None);
    });
    EXPECT_EQ(printed, "");
    // Still at the first row.
    BmpError result = BmpError::ReadFailed;
    EXPECT_EQ(ReadRows(2, 6, &result), image.pixels);
    EXPECT_EQ(result, BmpError::None);
}

// W = 3: rows of 9 bytes and 3 pad bytes; H = 3; pixel data at 54, 90 bytes in all.
TEST_F(BmpReaderTest, RowThatTheFileCannotDeliverInFullIsAReadFailure)
{
    const TestImage image = RandomImage(3, 3, 51);
    const Bytes full = EncodeBmp(image);
    ASSERT_EQ(full.size(), 90u);
    // The offset 200 lies beyond the 90 bytes of the file. Open still succeeds, and the first row
    // read is what fails.
    Bytes offBitsPastTheEnd = full;
    SetLe32(offBitsPastTheEnd, 10, 200);

    struct Case {
        const char* name;
        Bytes bytes;
        int goodRows;  // rows that read in full before the failing one
    };
    // Row pixels occupy bytes 54 to 62, 66 to 74 and 78 to 86, with 3 pad bytes after each. A cut
    // to 76 or 75 bytes therefore still leaves rows 0 and 1 whole, one to 79 holds a single byte
    // of row 2, and one to 87 holds all of its pixels.
    const Case cases[] = {
        {"cut inside the first row", Prefix(full, 59), 0},
        {"cut inside the last row", Prefix(full, 82), 2},
        {"cut inside a middle row's padding", Prefix(full, 76), 2},
        {"cut right after a middle row's pixels", Prefix(full, 75), 2},
        {"cut one byte into the last row", Prefix(full, 79), 2},
        {"one row more than the file holds", full, 3},
        {"last row without its padding, one row more", Prefix(full, 87), 3},
        {"bfOffBits past the end", offBitsPastTheEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "cut.bmp";
        WriteFileBytes(path, c.bytes);
        // Counted before the open, so the equal count after the failure shows that the failed read
        // closed the file itself, with no call to Close.
        const int descriptors = OpenDescriptorCount();

        // Row by row: the rows the file holds come back whole, then one fails.
        ASSERT_EQ(OpenBmp(path).result, BmpError::None);
        BmpError result = BmpError::ReadFailed;
        for (int r = 0; r < c.goodRows; ++r) {
            EXPECT_EQ(ReadRows(1, 9, &result), RowsOf(image, r, 1)) << "row " << r;
            EXPECT_EQ(result, BmpError::None);
        }
        const std::string printed = StderrOf([&] { ReadRows(1, 9, &result); });
        EXPECT_EQ(result, BmpError::RowsTruncated);
        EXPECT_EQ(printed, "Error reading BMP file.\n");
        EXPECT_FALSE(reader.IsSameFile(path));
        EXPECT_EQ(OpenDescriptorCount(), descriptors);

        // All in one call: the same failure.
        ASSERT_EQ(OpenBmp(path).result, BmpError::None);
        // Asking for one row more than the file can deliver fails the whole call, even though the
        // rows before it are there.
        const std::string printedOnce = StderrOf([&] { ReadRows(c.goodRows + 1, 9, &result); });
        EXPECT_EQ(result, BmpError::RowsTruncated);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(printedOnce, "Error reading BMP file.\n");
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
}

TEST_F(BmpReaderTest, LastRowWithoutItsPaddingReadsInFull)
{
    const TestImage image = RandomImage(3, 3, 52);
    const Bytes full = EncodeBmp(image);
    // The last row's pixels end at 78 + 9 = 87, so these lengths leave 0, 1 and 2 of its 3 pad
    // bytes. Missing padding matters only between rows, never after the last one asked for.
    for (const std::size_t length : {std::size_t{87}, std::size_t{88}, std::size_t{89}}) {
        SCOPED_TRACE("file of " + std::to_string(length) + " bytes");
        const std::string path = dir / "nopad.bmp";
        WriteFileBytes(path, Prefix(full, length));
        ASSERT_EQ(OpenBmp(path).result, BmpError::None);
        BmpError result = BmpError::ReadFailed;
        std::string printed = StderrOf([&] { EXPECT_EQ(ReadRows(3, 9, &result), image.pixels); });
        EXPECT_EQ(result, BmpError::None);
        EXPECT_EQ(printed, "");
        reader.Close();
    }
}

TEST_F(BmpReaderTest, HoldsRowsCountsEveryByteButTheLastPadding)
{
    // W = 3: rows of 9 + 3 bytes, H = 4; pixel data at 54, or at 61 behind a
    // 7-byte gap. Full files are 54 + 48 = 102 and 61 + 48 = 109 bytes.
    const TestImage image = RandomImage(3, 4, 61);
    struct Case {
        std::size_t gap;
        std::size_t length;
        std::int64_t rows;
        bool holds;
    };
    // For one row or more the file needs start + rows * 12 - 3 bytes. Four rows from 54 need 99,
    // so 99 holds them and 98 does not; three need 87 and one needs 63. Behind the gap the start
    // is 61, so four rows need 106 and one needs 70. Zero rows fit as well.
    const Case cases[] = {
        {0, 102, 4, true}, {0, 102, 5, false}, {0, 102, 0, true}, {0, 101, 4, true}, {0, 99, 4, true},
        {0, 98, 4, false}, {0, 98, 3, true},   {0, 87, 3, true},  {0, 86, 3, false}, {0, 63, 1, true},
        {0, 62, 1, false}, {0, 54, 1, false},  {7, 109, 4, true}, {7, 106, 4, true}, {7, 105, 4, false},
        {7, 70, 1, true},  {7, 69, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap) + ", " + std::to_string(c.length) + " bytes, " +
                     std::to_string(c.rows) + " rows");
        const std::string path = dir / "holds.bmp";
        WriteFileBytes(path, Prefix(EncodeBmp(image, {.offBits = 0, .gap = Bytes(c.gap, 0)}), c.length));
        ASSERT_EQ(OpenBmp(path).result, BmpError::None);
        EXPECT_EQ(reader.HoldsRows(c.rows), c.holds);
        reader.Close();
    }
}

TEST_F(BmpReaderTest, HoldsRowsIsAboutTheWholeFileAndNeverOverflows)
{
    const TestImage image = RandomImage(3, 4, 62);
    const std::string path = dir / "holds.bmp";
    WriteFileBytes(path, EncodeBmp(image));
    EXPECT_FALSE(reader.HoldsRows(1)) << "no input open";

    ASSERT_EQ(OpenBmp(path).result, BmpError::None);
    BmpError result = BmpError::ReadFailed;
    // Moves the file position past three of the four rows, so an answer based on the bytes still
    // unread would be false for 4.
    ReadRows(3, 9, &result);
    ASSERT_EQ(result, BmpError::None);
    // Rows already read still count: the answer is from the pixel data's start.
    EXPECT_TRUE(reader.HoldsRows(4));
    // rows * 12 overflows; rows * 12 fits but adding the 54 - 3 does not.
    EXPECT_FALSE(reader.HoldsRows(INT64_MAX));
    // INT64_MAX / 12 * 12 is INT64_MAX - 7, so the product still fits but adding 51 would pass the
    // limit. A wrapped, negative sum would look smaller than the file size and give true.
    EXPECT_FALSE(reader.HoldsRows(INT64_MAX / 12));
    reader.Close();
    EXPECT_FALSE(reader.HoldsRows(4)) << "input closed";
}

TEST_F(BmpReaderTest, InputIsRecognisedUnderAnyOfItsNames)
{
    const std::string path = dir / "in.bmp";
    const Bytes bytes = EncodeBmp(RandomImage(2, 2, 71));
    WriteFileBytes(path, bytes);
    const std::string symlink = dir / "symlink.bmp";
    std::filesystem::create_symlink(path, symlink);
    const std::string hardLink = dir / "hardlink.bmp";
    // A hard link is a second name with nothing to resolve, so comparing paths, even resolved
    // ones, would miss it. The copy below is the opposite case: equal bytes, but a different file.
    std::filesystem::create_hard_link(path, hardLink);
    const std::string copy = dir / "copy.bmp";
    WriteFileBytes(copy, bytes);

    ASSERT_EQ(OpenBmp(path).result, BmpError::None);
    EXPECT_TRUE(reader.IsSameFile(path));
    EXPECT_TRUE(reader.IsSameFile((dir / "./in.bmp")));
    EXPECT_TRUE(reader.IsSameFile((dir / "../" + dir.path().filename().string() + "/in.bmp")));
    EXPECT_TRUE(reader.IsSameFile(symlink));
    EXPECT_TRUE(reader.IsSameFile(hardLink));
    EXPECT_FALSE(reader.IsSameFile(copy));
    EXPECT_FALSE(reader.IsSameFile((dir / "missing.bmp")));
    EXPECT_FALSE(reader.IsSameFile(dir.path()));
    reader.Close();
    EXPECT_FALSE(reader.IsSameFile(path));

    // Opened through the link, the file itself is the input.
    ASSERT_EQ(OpenBmp(symlink).result, BmpError::None);
    EXPECT_TRUE(reader.IsSameFile(path));
}

TEST_F(BmpReaderTest, NegativeWidthHasNoRowsToRead)
{
    Bytes bytes = EncodeBmp(RandomImage(2, 1, 44));
    SetLe32(bytes, 18, static_cast<std::uint32_t>(-2));
    const std::string path = dir / "negative.bmp";
    WriteFileBytes(path, bytes);
    ASSERT_EQ(OpenBmp(path).result, BmpError::None);

    BmpError result = BmpError::None;
    // With 0 bytes per row the helper's buffer is nothing but guard area, so a single byte written
    // by the refused read would be noticed.
    const std::string printed = StderrOf([&] { ReadRows(1, 0, &result); });
    EXPECT_EQ(result, BmpError::SizeNotRepresentable);
    EXPECT_EQ(printed, "Error reading BMP file.\n");
    EXPECT_FALSE(reader.IsOpen());
}

// The report lines go to the reporter the caller chose, or nowhere.
TEST_F(BmpReaderTest, ReportLinesGoWhereTheCallerSays)
{
    const std::string notBmp = dir / "notes.txt";
    // The 16 bytes are more than the 14-byte file header, so the open gets as far as the signature
    // instead of stopping at a truncated header.
    WriteFileBytes(notBmp, {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string cut = dir / "cut.bmp";
    // The full file has 90 bytes. Cut to 70 it keeps row 0, which ends at 63, but not row 1, which
    // would end at 75: the open succeeds and the read fails.
    WriteFileBytes(cut, Prefix(EncodeBmp(RandomImage(3, 3, 53)), 70));

    // Declared before the readers, so it is destroyed after them.
    CollectedReports reports;
    BmpReader collecting(reports.Reporter());
    // A null reporter silences the lines without changing the errors that are returned.
    BmpReader quiet(nullptr);
    const std::string printed = StderrOf([&] {
        EXPECT_EQ(collecting.Open(notBmp), BmpError::NotBmp);
        EXPECT_EQ(quiet.Open(notBmp), BmpError::NotBmp);
        // A failed ASSERT leaves just the lambda, so the checks after it still run.
        ASSERT_EQ(collecting.Open(cut), BmpError::None);
        Bytes rows(3 * 9);
        EXPECT_EQ(collecting.ReadRows(rows.data(), 3), BmpError::RowsTruncated);
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(reports.lines,
              (std::vector<std::string>{notBmp + " is not a BMP file: 19280", "Error reading BMP file."}));
}

// Readers own their files: several open at once, each read in its turn.
TEST_F(BmpReaderTest, SeveralReadersReadTheirOwnFiles)
{
    constexpr int Count = 3;
    std::vector<TestImage> images;
    BmpReader readers[Count];
    for (int k = 0; k < Count; ++k) {
        // Each image has its own width, 5, 6 or 7, so rows are 15, 18 or 21 bytes and a reader
        // that used another one's row size would return wrong data.
        images.push_back(RandomImage(5 + k, 4, 80 + k));
        const std::string path = dir / ("in" + std::to_string(k) + ".bmp");
        WriteFileBytes(path, EncodeBmp(images.back()));
        ASSERT_EQ(readers[k].Open(path), BmpError::None);
    }
    for (int row = 0; row < 4; ++row) {
        // Readers take turns row by row, in the reverse of the order they were opened. A file
        // position or buffer shared between them would mix up the rows.
        for (int k = Count - 1; k >= 0; --k) {
            BmpError result = BmpError::ReadFailed;
            const std::size_t rowBytes = 3 * static_cast<std::size_t>(images[k].width);
            EXPECT_EQ(::ReadRows(readers[k], 1, rowBytes, &result), RowsOf(images[k], row, 1));
            EXPECT_EQ(result, BmpError::None);
        }
    }
}

}  // namespace
