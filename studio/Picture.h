// One decoded picture in memory, in the rows and layout the filters take:
// rows in the order the file stores them, 1 (grey) or 3 (B,G,R) channels,
// 8- or 16-bit samples. A decoding thread fills it from the top of its
// storage down and publishes how far it got; any thread reads the rows
// published so far.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct PictureShape {
    std::int32_t width = 0;
    std::int32_t height = 0;  // rows
    int channels = 3;         // 1 grey, 3 B,G,R
    int bytesPerSample = 1;   // 1 or 2 (native-endian std::uint16_t)
    bool bottomUp = false;    // stored row 0 is the picture's bottom row, as in most BMP files

    std::size_t PixelBytes() const { return static_cast<std::size_t>(channels) * bytesPerSample; }
    std::size_t RowBytes() const { return static_cast<std::size_t>(width) * PixelBytes(); }
    std::size_t Bytes() const { return RowBytes() * static_cast<std::size_t>(height); }
    // Stored row of a row counted from the picture's top, and back.
    std::int64_t StoredRow(std::int64_t displayRow) const { return bottomUp ? height - 1 - displayRow : displayRow; }
    std::int64_t DisplayRow(std::int64_t storedRow) const { return StoredRow(storedRow); }
};

// What is known of the file besides its pixels.
struct PictureSource {
    std::string path;
    std::string format;  // "bmp", "tiff", "png", "jpeg"
    double dpi = 0;      // horizontal resolution in pixels per inch; 0 when the file gives none
};

class Picture {
public:
    // Takes memory for every row (std::bad_alloc when it cannot be had);
    // no row is ready yet.
    Picture(const PictureShape& shape, PictureSource source);
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    const PictureShape& Shape() const { return shape_; }
    const PictureSource& Source() const { return source_; }

    const std::uint8_t* Row(std::int64_t storedRow) const { return rows_.get() + Offset(storedRow); }
    std::uint8_t* MutableRow(std::int64_t storedRow) { return rows_.get() + Offset(storedRow); }

    // Stored rows 0..RowsReady()-1 hold their final values.
    std::int64_t RowsReady() const { return ready_.load(std::memory_order_acquire); }
    bool Complete() const { return RowsReady() == shape_.height; }
    // For the decoding thread, after it wrote rows up to count - 1.
    void Publish(std::int64_t count) { ready_.store(count, std::memory_order_release); }

private:
    std::size_t Offset(std::int64_t storedRow) const { return static_cast<std::size_t>(storedRow) * shape_.RowBytes(); }

    PictureShape shape_;
    PictureSource source_;
    std::unique_ptr<std::uint8_t[]> rows_;
    std::atomic<std::int64_t> ready_{0};
};
