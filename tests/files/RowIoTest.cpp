// Rows with their padding through a real file: every row length the small-row
// copies treat differently (1 to 3 bytes, 4..7, 8..15, 16..31, 32..63, 64 and
// up, and the unbuffered rows from 256 bytes), each with every padding a BMP
// row can have.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "files/FileIo.h"

namespace {

struct TempFile {
    std::FILE* file = std::tmpfile();
    ~TempFile()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    int Fd() const { return fileno(file); }
};

std::vector<std::uint8_t> Bytes(std::size_t count, unsigned seed)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + 7 * i + i / 251);
    return bytes;
}

TEST(RowIo, RowsOfEveryLengthKeepTheirBytesAndTheirPaddingIsZero)
{
    const std::size_t count = 37;
    for (const std::size_t rowBytes : {1, 2, 3, 4, 6, 7, 8, 9, 15, 16, 21, 31, 32, 48, 63, 64, 65, 255, 256, 300})
        for (std::size_t pad = 0; pad <= 3; ++pad) {
            SCOPED_TRACE(testing::Message() << rowBytes << " bytes a row, " << pad << " padding");
            const std::vector<std::uint8_t> rows = Bytes(rowBytes * count, static_cast<unsigned>(rowBytes + pad));
            TempFile temp;
            ASSERT_NE(temp.file, nullptr);
            ASSERT_TRUE(files::WriteRows(temp.Fd(), rows.data(), rowBytes, pad, count));

            // On disk: each row, then pad zero bytes.
            std::vector<std::uint8_t> disk((rowBytes + pad) * count + 1);
            ASSERT_EQ(pread(temp.Fd(), disk.data(), disk.size(), 0), static_cast<ssize_t>(disk.size() - 1));
            for (std::size_t r = 0; r < count; ++r)
                for (std::size_t i = 0; i < rowBytes + pad; ++i) {
                    const std::uint8_t expected = i < rowBytes ? rows[r * rowBytes + i] : 0;
                    ASSERT_EQ(disk[r * (rowBytes + pad) + i], expected) << "row " << r << ", byte " << i;
                }

            // Back again, with a guard byte after the last row that must stay.
            ASSERT_EQ(lseek(temp.Fd(), 0, SEEK_SET), 0);
            std::vector<std::uint8_t> back(rows.size() + 1, 0xA5);
            ASSERT_EQ(files::ReadRows(temp.Fd(), back.data(), rowBytes, pad, count),
                      static_cast<std::ptrdiff_t>(count));
            EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.end() - 1), rows);
            EXPECT_EQ(back.back(), 0xA5);
        }
}

}  // namespace
