/*
 * Draws lines of invented letters on white and on a dark block, with a shadow strip under the
 * block. The constructor makes all the random choices: first the alphabet, then the lines of the
 * left column, then those in the block. PaintRow only reads that state, so rows can be painted in
 * any order. For each pixel it picks a background and mixes in the ink coverage that Letter works
 * out from the distance to the strokes.
 */
#include "tools/sample/TextPanel.h"

#include <cmath>

#include "tools/sample/Coverage.h"

namespace {

constexpr Rgb DarkInk{0.07f, 0.07f, 0.08f};
constexpr Rgb SolidInk{0.0f, 0.0f, 0.0f};  // every ink at full coverage: no screen
constexpr Rgb Paper{1.0f, 1.0f, 1.0f};
constexpr Rgb BlockColour{0.10f, 0.10f, 0.12f};
constexpr Rgb LightInk{0.93f, 0.93f, 0.90f};

constexpr double LetterWidth = 0.6;                              // of the cap height
constexpr double LetterAdvance = 0.8;                            // of the cap height
constexpr double StrokeWidth = 0.13;                             // of the cap height
constexpr double LineSpacing = 1.7;                              // of the cap height
constexpr double CapHeights[] = {3.0, 3.0, 1.8, 1.8, 1.8, 1.2};  // mm, line by line; the last repeats

}  // namespace

TextPanel::TextPanel(const Raster& raster, const RectMm& rect, Rng& rng, bool solidInk) : Panel(raster, rect)
{
    for (int k = 0; k < 26; ++k) {
        Glyph glyph;
        glyph.strokes = 2 + rng.Below(3);
        for (int s = 0; s < glyph.strokes; ++s) {
            const int from = rng.Below(9);
            // The step from the first point is 1 to 8 on a ring of nine, so a stroke never ends
            // where it began. From point 7, a draw of 3 gives 11 % 9 = 2.
            const int to = (from + 1 + rng.Below(8)) % 9;
            glyph.ends[s] = {from, to};
        }
        alphabet_.push_back(glyph);
    }

    const double split = rect.left + rect.Width() * 0.62;
    // The left column ends at the split and the block starts 1.5 mm further on. The block takes
    // the upper 80% of the height, and 1 mm of paper separates it from the ramp.
    darkBlock_ = {split + 1.5, rect.top, rect.right, rect.bottom - rect.Height() * 0.2};
    shadowRamp_ = {darkBlock_.left, darkBlock_.bottom + 1.0, rect.right, rect.bottom};
    // AddLines picks letters by index into the alphabet, so the alphabet must be complete before
    // this call.
    AddLines(rng, {rect.left, rect.top, split, rect.bottom}, solidInk ? SolidInk : DarkInk, Paper);
    AddLines(rng, {darkBlock_.left + 1.5, darkBlock_.top + 1.0, darkBlock_.right - 1.5, darkBlock_.bottom}, LightInk,
             BlockColour);
}

void TextPanel::AddLines(Rng& rng, RectMm area, Rgb ink, Rgb paper)
{
    double top = area.top;
    for (std::size_t n = 0;; ++n) {
        const double cap = CapHeights[std::min(n, std::size(CapHeights) - 1)];
        // Only whole lines are kept, and this is the loop's one way out; an area lower than the
        // first cap height gets no text.
        if (top + cap > area.bottom)
            break;
        TextLine line{area.left, area.right, top, cap, ink, paper, {}};
        // A 3 mm line advances 2.4 mm per letter, so 60 mm hold 25 slots.
        const int slots = static_cast<int>(area.Width() / (cap * LetterAdvance));
        while (static_cast<int>(line.letters.size()) < slots) {
            const int word = 2 + rng.Below(7);
            for (int k = 0; k < word && static_cast<int>(line.letters.size()) < slots; ++k)
                line.letters.push_back(rng.Below(static_cast<int>(alphabet_.size())));
            // The space after the last word may land one past the last slot. It draws nothing, so
            // the line still ends within its area.
            line.letters.push_back(-1);
        }
        lines_.push_back(std::move(line));
        top += cap * LineSpacing;
    }
}

// Ink coverage of the letter under (x, y) on its line.
double TextPanel::Letter(const TextLine& line, double x, double y) const
{
    const double advance = line.capHeight * LetterAdvance;
    // A slot reaches a little left of its letter's box, to take in the strokes' edges.
    const int slot = static_cast<int>(std::floor((x - line.left + 0.1 * line.capHeight) / advance));
    if (slot < 0 || slot >= static_cast<int>(line.letters.size()) || line.letters[slot] < 0)
        return 0;
    const Glyph& glyph = alphabet_[line.letters[slot]];
    const double boxLeft = line.left + slot * advance;
    const double boxWidth = line.capHeight * LetterWidth;
    // Points 0 to 8 run along the grid's rows: point 5 is in column 2, row 1, at the right edge
    // and half height. The division p / 3 must stay whole.
    const auto pointX = [&](int p) { return boxLeft + boxWidth * (p % 3) / 2; };
    const auto pointY = [&](int p) { return line.top + line.capHeight * (p / 3) / 2; };
    double cover = 0;
    for (int s = 0; s < glyph.strokes; ++s) {
        const auto [from, to] = glyph.ends[s];
        const double d = SegmentDistance(x, y, pointX(from), pointY(from), pointX(to), pointY(to));
        // Taking the largest coverage rather than the sum keeps crossing strokes from counting
        // twice.
        cover = std::max(cover, BandCoverage(d, line.capHeight * StrokeWidth / 2, raster_.PitchMm()));
    }
    return cover;
}

void TextPanel::PaintRow(int y, std::span<Rgb> row) const
{
    const double py = raster_.Y(y);
    for (int x = firstColumn_; x < endColumn_; ++x) {
        const double px = raster_.X(x);
        // The block's top and right edges need no test, since they are the panel's own.
        const bool inBlock = px >= darkBlock_.left && py < darkBlock_.bottom;
        Rgb colour = inBlock ? BlockColour : Paper;
        if (px >= shadowRamp_.left && py >= shadowRamp_.top) {
            // From black to a deep grey: the shadow tones where detail usually drowns.
            const auto g = static_cast<float>(0.3 * (px - shadowRamp_.left) / shadowRamp_.Width());
            colour = {g, g, g};
        }
        for (const TextLine& line : lines_) {
            // This skips lines far from the pixel. The margin is a whole stroke width, twice what
            // a stroke reaches past its box, which leaves room for soft edges.
            const double margin = line.capHeight * StrokeWidth;
            if (py < line.top - margin || py > line.top + line.capHeight + margin || px < line.left - margin ||
                px > line.right + margin)
                continue;
            colour = Mix(colour, line.ink, Letter(line, px, py));
        }
        row[x] = colour;
    }
}
