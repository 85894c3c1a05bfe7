// The synthetic continuous-tone page: tone ramps across the top, a
// photo-like landscape, fine line work and text, on white paper with
// margins. The layout scales with the page; line widths and letter sizes
// are in millimetres and stay put.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/sample/Panel.h"
#include "tools/sample/ToneSource.h"

class Scene final : public ToneSource {
public:
    // solidInk: text and line work in solid black instead of a screened
    // near-black.
    Scene(const Raster& raster, std::uint64_t seed, bool solidInk = false);
    void Row(int y, std::span<Rgb> row) const override;

    // Where each part of the page lies, for tools that crop it.
    struct Layout {
        RectMm ramps, landscape, lines, text;
    };
    static Layout LayoutFor(double widthMm, double heightMm);

    // A part in whole pixels: those whose centres lie inside it.
    struct Pixels {
        int left, top, width, height;
    };
    static Pixels PixelsOf(const Raster& raster, const RectMm& part);
    // Whether every part of the layout holds at least one pixel: a page too
    // small for its margins and gutters does not.
    static bool PartsFit(const Raster& raster);

private:
    std::vector<std::unique_ptr<Panel>> panels_;
};
