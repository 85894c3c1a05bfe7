// The fused passes: a sweep down the strip that filters row t along the
// columns and then row t-1 along the rows, with the per-row loops of a filter
// level for the inner columns and plain code for the outer ones.
//
// Rows blended along the columns wait in a ring of four before they replace
// the strip's rows: the column direction of the rows below still needs the
// rows as read (distance D up to 2, and the luminance of the row itself).
#include "filter/FusedPasses.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "filter/PassSteps.h"
#include "filter/WeightTables.h"
#include "filter/WorkingPlanes.h"

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using Index = std::ptrdiff_t;

constexpr int RingRows = 4;
constexpr int GradientRing = 3;

// Row buffers, grown to the widest strip seen and kept until FreeFilter, so
// the strip loop allocates nothing after its first strip.
struct FusedScratch {
    std::vector<u8> blended;             // RingRows rows: rows blended along the columns, not yet back in the strip
    std::vector<u16> gradients;          // GradientRing rows of gradients along the columns
    std::vector<u8> redRead;             // RingRows rows of red samples as read (turbo)
    std::vector<u8> redBlended;          // RingRows rows of red samples after the first blend (turbo)
    std::vector<u8> weights;             // one row of activity weights per sample
    std::vector<u8> pixelWeights;        // one row of activity weights per pixel (turbo)
    std::vector<u16> sums;               // one row of column sums for the row direction
    std::vector<u8> outerWeights;        // per strip row: first-direction activity weights at the outer columns
    std::vector<u8> outerAverages;       // per strip row: column-direction means at the columns that keep them
    std::vector<std::int32_t> edgeFeed;  // per strip row: EdgePlane at pixel columns 0 and W-1 (turbo)

    template <typename T>
    static void Grow(std::vector<T>& v, Index size)
    {
        if (static_cast<Index>(v.size()) < size)
            v.resize(static_cast<std::size_t>(size));
    }
};

FusedScratch scratch;

// The columns of a row that the vector loops leave to plain code in the row
// direction: 0, 1, W-2 and W-1, each once. There the candidate is still the
// column-direction mean, and the smoothing takes in stored weights.
struct OuterColumns {
    int x[4] = {};
    int count = 0;

    explicit OuterColumns(int W)
    {
        for (const int candidate : {0, 1, W - 2, W - 1})
            if (candidate >= 0 && candidate < W && std::find(x, x + count, candidate) == x + count)
                x[count++] = candidate;
    }
};

// The two outermost columns, 0 and W-1, each once (one column when W == 1).
struct EdgeColumns {
    int x[2];
    int count;
    explicit EdgeColumns(int W) : x{0, W - 1}, count(W > 1 ? 2 : 1) {}
};

// Shared frame of both passes: geometry, the ring, the write-back.
class Sweep {
public:
    Sweep(u8* strip, int W, int R, int dpi300)
        : strip_(strip), W_(W), R_(R), rowSamples_(3 * static_cast<Index>(W)), D_(dpi300 != 0 ? 2 : 1)
    {
        FusedScratch::Grow(scratch.blended, RingRows * rowSamples_);
        FusedScratch::Grow(scratch.weights, rowSamples_);
        FusedScratch::Grow(scratch.sums, rowSamples_);
        FusedScratch::Grow(scratch.outerWeights, 6 * static_cast<Index>(R));
        FusedScratch::Grow(scratch.outerAverages, 12 * static_cast<Index>(R));
    }

    Index RowSamples() const { return rowSamples_; }
    int D() const { return D_; }
    bool Inner(Index y) const { return y >= 2 && y <= R_ - 3; }
    u8* Read(Index y) const { return strip_ + y * rowSamples_; }
    u8* RingSlot(Index y) const { return scratch.blended.data() + (y % RingRows) * rowSamples_; }
    // Row y as the row direction sees it: blended if inner, else as read.
    const u8* Blended(Index y) const { return Inner(y) ? RingSlot(y) : Read(y); }

    // Once row t is blended, row t-2 is needed as read by nothing below.
    void WriteBack(Index y) const
    {
        if (Inner(y))
            std::copy(RingSlot(y), RingSlot(y) + rowSamples_, Read(y));
    }

    // Keeps the column-direction means of the outer columns of row t.
    void KeepOuterAverages(Index t, const OuterColumns& outer) const
    {
        const u8* up = Read(t - D_);
        const u8* down = Read(t + D_);
        u8* kept = scratch.outerAverages.data() + 12 * t;
        for (int j = 0; j < outer.count; ++j)
            for (int c = 0; c < 3; ++c) {
                const Index k = 3 * Index{outer.x[j]} + c;
                kept[3 * j + c] = static_cast<u8>((up[k] + down[k]) >> 1);
            }
    }

    // The row direction's blend at the outer columns, toward the kept means.
    void BlendOuterColumns(Index y, const OuterColumns& outer, const u8* weights, u8* out) const
    {
        const u8* s = Blended(y);
        const u8* read = Read(y);
        const u8* kept = scratch.outerAverages.data() + 12 * y;
        for (int j = 0; j < outer.count; ++j)
            for (int c = 0; c < 3; ++c) {
                const Index k = 3 * Index{outer.x[j]} + c;
                out[k] = pass::Blend(s[k], kept[3 * j + c], weights[k] * LumaTable[read[k]]);
            }
    }

private:
    u8* strip_;
    int W_;
    int R_;
    Index rowSamples_;
    int D_;
};

}  // namespace

void FilterStripFused(const RowKernels& K, u8* strip, int W, int R, int dpi300, u8* output)
{
    if (R <= 4 || W <= 0)
        return;
    const Sweep sweep(strip, W, R, dpi300);
    const Index rs = sweep.RowSamples();
    FusedScratch::Grow(scratch.gradients, GradientRing * rs);
    const OuterColumns outer(W);
    const EdgeColumns edges(W);
    const int D = sweep.D();
    u8* const aw = scratch.weights.data();
    u16* const sums = scratch.sums.data();
    const auto gradients = [&](Index y) { return scratch.gradients.data() + (y % GradientRing) * rs; };
    const auto plane = [&](Index y, Index x, int c) { return (y * W + x) * 3 + c; };
    // The first direction's activity weights at the edge columns: [0..2] column 0, [3..5] column W-1.
    const auto edgeWeights = [&](Index y) { return scratch.outerWeights.data() + 6 * y; };
    const auto edgeSlot = [&](int j, int c) { return 3 * j + c; };

    // Gradients along the columns exist for inner columns 1..W-2 only.
    const bool hasInnerColumns = W >= 3;
    const auto gradientRow = [&](Index y) {
        if (hasInnerColumns)
            K.gradientSamples(sweep.Read(y - 1), sweep.Read(y + 1), gradients(y), 3, rs - 3);
    };
    gradientRow(1);
    gradientRow(2);

    for (Index t = 2; t <= R - 2; ++t) {
        if (t <= R - 3) {
            // Along the columns, row t.
            gradientRow(t + 1);
            if (hasInnerColumns)
                K.weighSmoothed(gradients(t - 1), gradients(t), gradients(t + 1), aw, 3, rs - 3);
            // The edge columns start from what the last pass left in ActivityPlane.
            for (int j = 0; j < edges.count; ++j)
                for (int c = 0; c < 3; ++c) {
                    const Index i = plane(t, edges.x[j], c);
                    const auto weight = static_cast<u8>(pass::ActivityWeight(ActivityPlane[i]));
                    aw[3 * Index{edges.x[j]} + c] = weight;
                    edgeWeights(t)[edgeSlot(j, c)] = weight;
                }
            K.blendAcross(sweep.Read(t), sweep.Read(t), sweep.Read(t - D), sweep.Read(t + D), aw, sweep.RingSlot(t), 0,
                          rs);
            sweep.KeepOuterAverages(t, outer);
        }

        // Along the rows, row y = t-1, from the blended rows y-1..y+1.
        const Index y = t - 1;
        if (y >= 2) {
            const u8* read = sweep.Read(y);
            u8* out = output + y * rs;
            K.sumRows(sweep.Blended(y - 1), sweep.Blended(y), sweep.Blended(y + 1), sums, 0, rs);
            if (W >= 5)
                K.weighAlongSamples(sums, aw, 6, rs - 6);
            // Columns 1 and W-2 smooth with the first direction's blend weight
            // that EdgePlane holds at columns 0 and W-1.
            const auto gradient = [&](Index x, int c) {
                const int a = sums[3 * (x + 1) + c];
                const int b = sums[3 * (x - 1) + c];
                return a > b ? a - b : b - a;
            };
            const auto edgeBlendWeight = [&](int j, int c, Index x) {
                return edgeWeights(y)[edgeSlot(j, c)] * LumaTable[read[3 * x + c]];
            };
            for (int j = 0; j < outer.count; ++j) {
                const Index x = outer.x[j];
                if (x < 1 || x > W - 2)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const int left = x - 1 == 0 ? edgeBlendWeight(0, c, 0) : gradient(x - 1, c);
                    const int right = x + 1 == W - 1 ? edgeBlendWeight(edges.count - 1, c, W - 1) : gradient(x + 1, c);
                    aw[3 * x + c] = static_cast<u8>(pass::ActivityWeight(left + 2 * gradient(x, c) + right));
                }
            }
            // The edge columns weigh their first-direction weight once more;
            // that is what the next strip finds in ActivityPlane.
            for (int j = 0; j < edges.count; ++j)
                for (int c = 0; c < 3; ++c) {
                    const auto weight = static_cast<u8>(pass::ActivityWeight(edgeWeights(y)[edgeSlot(j, c)]));
                    aw[3 * Index{edges.x[j]} + c] = weight;
                    ActivityPlane[plane(y, edges.x[j], c)] = weight;
                }
            if (W >= 5)
                K.blendAlong(sweep.Blended(y), read, aw, 3 * D, out, 6, rs - 6);
            sweep.BlendOuterColumns(y, outer, aw, out);
        }
        sweep.WriteBack(t - 2);
    }
    sweep.WriteBack(R - 3);
}

void FilterStripTurboFused(const RowKernels& K, u8* strip, int W, int R, int dpi300, u8* output)
{
    if (R <= 4 || W <= 0)
        return;
    const Sweep sweep(strip, W, R, dpi300);
    const Index rs = sweep.RowSamples();
    const Index w = W;
    FusedScratch::Grow(scratch.gradients, GradientRing * w);
    FusedScratch::Grow(scratch.redRead, RingRows * w);
    FusedScratch::Grow(scratch.redBlended, RingRows * w);
    FusedScratch::Grow(scratch.pixelWeights, w);
    FusedScratch::Grow(scratch.edgeFeed, 2 * static_cast<Index>(R));
    const OuterColumns outer(W);
    const EdgeColumns edges(W);
    const int D = sweep.D();
    u8* const aw = scratch.weights.data();
    u8* const pixelWeights = scratch.pixelWeights.data();
    u16* const sums = scratch.sums.data();
    const auto gradients = [&](Index y) { return scratch.gradients.data() + (y % GradientRing) * w; };
    const auto redRead = [&](Index y) { return scratch.redRead.data() + (y % RingRows) * w; };
    const auto redBlended = [&](Index y) { return scratch.redBlended.data() + (y % RingRows) * w; };
    // First-direction activity weights of the edge pixels: [0] column 0, [1] column W-1.
    const auto edgeWeights = [&](Index y) { return scratch.outerWeights.data() + 2 * y; };
    const auto edgeFeed = [&](Index y) { return scratch.edgeFeed.data() + 2 * y; };

    // EdgePlane's sample range, where the first direction stores its blend
    // weights: inner samples h..h+n-1. Pixel (y, 0) and (y, W-1) of the row
    // direction's smoothing lie at y*W and y*W + W-1: inside that range they
    // hold the blend weight of whichever sample has that index, outside it
    // what was there before the pass.
    const Index h = 2 * rs;
    const Index n = rs * (R - 4);
    const auto edgeIndex = [&](Index y, int j) { return y * w + (j == 0 ? 0 : w - 1); };
    for (Index y = 0; y < R; ++y)
        for (int j = 0; j < 2; ++j) {
            const Index i = edgeIndex(y, j);
            if (i < h || i >= h + n)
                edgeFeed(y)[j] = EdgePlane[i];
        }

    const bool hasInnerColumns = W >= 3;
    const auto gradientRow = [&](Index y) {
        if (hasInnerColumns)
            K.gradientPixels(redRead(y - 1), redRead(y + 1), gradients(y), 1, w - 1);
    };
    for (Index y = 0; y <= 3; ++y)
        K.takeRed(sweep.Read(y), redRead(y), w);
    gradientRow(1);
    gradientRow(2);
    K.takeRed(sweep.Read(1), redBlended(1), w);

    for (Index t = 2; t <= R - 2; ++t) {
        if (t <= R - 3) {
            // Along the columns, row t.
            K.takeRed(sweep.Read(t + 2), redRead(t + 2), w);
            gradientRow(t + 1);
            if (hasInnerColumns)
                K.weighSmoothed(gradients(t - 1), gradients(t), gradients(t + 1), pixelWeights, 1, w - 1);
            for (int j = 0; j < edges.count; ++j) {
                const Index i = t * w + edges.x[j];
                const auto weight = static_cast<u8>(pass::ActivityWeight(ActivityPlane[i]));
                pixelWeights[edges.x[j]] = weight;
                edgeWeights(t)[j] = weight;
            }
            K.spreadPixels(pixelWeights, aw, w);
            // The blend weights that the row direction will find in EdgePlane
            // at the edge pixels of rows 3t..3t+2 belong to samples of row t.
            const u8* read = sweep.Read(t);
            for (Index y = 3 * t; y <= 3 * t + 2 && y < R; ++y)
                for (int j = 0; j < 2; ++j) {
                    const Index i = edgeIndex(y, j);
                    if (i >= h && i < h + n) {
                        const Index k = i - t * rs;
                        edgeFeed(y)[j] = pixelWeights[k / 3] * LumaTable[read[k]];
                    }
                }
            K.blendAcross(read, read, sweep.Read(t - D), sweep.Read(t + D), aw, sweep.RingSlot(t), 0, rs);
            sweep.KeepOuterAverages(t, outer);
        }
        K.takeRed(sweep.Blended(t), redBlended(t), w);

        // Along the rows, row y = t-1.
        const Index y = t - 1;
        if (y >= 2) {
            const u8* read = sweep.Read(y);
            u8* out = output + y * rs;
            K.sumRows(redBlended(y - 1), redBlended(y), redBlended(y + 1), sums, 0, w);
            if (W >= 5)
                K.weighAlongPixels(sums, pixelWeights, 2, w - 2);
            const auto gradient = [&](Index x) {
                const int a = sums[x + 1];
                const int b = sums[x - 1];
                return a > b ? a - b : b - a;
            };
            for (int j = 0; j < outer.count; ++j) {
                const Index x = outer.x[j];
                if (x < 1 || x > W - 2)
                    continue;
                const std::int32_t left = x - 1 == 0 ? edgeFeed(y)[0] : gradient(x - 1);
                const std::int32_t right = x + 1 == W - 1 ? edgeFeed(y)[1] : gradient(x + 1);
                pixelWeights[x] = static_cast<u8>(pass::ActivityWeight(left + 2 * gradient(x) + right));
            }
            for (int j = 0; j < edges.count; ++j) {
                const auto weight = static_cast<u8>(pass::ActivityWeight(edgeWeights(y)[j]));
                pixelWeights[edges.x[j]] = weight;
                ActivityPlane[y * w + edges.x[j]] = weight;
            }
            K.spreadPixels(pixelWeights, aw, w);
            if (W >= 5)
                K.blendAlong(sweep.Blended(y), read, aw, 3 * D, out, 6, rs - 6);
            sweep.BlendOuterColumns(y, outer, aw, out);
        }
        sweep.WriteBack(t - 2);
    }
    sweep.WriteBack(R - 3);
}

void ReleaseFusedScratch()
{
    scratch = FusedScratch{};
}
