// Little-endian coding of the BMP headers.
#include "bmp/BmpHeaders.h"

namespace bmp {
namespace {

std::uint16_t U16(const std::uint8_t* p)
{
    // Both bytes are promoted to int before the shift, so the high byte is kept: 0x42 and 0x4D in
    // file order give 0x4D42, the value of Signature.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    // Byte k takes bits 8k to 8k + 7, whatever the byte order of the machine: 1078 is 0x436 and
    // goes out as 36 04 00 00.
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

}  // namespace

std::uint32_t DecodeU32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned first. As an int, a top byte of 0x80 or more shifted by 24
    // would run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

FileHeader DecodeFileHeader(const std::uint8_t* p)
{
    // The four reserved bytes at 6 to 9 are passed over. The caller must supply all 14 bytes.
    return {U16(p), DecodeU32(p + 2), DecodeU32(p + 10)};
}

// The offsets are 4 lower than in EncodeHeaders, because p starts at biWidth, after the biSize
// that the reader has already taken.
InfoFields DecodeInfoFields(const std::uint8_t* p)
{
    InfoFields f;
    f.width = static_cast<std::int32_t>(DecodeU32(p + 0));
    f.height = static_cast<std::int32_t>(DecodeU32(p + 4));
    f.planes = U16(p + 8);
    f.bitCount = U16(p + 10);
    f.compression = DecodeU32(p + 12);
    f.sizeImage = DecodeU32(p + 16);
    f.xPelsPerMeter = static_cast<std::int32_t>(DecodeU32(p + 20));
    f.yPelsPerMeter = static_cast<std::int32_t>(DecodeU32(p + 24));
    f.clrUsed = DecodeU32(p + 28);
    f.clrImportant = DecodeU32(p + 32);
    return f;
}

std::array<std::uint8_t, FileHeaderSize + InfoHeaderSize> EncodeHeaders(const FileHeader& file, const InfoFields& info)
{
    std::array<std::uint8_t, FileHeaderSize + InfoHeaderSize> out{};
    std::uint8_t* p = out.data();
    Put16(p + 0, file.type);
    Put32(p + 2, file.size);
    Put16(p + 6, 0);
    Put16(p + 8, 0);
    Put32(p + 10, file.offBits);
    std::uint8_t* q = p + FileHeaderSize;
    Put32(q + 0, InfoHeaderSize);
    Put32(q + 4, static_cast<std::uint32_t>(info.width));
    Put32(q + 8, static_cast<std::uint32_t>(info.height));
    Put16(q + 12, info.planes);
    Put16(q + 14, info.bitCount);
    Put32(q + 16, info.compression);
    Put32(q + 20, info.sizeImage);
    Put32(q + 24, static_cast<std::uint32_t>(info.xPelsPerMeter));
    Put32(q + 28, static_cast<std::uint32_t>(info.yPelsPerMeter));
    Put32(q + 32, info.clrUsed);
    Put32(q + 36, info.clrImportant);
    return out;
}

std::int64_t RowBytes(std::int32_t width, int bitCount)
{
    // Widened before the multiplication: a width of 1,000,000,000 at 24 bits needs 3,000,000,000
    // bytes, too many for 32 bits. Anything but 8 counts as 3 bytes per pixel, so callers check
    // the bit count first. A negative width gives a negative size, which the callers test for.
    return bitCount == 8 ? std::int64_t{width} : 3 * std::int64_t{width};
}

}  // namespace bmp
