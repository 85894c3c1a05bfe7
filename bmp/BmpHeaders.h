// The two BMP headers as this module reads and writes them: a 14-byte file
// header and a 40-byte info header (BITMAPINFOHEADER), all little-endian.
// https://learn.microsoft.com/en-us/windows/win32/api/wingdi/ns-wingdi-bitmapinfoheader
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bmp {

inline constexpr std::size_t FileHeaderSize = 14;
inline constexpr std::size_t InfoHeaderSize = 40;
inline constexpr std::uint16_t Signature = 0x4D42;  // "BM"

struct FileHeader {
    std::uint16_t type = Signature;
    std::uint32_t size = 0;     // whole file; not used on reading
    std::uint32_t offBits = 0;  // offset of the pixel data
};

// The fields from biWidth on; biSize travels apart since it says how long
// the header in the file is.
struct InfoFields {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows stored top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;  // 0: uncompressed (BI_RGB)
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};
inline constexpr std::size_t InfoFieldsSize = InfoHeaderSize - 4;

FileHeader DecodeFileHeader(const std::uint8_t* bytes);
InfoFields DecodeInfoFields(const std::uint8_t* bytes);
std::uint32_t DecodeU32(const std::uint8_t* bytes);

// Both headers as written: file header, then biSize = 40 and the fields.
std::array<std::uint8_t, FileHeaderSize + InfoHeaderSize> EncodeHeaders(const FileHeader& file, const InfoFields& info);

// Bytes of one row of pixels, and the zeros that pad it to a multiple of 4.
std::int64_t RowBytes(std::int32_t width, int bitCount);
inline std::int64_t RowPadding(std::int64_t rowBytes)
{
    return (4 - rowBytes % 4) % 4;
}

}  // namespace bmp
