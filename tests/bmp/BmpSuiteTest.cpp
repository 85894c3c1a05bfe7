// Conformance over the BMP Suite files (tests/data/bmpsuite): each opens as
// 24-bit or 8-bit with its rows read back exactly as stored, or is refused as
// not supported. The expectations are those of the folder's README.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/bmp/BmpTestHelpers.h"
#include "tests/support/BmpSuiteTable.h"
#include "tests/support/TestBmp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace bmpsuite;

std::string SuitePath(const std::string& name)
{
    return std::string(TESSARO_TEST_DATA) + "/bmpsuite/" + name;
}

std::int64_t Rows(std::int32_t height)
{
    // The value is widened before the minus sign, because negating the lowest 32-bit integer would
    // overflow. A stored height of -64 stands for 64 rows, top row first.
    return height < 0 ? -std::int64_t{height} : height;
}

using BmpSuiteTest = BmpModuleTest;

TEST_F(BmpSuiteTest, TableNamesEveryFileOfTheSuite)
{
    std::set<std::string> onDisk;
    // The folder letter becomes part of the name, so entries read "g/name" as in the table.
    // Holding both sides as sets makes the table's order irrelevant.
    for (const char* folder : {"g", "q", "b"})
        for (const auto& name : FolderEntries(SuitePath(folder)))
            onDisk.insert(std::string(folder) + "/" + name);
    std::set<std::string> inTable;
    // A set drops duplicates silently, so a file listed twice would still pass the comparison
    // below. The insertion's second value is false for a repeat and reports it.
    for (const SuiteFile& file : SuiteFiles)
        EXPECT_TRUE(inTable.insert(file.name).second) << "listed twice: " << file.name;
    EXPECT_EQ(inTable, onDisk);
}

TEST_F(BmpSuiteTest, EveryFileOpensOrIsRefusedAsTheTableSays)
{
    for (const SuiteFile& file : SuiteFiles) {
        SCOPED_TRACE(file.name);
        const std::string path = SuitePath(file.name);
        // Taken before the reader opens anything, as the baseline for both endings: a refusal and
        // a normal close.
        const int descriptors = OpenDescriptorCount();
        BmpReader reader;
        BmpError result = BmpError::None;
        const std::string printed = StderrOf([&] { result = reader.Open(path); });

        if (file.outcome == Refused) {
            // The table says only that a file is refused, not for which reason, so each of the
            // three "unsupported" errors is accepted.
            EXPECT_TRUE(result == BmpError::UnsupportedInfoHeader || result == BmpError::UnsupportedBitCount ||
                        result == BmpError::UnsupportedCompression)
                << static_cast<int>(result);
            EXPECT_EQ(printed, "BMP format not supported: " + path + "\n");
            EXPECT_FALSE(reader.IsOpen());
            // Close has not been called here, so a refused Open must have released the file
            // itself.
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            continue;
        }

        // A failure here ends the whole test, so the files further down the table go unchecked in
        // that run.
        ASSERT_EQ(result, BmpError::None) << printed;
        EXPECT_EQ(printed, "");
        EXPECT_EQ(reader.Width(), file.width);
        EXPECT_EQ(reader.Height(), file.height);
        EXPECT_EQ(reader.BitCount(), file.outcome == Opens24 ? 24 : 8);
        EXPECT_EQ(reader.BitCount(), file.bitCount);

        // Rows lie from bfOffBits on, each padded to a multiple of 4 bytes;
        // the last row's padding may be missing.
        const Bytes bytes = ReadFileBytes(path);
        const std::size_t rowBytes = static_cast<std::size_t>(file.width) * (file.outcome == Opens24 ? 3 : 1);
        // For example, 127 pixels of 24 bits take 381 bytes, and (381 + 3) / 4 * 4 gives 384.
        const std::size_t stride = (rowBytes + 3) / 4 * 4;
        const std::size_t rows = static_cast<std::size_t>(Rows(file.height));
        // Only the last row's padding is taken off: with 64 such rows from offset 54, 54 + 64 *
        // 384 - 3 = 24627 bytes are enough.
        const bool complete = file.offBits + rows * stride - (stride - rowBytes) <= bytes.size();
        EXPECT_EQ(reader.HoldsRows(Rows(file.height)), complete);
        if (complete) {
            // ReadRows hands rows over without padding, so the buffer advances by rowBytes where
            // the file advances by stride.
            Bytes read(rows * rowBytes);
            const std::string readPrinted =
                StderrOf([&] { result = reader.ReadRows(read.data(), static_cast<int>(rows)); });
            EXPECT_EQ(result, BmpError::None);
            EXPECT_EQ(readPrinted, "");
            for (std::size_t r = 0; r < rows; ++r) {
                const auto* stored = bytes.data() + file.offBits + r * stride;
                EXPECT_TRUE(std::equal(stored, stored + rowBytes, read.data() + r * rowBytes)) << "row " << r;
            }
        }
        reader.Close();
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
}

TEST_F(BmpSuiteTest, ReallyBigOpensButItsRowsAreNotThere)
{
    const std::string path = SuitePath("b/reallybig.bmp");
    BmpReader reader;
    ASSERT_EQ(reader.Open(path), BmpError::None);
    EXPECT_EQ(reader.Width(), 3000000);
    EXPECT_EQ(reader.Height(), 2000000);
    EXPECT_EQ(reader.BitCount(), 24);

    // One row alone takes 9,000,000 bytes; the file has 24,630 in all.
    EXPECT_FALSE(reader.HoldsRows(2000000));
    EXPECT_FALSE(reader.HoldsRows(1));
    // The buffer has room for a full row of 3 * 3000000 bytes, so the error can only come from the
    // file being too short.
    Bytes row(9000000);
    BmpError result = BmpError::None;
    const std::string printed = StderrOf([&] { result = reader.ReadRows(row.data(), 1); });
    EXPECT_EQ(result, BmpError::RowsTruncated);
    EXPECT_EQ(printed, "Error reading BMP file.\n");
}

}  // namespace
