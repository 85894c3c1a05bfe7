// The reading side: every refusal with its report line, where the pixel data
// starts, rows handed back without padding, strict reads, and which files the
// open input is.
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

// What BmpOpen hands back; the starting values show outputs left untouched.
struct Opened {
    int result = 0;
    std::int32_t width = -7;
    std::int32_t height = -7;
    std::int32_t bitCount = -7;
    std::string printed;
};

Opened OpenBmp(const std::string& path)
{
    Opened opened;
    opened.printed =
        StderrOf([&] { opened.result = BmpOpen(&opened.width, &opened.height, &opened.bitCount, path.c_str()); });
    return opened;
}

// A failed open prints its one line, keeps the outputs and the descriptors as
// they were, and leaves no input open.
void ExpectRefused(const std::string& path, const std::string& line)
{
    const int descriptors = OpenDescriptorCount();
    const Opened opened = OpenBmp(path);
    EXPECT_EQ(opened.result, -1);
    EXPECT_EQ(opened.printed, line + "\n");
    EXPECT_EQ(opened.width, -7);
    EXPECT_EQ(opened.height, -7);
    EXPECT_EQ(opened.bitCount, -7);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_FALSE(BmpIsInputFile(path.c_str()));
}

Bytes Prefix(Bytes bytes, std::size_t length)
{
    bytes.resize(length);
    return bytes;
}

// An 8-bit file: headers, a 1024-byte palette (not grey, so that a palette
// byte taken as a pixel shows), then rows of width bytes padded to 4.
Bytes EncodePaletteBmp(std::int32_t width, std::int32_t height, const Bytes& rows)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width);
    const std::size_t rowOnDisk = (rowBytes + 3) / 4 * 4;
    Bytes out(1078, 0xAA);
    out[0] = 'B';
    out[1] = 'M';
    SetLe32(out, 6, 0);
    SetLe32(out, 10, 1078);
    SetLe32(out, 14, 40);
    SetLe32(out, 18, static_cast<std::uint32_t>(width));
    SetLe32(out, 22, static_cast<std::uint32_t>(height));
    SetLe32(out, 26, 1 | 8 << 16);  // planes 1, 8 bits
    for (std::size_t at = 30; at < 54; at += 4)
        SetLe32(out, at, 0);
    for (std::size_t r = 0; r < rows.size() / rowBytes; ++r) {
        out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(r * rowBytes),
                   rows.begin() + static_cast<std::ptrdiff_t>((r + 1) * rowBytes));
        out.insert(out.end(), rowOnDisk - rowBytes, 0);
    }
    SetLe32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

// Reads count rows of rowBytes into a buffer with a guard area behind it, and
// checks that nothing was written past the rows asked for.
Bytes ReadRows(int count, std::size_t rowBytes, int* result)
{
    constexpr std::size_t Guard = 16;
    Bytes buffer(count * rowBytes + Guard, 0x5C);
    *result = BmpReadRows(buffer.data(), count);
    for (std::size_t k = count * rowBytes; k < buffer.size(); ++k)
        EXPECT_EQ(buffer[k], 0x5C) << "written past the rows at " << k;
    buffer.resize(count * rowBytes);
    return buffer;
}

Bytes RowsOf(const TestImage& image, std::int64_t first, std::int64_t count)
{
    const auto rowBytes = 3 * static_cast<std::ptrdiff_t>(image.width);
    return Bytes(image.pixels.begin() + first * rowBytes, image.pixels.begin() + (first + count) * rowBytes);
}

using BmpReaderTest = BmpModuleTest;

TEST_F(BmpReaderTest, EveryRefusalPrintsItsLine)
{
    const TestImage image = RandomImage(1, 1, 1);
    const Bytes valid = EncodeBmp(image);  // 54 + 4 bytes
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
    auto withInfoSize = [&](std::uint32_t infoSize) {
        Bytes bytes = valid;
        SetLe32(bytes, 14, infoSize);
        return bytes;
    };

    struct Case {
        const char* name;
        std::optional<Bytes> bytes;  // none: no file at all
        std::string lineBeforePath;
        std::string lineAfterPath;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "Cannot open file: ", ""},
        {"empty", Bytes{}, "Cannot read file: ", ""},
        {"13 bytes", Prefix(valid, 13), "Cannot read file: ", ""},
        {"PK", withBytes(0, 'P', 'K'), "", " is not a BMP file: 19280"},
        {"BA", withBytes(0, 'B', 'A'), "", " is not a BMP file: 16706"},
        {"file header only", Prefix(valid, 14), "BMP file read error 1: ", ""},
        {"biSize cut", Prefix(valid, 17), "BMP file read error 1: ", ""},
        {"info header cut", Prefix(valid, 30), "BMP file read error 40 : ", ""},
        {"info header one byte short", Prefix(valid, 53), "BMP file read error 40 : ", ""},
        {"108-byte info header cut", Prefix(EncodeBmp(image, {.infoSize = 108, .gap = {}}), 100),
         "BMP file read error 108 : ", ""},
        {"biSize 0xFFFFFFFF", withInfoSize(0xFFFFFFFF), "BMP file read error -1 : ", ""},
        {"24 bits, bit fields", withFormat(24, 3), "BMP format not supported: ", ""},
        {"8 bits, run-length", withFormat(8, 1), "BMP format not supported: ", ""},
        {"1 bit", withFormat(1, 0), "BMP format not supported: ", ""},
        {"16 bits", withFormat(16, 0), "BMP format not supported: ", ""},
        {"32 bits", withFormat(32, 0), "BMP format not supported: ", ""},
        {"biSize 39", withInfoSize(39), "BMP format not supported: ", ""},
        {"biSize 12", withInfoSize(12), "BMP format not supported: ", ""},
        {"biSize 3", withInfoSize(3), "BMP format not supported: ", ""},
        {"biSize 0", withInfoSize(0), "BMP format not supported: ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".bmp");
        if (c.bytes)
            WriteFileBytes(path, *c.bytes);
        ExpectRefused(path, c.lineBeforePath + path + c.lineAfterPath);
    }
}

TEST_F(BmpReaderTest, OnlyRegularFilesAreOpened)
{
    const std::string folder = dir / "folder.bmp";
    std::filesystem::create_directory(folder);
    for (const std::string& path : {folder, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        ExpectRefused(path, "Cannot open file: " + path);
    }
}

using BmpReaderDeathTest = BmpModuleTest;

// Runs in a child process: an open that waits for a writer ends in the alarm
// instead of hanging the suite. Exits 0 when the open was refused.
[[noreturn]] void OpenWithinTenSeconds(const std::string& path)
{
    alarm(10);
    std::int32_t width = -7;
    std::int32_t height = -7;
    std::int32_t bitCount = -7;
    const int result = BmpOpen(&width, &height, &bitCount, path.c_str());
    std::exit(result == -1 && width == -7 && height == -7 && bitCount == -7 ? 0 : 1);
}

TEST_F(BmpReaderDeathTest, FifoIsRefusedWithoutWaitingForAWriter)
{
    const std::string fifo = dir / "pipe.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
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
        BmpFields fields{.offBits = 0, .infoSize = c.infoSize, .gap = Bytes(c.gapBytes, 0xEE)};
        Bytes bytes = EncodeBmp(image, fields);
        if (c.offBits)
            SetLe32(bytes, 10, *c.offBits);
        const std::string path = dir / "start.bmp";
        WriteFileBytes(path, bytes);

        const Opened opened = OpenBmp(path);
        ASSERT_EQ(opened.result, 0) << opened.printed;
        EXPECT_EQ(opened.printed, "");
        EXPECT_EQ(opened.width, 3);
        EXPECT_EQ(opened.height, 4);
        EXPECT_EQ(opened.bitCount, 24);
        // The file ends with the last row: all four rows fit, a fifth does not.
        EXPECT_TRUE(BmpInputHoldsRows(4));
        EXPECT_FALSE(BmpInputHoldsRows(5));
        int result = 0;
        EXPECT_EQ(ReadRows(4, 9, &result), image.pixels);
        EXPECT_EQ(result, 0);
        BmpClose();
    }
}

TEST_F(BmpReaderTest, EightBitFileSkipsItsPalette)
{
    const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // three rows of 5
    const std::string path = dir / "grey.bmp";
    WriteFileBytes(path, EncodePaletteBmp(5, 3, rows));

    const Opened opened = OpenBmp(path);
    ASSERT_EQ(opened.result, 0) << opened.printed;
    EXPECT_EQ(opened.printed, "");
    EXPECT_EQ(opened.width, 5);
    EXPECT_EQ(opened.height, 3);
    EXPECT_EQ(opened.bitCount, 8);
    int result = 0;
    EXPECT_EQ(ReadRows(3, 5, &result), rows);
    EXPECT_EQ(result, 0);
}

TEST_F(BmpReaderTest, RowsComeBackInStoredOrderWithoutPadding)
{
    // Widths with every pad size (3, 2, 1, 0, 3 bytes), read in uneven calls.
    for (const std::int32_t width : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const TestImage image = RandomImage(width, 5, 30 + width);
        const std::string path = dir / "rows.bmp";
        WriteFileBytes(path, EncodeBmp(image));
        ASSERT_EQ(OpenBmp(path).result, 0);

        const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
        int result = -1;
        EXPECT_EQ(ReadRows(1, rowBytes, &result), RowsOf(image, 0, 1));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadRows(3, rowBytes, &result), RowsOf(image, 1, 3));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadRows(1, rowBytes, &result), RowsOf(image, 4, 1));
        EXPECT_EQ(result, 0);
        BmpClose();
    }
}

TEST_F(BmpReaderTest, NegativeHeightIsHandedBackAsStored)
{
    TestImage image = RandomImage(2, 3, 41);
    image.height = -3;
    const std::string path = dir / "topdown.bmp";
    WriteFileBytes(path, EncodeBmp(image));

    const Opened opened = OpenBmp(path);
    ASSERT_EQ(opened.result, 0);
    EXPECT_EQ(opened.height, -3);
    EXPECT_TRUE(BmpInputHoldsRows(3));
    int result = 0;
    EXPECT_EQ(ReadRows(3, 6, &result), image.pixels);  // first stored row first
    EXPECT_EQ(result, 0);
}

TEST_F(BmpReaderTest, NegativeWidthIsHandedBackAsStored)
{
    Bytes bytes = EncodeBmp(RandomImage(2, 1, 43));
    SetLe32(bytes, 18, static_cast<std::uint32_t>(-2));
    const std::string path = dir / "negative.bmp";
    WriteFileBytes(path, bytes);

    const Opened opened = OpenBmp(path);
    EXPECT_EQ(opened.result, 0);
    EXPECT_EQ(opened.printed, "");
    EXPECT_EQ(opened.width, -2);
    EXPECT_EQ(opened.height, 1);
}

TEST_F(BmpReaderTest, ReadingNoRowsDoesNothing)
{
    const TestImage image = RandomImage(2, 2, 42);
    const std::string path = dir / "none.bmp";
    WriteFileBytes(path, EncodeBmp(image));
    ASSERT_EQ(OpenBmp(path).result, 0);

    std::string printed = StderrOf([] {
        EXPECT_EQ(BmpReadRows(nullptr, 0), 0);
        EXPECT_EQ(BmpReadRows(nullptr, -4), 0);
    });
    EXPECT_EQ(printed, "");
    // Still at the first row.
    int result = -1;
    EXPECT_EQ(ReadRows(2, 6, &result), image.pixels);
    EXPECT_EQ(result, 0);
}

// W = 3: rows of 9 bytes and 3 pad bytes; H = 3; pixel data at 54, 90 bytes in all.
TEST_F(BmpReaderTest, RowThatTheFileCannotDeliverInFullIsAReadFailure)
{
    const TestImage image = RandomImage(3, 3, 51);
    const Bytes full = EncodeBmp(image);
    ASSERT_EQ(full.size(), 90u);
    Bytes offBitsPastTheEnd = full;
    SetLe32(offBitsPastTheEnd, 10, 200);

    struct Case {
        const char* name;
        Bytes bytes;
        int goodRows;  // rows that read in full before the failing one
    };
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
        const int descriptors = OpenDescriptorCount();

        // Row by row: the rows the file holds come back whole, then one fails.
        ASSERT_EQ(OpenBmp(path).result, 0);
        int result = -1;
        for (int r = 0; r < c.goodRows; ++r) {
            EXPECT_EQ(ReadRows(1, 9, &result), RowsOf(image, r, 1)) << "row " << r;
            EXPECT_EQ(result, 0);
        }
        const std::string printed = StderrOf([&] { ReadRows(1, 9, &result); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(printed, "Error reading BMP file.\n");
        EXPECT_FALSE(BmpIsInputFile(path.c_str()));
        EXPECT_EQ(OpenDescriptorCount(), descriptors);

        // All in one call: the same failure.
        ASSERT_EQ(OpenBmp(path).result, 0);
        const std::string printedOnce = StderrOf([&] { ReadRows(c.goodRows + 1, 9, &result); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(printedOnce, "Error reading BMP file.\n");
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
}

TEST_F(BmpReaderTest, LastRowWithoutItsPaddingReadsInFull)
{
    const TestImage image = RandomImage(3, 3, 52);
    const Bytes full = EncodeBmp(image);
    for (const std::size_t length : {std::size_t{87}, std::size_t{88}, std::size_t{89}}) {
        SCOPED_TRACE("file of " + std::to_string(length) + " bytes");
        const std::string path = dir / "nopad.bmp";
        WriteFileBytes(path, Prefix(full, length));
        ASSERT_EQ(OpenBmp(path).result, 0);
        int result = -1;
        std::string printed = StderrOf([&] { EXPECT_EQ(ReadRows(3, 9, &result), image.pixels); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(printed, "");
        BmpClose();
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
        ASSERT_EQ(OpenBmp(path).result, 0);
        EXPECT_EQ(BmpInputHoldsRows(c.rows), c.holds);
        BmpClose();
    }
}

TEST_F(BmpReaderTest, HoldsRowsIsAboutTheWholeFileAndNeverOverflows)
{
    const TestImage image = RandomImage(3, 4, 62);
    const std::string path = dir / "holds.bmp";
    WriteFileBytes(path, EncodeBmp(image));
    EXPECT_FALSE(BmpInputHoldsRows(1)) << "no input open";

    ASSERT_EQ(OpenBmp(path).result, 0);
    int result = -1;
    ReadRows(3, 9, &result);
    ASSERT_EQ(result, 0);
    // Rows already read still count: the answer is from the pixel data's start.
    EXPECT_TRUE(BmpInputHoldsRows(4));
    // rows * 12 overflows; rows * 12 fits but adding the 54 - 3 does not.
    EXPECT_FALSE(BmpInputHoldsRows(INT64_MAX));
    EXPECT_FALSE(BmpInputHoldsRows(INT64_MAX / 12));
    BmpClose();
    EXPECT_FALSE(BmpInputHoldsRows(4)) << "input closed";
}

TEST_F(BmpReaderTest, InputIsRecognisedUnderAnyOfItsNames)
{
    const std::string path = dir / "in.bmp";
    const Bytes bytes = EncodeBmp(RandomImage(2, 2, 71));
    WriteFileBytes(path, bytes);
    const std::string symlink = dir / "symlink.bmp";
    std::filesystem::create_symlink(path, symlink);
    const std::string hardLink = dir / "hardlink.bmp";
    std::filesystem::create_hard_link(path, hardLink);
    const std::string copy = dir / "copy.bmp";
    WriteFileBytes(copy, bytes);

    ASSERT_EQ(OpenBmp(path).result, 0);
    EXPECT_TRUE(BmpIsInputFile(path.c_str()));
    EXPECT_TRUE(BmpIsInputFile((dir / "./in.bmp").c_str()));
    EXPECT_TRUE(BmpIsInputFile((dir / "../" + dir.path().filename().string() + "/in.bmp").c_str()));
    EXPECT_TRUE(BmpIsInputFile(symlink.c_str()));
    EXPECT_TRUE(BmpIsInputFile(hardLink.c_str()));
    EXPECT_FALSE(BmpIsInputFile(copy.c_str()));
    EXPECT_FALSE(BmpIsInputFile((dir / "missing.bmp").c_str()));
    EXPECT_FALSE(BmpIsInputFile(dir.path().c_str()));
    BmpClose();
    EXPECT_FALSE(BmpIsInputFile(path.c_str()));

    // Opened through the link, the file itself is the input.
    ASSERT_EQ(OpenBmp(symlink).result, 0);
    EXPECT_TRUE(BmpIsInputFile(path.c_str()));
}

}  // namespace
