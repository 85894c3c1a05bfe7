/*
 * Turns pixel rows into the bytes of a BMP file and back, using helpers that place little-endian
 * fields at fixed offsets. EncodeBmp writes the fields it is given even when they contradict each
 * other, while DecodeBmp expects the plain 24-bit layout. Both keep rows in stored order, so an
 * image encoded with default fields decodes to the same pixels.
 */
#include "tests/support/TestBmp.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace {

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v)
{
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::uint32_t Get32(const std::vector<std::uint8_t>& in, std::size_t at)
{
    // The top byte is made unsigned before the shift, since 128 or more would reach the sign bit
    // of an int.
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

}  // namespace

TestImage RandomImage(std::int32_t width, std::int32_t height, std::uint32_t seed)
{
    TestImage image{width, height, {}};
    image.pixels.resize(static_cast<std::size_t>(3 * width * image.rows()));
    std::mt19937 random(seed);
    for (auto& b : image.pixels)
        b = static_cast<std::uint8_t>(random() & 0xFF);
    return image;
}

std::vector<std::uint8_t> EncodeBmp(const TestImage& image, const BmpFields& fields)
{
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(image.width);
    // Rows fill up to a multiple of 4: width 5 has 15 bytes and 1 of padding, width 4 has 12 and
    // none.
    const std::size_t pad = (4 - rowBytes % 4) % 4;
    const std::size_t headerBytes = 14 + fields.infoSize;
    std::vector<std::uint8_t> out(headerBytes, 0);
    Put16(out, 0, fields.type);
    // With offBits 0, a 40-byte info header and 10 gap bytes, this gives 64.
    const std::uint32_t offBits =
        fields.offBits != 0 ? fields.offBits : static_cast<std::uint32_t>(headerBytes + fields.gap.size());
    Put32(out, 10, offBits);
    Put32(out, 14, fields.infoSize);
    // These writes reach byte 33; an info size of 12 leaves a buffer of only 26 bytes.
    if (fields.infoSize >= 40) {
        Put32(out, 18, static_cast<std::uint32_t>(image.width));
        Put32(out, 22, static_cast<std::uint32_t>(image.height));
        Put16(out, 26, 1);
        Put16(out, 28, fields.bitCount);
        Put32(out, 30, fields.compression);
    }
    out.insert(out.end(), fields.gap.begin(), fields.gap.end());
    for (std::int64_t row = 0; row < image.rows(); ++row) {
        const auto* begin = image.pixels.data() + row * rowBytes;
        out.insert(out.end(), begin, begin + rowBytes);
        out.insert(out.end(), pad, 0);
    }
    // Written last, because the total is known only after the gap, rows and padding are in.
    Put32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE leaves only this function, so the calling test carries on after a failure.
    ASSERT_TRUE(file.good()) << "cannot write " << path;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TestImage DecodeBmp(const std::vector<std::uint8_t>& bytes)
{
    TestImage image;
    EXPECT_GE(bytes.size(), 54u);
    // EXPECT_GE does not stop the function, so this return prevents reads past the end.
    if (bytes.size() < 54)
        return image;
    EXPECT_EQ(Get32(bytes, 10), 54u);
    EXPECT_EQ(Get32(bytes, 14), 40u);
    image.width = static_cast<std::int32_t>(Get32(bytes, 18));
    image.height = static_cast<std::int32_t>(Get32(bytes, 22));
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(image.width);
    const std::size_t pad = (4 - rowBytes % 4) % 4;
    EXPECT_EQ(bytes.size(), 54 + image.rows() * (rowBytes + pad));
    if (bytes.size() != 54 + image.rows() * (rowBytes + pad))
        return image;
    for (std::int64_t row = 0; row < image.rows(); ++row) {
        const auto* begin = bytes.data() + 54 + row * (rowBytes + pad);
        image.pixels.insert(image.pixels.end(), begin, begin + rowBytes);
    }
    return image;
}
