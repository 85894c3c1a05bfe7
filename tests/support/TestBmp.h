// BMP fixtures for tests: build a file's bytes from pixels and header
// fields, write it, and read a BMP back into rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image as rows in stored order, each 3 * width bytes (blue, green, red).
struct TestImage {
    std::int32_t width = 0;
    std::int32_t height = 0;           // as stored in the header; negative for top-down
    std::vector<std::uint8_t> pixels;  // rows back to back, no padding

    std::int64_t rows() const { return height < 0 ? -std::int64_t{height} : height; }
    std::uint8_t& at(std::int64_t row, std::int64_t x, int c) { return pixels[(row * width + x) * 3 + c]; }
};

// Fills with a deterministic pseudo-random image over the full 0..255 range.
TestImage RandomImage(std::int32_t width, std::int32_t height, std::uint32_t seed);

// Header fields a test may want to bend; the defaults describe a valid
// 24-bit, uncompressed file with a 40-byte info header.
struct BmpFields {
    std::uint16_t type = 0x4D42;
    std::uint32_t offBits = 54;  // 0 means: right after the headers and any gap bytes
    std::uint32_t infoSize = 40;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint8_t> gap;  // bytes between the headers and the pixels
};

// The bytes of a BMP file holding image, padded rows and all.
std::vector<std::uint8_t> EncodeBmp(const TestImage& image, const BmpFields& fields = {});

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// Reads a 24-bit uncompressed BMP as written by the tool: 54-byte headers.
// Fails the current test on anything else.
TestImage DecodeBmp(const std::vector<std::uint8_t>& bytes);
