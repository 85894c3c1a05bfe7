// Conversions between the rows a reader delivers (and a writer takes) and
// the layouts the filters work on. All are pure functions over `pixels`
// pixels: a run of rows back to back is one long run of pixels.
//
// Native rows (ImageInfo): grey(,extra) or R,G,B(,extra), 1 or 2 bytes a
// sample, 16-bit samples as native-endian std::uint16_t.
//
// Classic rows: 3 bytes a pixel in B,G,R order, as in a 24-bit BMP; the
// turbo pass measures activity on the third byte, red. Grey becomes three
// equal channels; since the filter treats equal channels alike they stay
// equal, and any one of them gives the grey back. 8-bit input only.
//
// Measured rows: 1 sample a pixel (grey) or 3 in B,G,R order, of the input's
// depth: bytes for 8-bit, native-endian std::uint16_t for 16-bit. For grey
// this is the native row without its extra sample; for RGB, the native row
// with red and blue swapped.
//
// Aside rows: the extra sample of every pixel (alpha or other), untouched,
// 1 or 2 bytes a pixel; nothing when the pixels have no extra sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/ImageInfo.h"

namespace formats {

struct PixelKind {
    int colourChannels = 3;  // 1 grey or 3 RGB
    bool extra = false;      // one extra sample after the colours
    int bytesPerSample = 1;  // 1 or 2

    std::size_t NativeBytesPerPixel() const { return (colourChannels + (extra ? 1 : 0)) * bytesPerSample; }
    std::size_t AsideBytesPerPixel() const { return extra ? bytesPerSample : 0; }
    std::size_t MeasuredBytesPerPixel() const { return colourChannels * bytesPerSample; }
    static constexpr std::size_t ClassicBytesPerPixel = 3;
};

PixelKind PixelKindOf(const ImageInfo& info);

// Native 8-bit pixels to classic B,G,R, the extra samples to aside.
void NativeToClassic(const PixelKind& kind, const std::uint8_t* native, std::size_t pixels, std::uint8_t* bgr,
                     std::uint8_t* aside);

// Classic B,G,R pixels and their aside samples back to native 8-bit pixels.
// Grey takes the first channel of each pixel.
void ClassicToNative(const PixelKind& kind, const std::uint8_t* bgr, const std::uint8_t* aside, std::size_t pixels,
                     std::uint8_t* native);

// Native pixels of either depth to measured samples, the extra samples to aside.
void NativeToMeasured(const PixelKind& kind, const std::uint8_t* native, std::size_t pixels, std::uint8_t* samples,
                      std::uint8_t* aside);

// Measured samples and their aside samples back to native pixels.
void MeasuredToNative(const PixelKind& kind, const std::uint8_t* samples, const std::uint8_t* aside, std::size_t pixels,
                      std::uint8_t* native);

}  // namespace formats
