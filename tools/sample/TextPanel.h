// Text-like strokes: lines of made-up letters in three sizes, dark on white
// paper on the left and light on a near-black block on the right, under
// which a strip ramps through the deepest shadows.
#pragma once

#include <array>
#include <vector>

#include "tools/sample/Panel.h"
#include "tools/sample/Rng.h"

class TextPanel final : public Panel {
public:
    // solidInk: the dark text in solid black, as printers set text, instead
    // of a screened near-black.
    TextPanel(const Raster& raster, const RectMm& rect, Rng& rng, bool solidInk = false);
    void PaintRow(int y, std::span<Rgb> row) const override;

private:
    // A letter: up to four strokes between points of a 3 x 3 grid in its box.
    struct Glyph {
        int strokes = 0;
        std::array<std::array<int, 2>, 4> ends{};
    };
    // One line of text: its box, letter size and the letters, -1 for a space.
    struct TextLine {
        double left, right, top, capHeight;
        Rgb ink, paper;
        std::vector<int> letters;
    };

    void AddLines(Rng& rng, RectMm area, Rgb ink, Rgb paper);
    double Letter(const TextLine& line, double x, double y) const;

    std::vector<Glyph> alphabet_;
    std::vector<TextLine> lines_;
    RectMm darkBlock_, shadowRamp_;
};
