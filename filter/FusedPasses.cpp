// The fused passes: a sweep down the strip that filters row t along the
// columns and then row t-1 along the rows, with the per-row loops of a level
// for the inner columns and plain code for the outer ones. Strips of short
// rows run each loop once over all their rows instead (StandardAtOnce,
// TurboAtOnce), and those one or two pixels wide need no row loops but the
// blends (NarrowRows).
//
// Rows blended along the columns wait in a ring of four before they replace
// the strip's rows: the column direction of the rows below still needs the
// rows as read (distance D up to 2, and the luminance of the row itself).
//
// The outer columns. The plain passes run their kernels over the inner
// columns only but their per-sample steps over every column, so at the
// image's left and right edges a step takes in whatever a plane held there
// from before. Having no planes, the fused passes work out what that is; each
// place below that does so says why its value is the one the plain pass finds
// there. Only one such value comes from an earlier strip: the activity weight
// at pixel columns 0 and W-1, kept in carriedWeights_.
#include "filter/FusedPasses.h"

#include <algorithm>

#include "filter/ClassicFilter.h"
#include "filter/PassSteps.h"

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using Index = std::ptrdiff_t;

constexpr int RingRows = 4;
constexpr int GradientRing = 3;
// Per strip row: the two edge columns (0 and W-1), three channels each (one
// value per pixel in the turbo pass), and the four outer columns (0, 1, W-2,
// W-1), three channels each.
constexpr int EdgeSlots = 2 * 3;
constexpr int EdgePixelSlots = 2;
constexpr int OuterSlots = 4 * 3;
// Rows narrower than this are passed a strip at a time (StandardAtOnce):
// measured faster up to about 400 pixels, while a strip's buffers (some 1.2 KB
// per pixel) stay inside the second-level cache, and slower from about 800.
constexpr std::int32_t AtOnceWidth = 512;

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

}  // namespace

// Shared frame of both passes over one strip: geometry, the ring, the
// write-back, the outer columns. The strip is only read; its rows blended
// along the columns go back into writeBack, when there is one.
class FusedPasses::Sweep {
public:
    Sweep(const u8* strip, u8* writeBack, int W, int R, int D, u8* ring, u8* keptAverages, const WeightTables& tables)
        : width(W), rows(R), distance(D), outer(W), edges(W), strip_(strip), writeBack_(writeBack),
          rowSamples_(3 * static_cast<Index>(W)), ring_(ring), keptAverages_(keptAverages), tables_(tables)
    {
    }

    const int width;     // W
    const int rows;      // R
    const int distance;  // D
    const OuterColumns outer;
    const EdgeColumns edges;

    Index RowSamples() const { return rowSamples_; }
    bool Inner(Index y) const { return y >= 2 && y <= rows - 3; }
    const u8* Read(Index y) const { return strip_ + y * rowSamples_; }
    u8* RingSlot(Index y) const { return ring_ + (y % RingRows) * rowSamples_; }
    // Row y as the row direction sees it: blended if inner, else as read.
    const u8* Blended(Index y) const { return Inner(y) ? RingSlot(y) : Read(y); }

    // Once row t is blended, row t-2 is needed as read by nothing below.
    void WriteBack(Index y) const
    {
        if (writeBack_ != nullptr && Inner(y))
            std::copy(RingSlot(y), RingSlot(y) + rowSamples_, writeBack_ + y * rowSamples_);
    }

    // Keeps the column-direction means of the outer columns of row t.
    void KeepOuterAverages(Index t) const
    {
        const u8* up = Read(t - distance);
        const u8* down = Read(t + distance);
        u8* kept = keptAverages_ + OuterSlots * t;
        for (int j = 0; j < outer.count; ++j)
            for (int c = 0; c < 3; ++c) {
                const Index k = 3 * Index{outer.x[j]} + c;
                kept[3 * j + c] = static_cast<u8>((up[k] + down[k]) >> 1);
            }
    }

    // The row direction's blend at the outer columns. The row direction's
    // mean is formed for columns 2..W-3 only, so at columns 0, 1, W-2 and
    // W-1 the plain pass finds the column direction's mean of the strip as
    // read still in AveragePlane, and blends toward it a second time.
    void BlendOuterColumns(Index y, const u8* weights, u8* out) const
    {
        const u8* s = Blended(y);
        const u8* read = Read(y);
        const u8* kept = keptAverages_ + OuterSlots * y;
        for (int j = 0; j < outer.count; ++j)
            for (int c = 0; c < 3; ++c) {
                const Index k = 3 * Index{outer.x[j]} + c;
                out[k] = pass::Blend(s[k], kept[3 * j + c], weights[k] * tables_.luma[read[k]]);
            }
    }

    // The inner rows 2..R-3 blended along the columns, back to back from
    // row 2, go back into the strip at once.
    void WriteBackInnerRows(const u8* blended) const
    {
        if (writeBack_ != nullptr && rows > 4)
            std::copy(blended, blended + (rows - 4) * rowSamples_, writeBack_ + 2 * rowSamples_);
    }

private:
    const u8* strip_;
    u8* writeBack_;
    Index rowSamples_;
    u8* ring_;
    u8* keptAverages_;
    const WeightTables& tables_;
};

FusedPasses::FusedPasses(const WeightTables& tables, const RowKernels& kernels, bool dpi300, bool turbo,
                         std::int32_t width, int maxStripRows)
    : tables_(tables), kernels_(kernels), turbo_(turbo), atOnce_(width < AtOnceWidth), distance_(dpi300 ? 2 : 1),
      width_(width), maxStripRows_(maxStripRows)
{
    const auto pixels = static_cast<std::size_t>(width);
    const std::size_t rowSamples = 3 * pixels;
    const auto rows = static_cast<std::size_t>(maxStripRows);
    // The sweep keeps rings of a few rows; a strip of short rows is passed at
    // once, with a row of each kind for every strip row.
    const std::size_t ringRows = atOnce_ ? rows : RingRows;
    const std::size_t gradientRows = atOnce_ ? rows : GradientRing;
    const std::size_t weightRows = atOnce_ ? rows : 1;
    // Gradients and column sums come per sample in the standard pass, per pixel in the turbo pass.
    const std::size_t rowValues = turbo ? pixels : rowSamples;
    blended_ = AllocateZeroed<u8>(ringRows * rowSamples);
    gradients_ = AllocateZeroed<u16>(gradientRows * rowValues);
    weights_ = AllocateZeroed<u8>(weightRows * rowSamples);
    sums_ = AllocateZeroed<u16>(weightRows * rowValues);
    const std::size_t edgeValues = (turbo ? EdgePixelSlots : EdgeSlots) * rows;
    edgeWeights_ = AllocateZeroed<u8>(edgeValues);
    outerAverages_ = AllocateZeroed<u8>(OuterSlots * rows);
    carriedWeights_ = AllocateZeroed<u8>(edgeValues);
    if (width <= 2)
        alongWeights_ = AllocateZeroed<u8>(rows * rowSamples);
    else if (atOnce_)
        outerBlends_ = AllocateZeroed<u8>(rows * rowSamples);
    if (turbo) {
        redRead_ = AllocateZeroed<u8>(ringRows * pixels);
        redBlended_ = AllocateZeroed<u8>(ringRows * pixels);
        pixelWeights_ = AllocateZeroed<u8>(weightRows * pixels);
        edgeFeed_ = AllocateZeroed<std::int32_t>(EdgePixelSlots * rows);
    }
}

void FusedPasses::FilterStrip(const u8* strip, u8* writeBack, int rows, u8* output)
{
    if (rows <= 4 || width_ <= 0)
        return;
    const Sweep sweep(strip, writeBack, width_, rows, distance_, blended_.get(), outerAverages_.get(), tables_.bytes);
    if (width_ <= 2)
        Narrow(sweep, output);
    else if (atOnce_)
        turbo_ ? TurboAtOnce(sweep, output) : StandardAtOnce(sweep, output);
    else
        turbo_ ? Turbo(sweep, output) : Standard(sweep, output);
}

void FusedPasses::CarryAsAfterStrips(std::uint8_t weight)
{
    // Every strip before a last one has 68 rows and leaves weights in rows
    // 2..65; row 66 and on are only ever reached by a last strip.
    const Index slots = turbo_ ? EdgePixelSlots : EdgeSlots;
    u8* const carried = carriedWeights_.get();
    const Index rows = maxStripRows_;
    const Index firstRow = std::min<Index>(2, rows);
    const Index endRow = std::clamp<Index>(WholeStripRows - 2, firstRow, rows);
    std::fill(carried, carried + slots * firstRow, u8{0});
    std::fill(carried + slots * firstRow, carried + slots * endRow, weight);
    std::fill(carried + slots * endRow, carried + slots * rows, u8{0});
}

// Standard pass, column direction, row t: the weights at columns 0 and W-1.
// No kernel writes ActivityPlane there: only the weight steps do, over a
// strip's inner rows, the last of them with the row direction's weight. So
// the plain pass finds what the last strip that reached row t left there, or
// the zero the planes start with: the weight kept in carried.
void FusedPasses::EdgeWeightsAcross(const Sweep& sweep, Index t, u8* aw)
{
    const WeightTables& tables = tables_.bytes;
    for (int j = 0; j < sweep.edges.count; ++j)
        for (int c = 0; c < 3; ++c) {
            const Index slot = EdgeSlots * t + 3 * j + c;
            const auto weight = static_cast<u8>(pass::ActivityWeight(tables, carriedWeights_[slot]));
            aw[3 * Index{sweep.edges.x[j]} + c] = weight;
            edgeWeights_[slot] = weight;
        }
}

// Standard pass, row direction, row y: the weights at the outer columns,
// from the row's column sums.
void FusedPasses::OuterWeightsAlong(const Sweep& sweep, Index y, const u16* sums, u8* aw)
{
    const WeightTables& tables = tables_.bytes;
    const int W = sweep.width;
    const EdgeColumns& edges = sweep.edges;
    const u8* read = sweep.Read(y);
    const auto edgeSlot = [y](int j, int c) { return EdgeSlots * y + 3 * j + c; };
    // Columns 1 and W-2. The row smoothing takes in EdgePlane at columns 0
    // and W-1, which no gradient writes: the plain pass finds there the
    // blend weight its column direction has just stored for that very sample.
    const auto gradient = [&](Index x, int c) {
        const int a = sums[3 * (x + 1) + c];
        const int b = sums[3 * (x - 1) + c];
        return a > b ? a - b : b - a;
    };
    const auto edgeBlendWeight = [&](int j, int c, Index x) {
        return edgeWeights_[edgeSlot(j, c)] * tables.luma[read[3 * x + c]];
    };
    for (int j = 0; j < sweep.outer.count; ++j) {
        const Index x = sweep.outer.x[j];
        if (x < 1 || x > W - 2)
            continue;
        for (int c = 0; c < 3; ++c) {
            const int left = x - 1 == 0 ? edgeBlendWeight(0, c, 0) : gradient(x - 1, c);
            const int right = x + 1 == W - 1 ? edgeBlendWeight(edges.count - 1, c, W - 1) : gradient(x + 1, c);
            aw[3 * x + c] = static_cast<u8>(pass::ActivityWeight(tables, left + 2 * gradient(x, c) + right));
        }
    }
    // Columns 0 and W-1. ActivityPlane still holds the column direction's
    // weight of this strip; its look-up is what the plain pass leaves there
    // for the next strip.
    for (int j = 0; j < edges.count; ++j)
        for (int c = 0; c < 3; ++c) {
            const auto weight = static_cast<u8>(pass::ActivityWeight(tables, edgeWeights_[edgeSlot(j, c)]));
            aw[3 * Index{edges.x[j]} + c] = weight;
            carriedWeights_[edgeSlot(j, c)] = weight;
        }
}

void FusedPasses::Standard(const Sweep& sweep, u8* output)
{
    const RowKernels& K = kernels_;
    const int W = sweep.width, R = sweep.rows, D = sweep.distance;
    const Index rs = sweep.RowSamples();
    u8* const aw = weights_.get();
    u16* const sums = sums_.get();
    const auto gradients = [&](Index y) { return gradients_.get() + (y % GradientRing) * rs; };

    // Gradients along the columns exist for inner columns 1..W-2 only.
    const auto gradientRow = [&](Index y) {
        K.gradientSamples(sweep.Read(y - 1), sweep.Read(y + 1), gradients(y), 3, rs - 3);
    };
    gradientRow(1);
    gradientRow(2);

    for (Index t = 2; t <= R - 2; ++t) {
        if (t <= R - 3) {
            // Along the columns, row t.
            gradientRow(t + 1);
            K.weighSmoothed(tables_, gradients(t - 1), gradients(t), gradients(t + 1), aw, 3, rs - 3);
            EdgeWeightsAcross(sweep, t, aw);
            K.blendAcross(tables_, sweep.Read(t), sweep.Read(t), sweep.Read(t - D), sweep.Read(t + D), aw,
                          sweep.RingSlot(t), 0, rs);
            sweep.KeepOuterAverages(t);
        }

        // Along the rows, row y = t-1, from the blended rows y-1..y+1.
        const Index y = t - 1;
        if (y >= 2) {
            u8* out = output + y * rs;
            K.sumRows(sweep.Blended(y - 1), sweep.Blended(y), sweep.Blended(y + 1), sums, 0, rs);
            if (W >= 5)
                K.weighAlongSamples(tables_, sums, aw, 6, rs - 6);
            OuterWeightsAlong(sweep, y, sums, aw);
            if (W >= 5)
                K.blendAlong(tables_, sweep.Blended(y), sweep.Read(y), aw, 3 * D, out, 6, rs - 6);
            sweep.BlendOuterColumns(y, aw, out);
        }
        sweep.WriteBack(t - 2);
    }
    sweep.WriteBack(R - 3);
}

// Turbo pass, column direction, row t: the weights at pixel columns 0 and
// W-1 start from the weight the last strip that reached row t left there, as
// in the standard pass.
//
// It also takes what the row direction will find in EdgePlane at pixel
// (y, 0) or (y, W-1), which the row smoothing takes in at pixel columns 1
// and W-2. The smoothing works per pixel, so those are the elements y*W and
// y*W + W-1, in a plane where the blend weights are stored per sample, at
// the inner samples h..h+n-1 (h = 6W). From row 6 on the element is such an
// inner sample: the plain pass finds the blend weight its column direction
// has just stored there, whichever sample of row y/3 has that index, so the
// rows 3t..3t+2 take theirs from row t here. Up to row 5 it lies below h,
// where no turbo pass ever writes: the blend weights start at h, and the
// per-pixel gradients fill pixel columns 1..W-2 only. So it holds the zero
// the planes start with, in every strip (EdgeFeedAlong).
void FusedPasses::EdgePixelWeightsAcross(const Sweep& sweep, Index t, u8* pixelWeights)
{
    const WeightTables& tables = tables_.bytes;
    const EdgeColumns& edges = sweep.edges;
    for (int j = 0; j < edges.count; ++j) {
        const Index slot = EdgePixelSlots * t + j;
        const auto weight = static_cast<u8>(pass::ActivityWeight(tables, carriedWeights_[slot]));
        pixelWeights[edges.x[j]] = weight;
        edgeWeights_[slot] = weight;
    }
    const Index rs = sweep.RowSamples();
    const Index w = sweep.width;
    const Index h = 2 * rs;
    const Index n = rs * (sweep.rows - 4);
    const u8* read = sweep.Read(t);
    for (Index y = 3 * t; y <= 3 * t + 2 && y < sweep.rows; ++y)
        for (int j = 0; j < 2; ++j) {
            const Index i = y * w + (j == 0 ? 0 : w - 1);
            if (i >= h && i < h + n) {
                const Index k = i - t * rs;
                edgeFeed_[EdgePixelSlots * y + j] = pixelWeights[k / 3] * tables.luma[read[k]];
            }
        }
}

// Turbo pass, row direction, row y: the weights at the outer pixel columns,
// from the row's sums of red samples.
void FusedPasses::OuterPixelWeightsAlong(const Sweep& sweep, Index y, const u16* sums, u8* pixelWeights)
{
    const WeightTables& tables = tables_.bytes;
    const Index w = sweep.width;
    const Index h = 2 * sweep.RowSamples();
    const EdgeColumns& edges = sweep.edges;
    const auto edgeFeed = [&](int j) -> std::int32_t {
        return y * w + (j == 0 ? 0 : w - 1) < h ? 0 : edgeFeed_[EdgePixelSlots * y + j];
    };
    const auto gradient = [&](Index x) {
        const int a = sums[x + 1];
        const int b = sums[x - 1];
        return a > b ? a - b : b - a;
    };
    for (int j = 0; j < sweep.outer.count; ++j) {
        const Index x = sweep.outer.x[j];
        if (x < 1 || x > w - 2)
            continue;
        const std::int32_t left = x - 1 == 0 ? edgeFeed(0) : gradient(x - 1);
        const std::int32_t right = x + 1 == w - 1 ? edgeFeed(1) : gradient(x + 1);
        pixelWeights[x] = static_cast<u8>(pass::ActivityWeight(tables, left + 2 * gradient(x) + right));
    }
    // Pixel columns 0 and W-1: the look-up of this strip's column direction
    // weight, left there for the next strip.
    for (int j = 0; j < edges.count; ++j) {
        const Index slot = EdgePixelSlots * y + j;
        const auto weight = static_cast<u8>(pass::ActivityWeight(tables, edgeWeights_[slot]));
        pixelWeights[edges.x[j]] = weight;
        carriedWeights_[slot] = weight;
    }
}

void FusedPasses::Turbo(const Sweep& sweep, u8* output)
{
    const RowKernels& K = kernels_;
    const int W = sweep.width, R = sweep.rows, D = sweep.distance;
    const Index rs = sweep.RowSamples();
    const Index w = W;
    u8* const aw = weights_.get();
    u8* const pixelWeights = pixelWeights_.get();
    u16* const sums = sums_.get();
    const auto gradients = [&](Index y) { return gradients_.get() + (y % GradientRing) * w; };
    const auto redRead = [&](Index y) { return redRead_.get() + (y % RingRows) * w; };
    const auto redBlended = [&](Index y) { return redBlended_.get() + (y % RingRows) * w; };

    const auto gradientRow = [&](Index y) { K.gradientPixels(redRead(y - 1), redRead(y + 1), gradients(y), 1, w - 1); };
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
            K.weighSmoothed(tables_, gradients(t - 1), gradients(t), gradients(t + 1), pixelWeights, 1, w - 1);
            EdgePixelWeightsAcross(sweep, t, pixelWeights);
            K.spreadPixels(pixelWeights, aw, w);
            K.blendAcross(tables_, sweep.Read(t), sweep.Read(t), sweep.Read(t - D), sweep.Read(t + D), aw,
                          sweep.RingSlot(t), 0, rs);
            sweep.KeepOuterAverages(t);
        }
        K.takeRed(sweep.Blended(t), redBlended(t), w);

        // Along the rows, row y = t-1.
        const Index y = t - 1;
        if (y >= 2) {
            u8* out = output + y * rs;
            K.sumRows(redBlended(y - 1), redBlended(y), redBlended(y + 1), sums, 0, w);
            if (W >= 5)
                K.weighAlongPixels(tables_, sums, pixelWeights, 2, w - 2);
            OuterPixelWeightsAlong(sweep, y, sums, pixelWeights);
            K.spreadPixels(pixelWeights, aw, w);
            if (W >= 5)
                K.blendAlong(tables_, sweep.Blended(y), sweep.Read(y), aw, 3 * D, out, 6, rs - 6);
            sweep.BlendOuterColumns(y, aw, out);
        }
        sweep.WriteBack(t - 2);
    }
    sweep.WriteBack(R - 3);
}

// The passes over a strip of short rows, each step over all its rows at
// once. Every step of the column direction reads the strip as read, and the
// row direction reads only what the column direction made, so the sweep's
// order, which serves the cache on long rows, is not needed; on short rows
// its per-row calls cost more than the rows. Here each kernel runs once over
// the rows back to back (rows y, from row 2 on, at y * rs). Where it reaches
// across from one row into the next it makes values only at the outer
// columns, which the per-row steps then set, as the sweep does.
void FusedPasses::StandardAtOnce(const Sweep& sweep, u8* output)
{
    const RowKernels& K = kernels_;
    const int W = sweep.width, R = sweep.rows, D = sweep.distance;
    const Index rs = sweep.RowSamples();
    const Index inner = (R - 4) * rs;  // samples of rows 2..R-3
    const auto gradients = [&](Index y) { return gradients_.get() + y * rs; };
    const auto weights = [&](Index y) { return weights_.get() + y * rs; };
    const auto blended = [&](Index y) { return blended_.get() + y * rs; };
    const auto sums = [&](Index y) { return sums_.get() + y * rs; };

    // Along the columns, rows 2..R-3, from the gradients of rows 1..R-2.
    K.gradientSamples(sweep.Read(0), sweep.Read(2), gradients(1), 3, (R - 2) * rs - 3);
    K.weighSmoothed(tables_, gradients(1), gradients(2), gradients(3), weights(2), 3, inner - 3);
    for (Index t = 2; t <= R - 3; ++t)
        EdgeWeightsAcross(sweep, t, weights(t));
    K.blendAcross(tables_, sweep.Read(2), sweep.Read(2), sweep.Read(2 - D), sweep.Read(2 + D), weights(2), blended(2),
                  0, inner);

    // Along the rows, from the blended rows and, above and below them, rows
    // 1 and R-2 as read.
    std::copy(sweep.Read(1), sweep.Read(2), blended(1));
    std::copy(sweep.Read(R - 2), sweep.Read(R - 1), blended(R - 2));
    K.sumRows(blended(1), blended(2), blended(3), sums(2), 0, inner);
    if (W >= 5)
        K.weighAlongSamples(tables_, sums(2), weights(2), 6, inner - 6);
    for (Index y = 2; y <= R - 3; ++y)
        OuterWeightsAlong(sweep, y, sums(y), weights(y));
    BlendAlongAtOnce(sweep, blended(2), weights(2), output);
    sweep.WriteBackInnerRows(blended(2));
}

void FusedPasses::TurboAtOnce(const Sweep& sweep, u8* output)
{
    const RowKernels& K = kernels_;
    const int W = sweep.width, R = sweep.rows, D = sweep.distance;
    const Index rs = sweep.RowSamples();
    const Index w = W;
    const Index inner = (R - 4) * rs;
    const Index innerPixels = (R - 4) * w;
    const auto gradients = [&](Index y) { return gradients_.get() + y * w; };
    const auto pixelWeights = [&](Index y) { return pixelWeights_.get() + y * w; };
    const auto redRead = [&](Index y) { return redRead_.get() + y * w; };
    const auto redBlended = [&](Index y) { return redBlended_.get() + y * w; };
    const auto sums = [&](Index y) { return sums_.get() + y * w; };
    u8* const weights = weights_.get() + 2 * rs;  // per sample, rows 2..R-3
    u8* const blended = blended_.get();
    const auto blendedRow = [&](Index y) { return blended + y * rs; };

    // Along the columns.
    K.takeRed(sweep.Read(0), redRead(0), R * w);
    K.gradientPixels(redRead(0), redRead(2), gradients(1), 1, (R - 2) * w - 1);
    K.weighSmoothed(tables_, gradients(1), gradients(2), gradients(3), pixelWeights(2), 1, innerPixels - 1);
    for (Index t = 2; t <= R - 3; ++t)
        EdgePixelWeightsAcross(sweep, t, pixelWeights(t));
    K.spreadPixels(pixelWeights(2), weights, innerPixels);
    K.blendAcross(tables_, sweep.Read(2), sweep.Read(2), sweep.Read(2 - D), sweep.Read(2 + D), weights, blendedRow(2),
                  0, inner);

    // Along the rows.
    std::copy(sweep.Read(1), sweep.Read(2), blendedRow(1));
    std::copy(sweep.Read(R - 2), sweep.Read(R - 1), blendedRow(R - 2));
    K.takeRed(blendedRow(1), redBlended(1), (R - 2) * w);
    K.sumRows(redBlended(1), redBlended(2), redBlended(3), sums(2), 0, innerPixels);
    if (W >= 5)
        K.weighAlongPixels(tables_, sums(2), pixelWeights(2), 2, innerPixels - 2);
    for (Index y = 2; y <= R - 3; ++y)
        OuterPixelWeightsAlong(sweep, y, sums(y), pixelWeights(y));
    K.spreadPixels(pixelWeights(2), weights, innerPixels);
    BlendAlongAtOnce(sweep, blendedRow(2), weights, output);
    sweep.WriteBackInnerRows(blendedRow(2));
}

// The row direction's blends of rows 2..R-3 (blended and weights from row 2
// on). The outer columns blend toward the column direction's mean once more
// (see Sweep::BlendOuterColumns); narrower than five pixels every column is
// an outer one, and one call blends them all. From five pixels the inner
// columns blend toward the mean along the row, and the outer ones are
// blended with the others into a row of their own and taken from there.
void FusedPasses::BlendAlongAtOnce(const Sweep& sweep, const u8* blended, const u8* weights, u8* output)
{
    const Index rs = sweep.RowSamples(), R = sweep.rows, D = sweep.distance;
    const Index inner = (R - 4) * rs;
    const u8* read = sweep.Read(2);
    const bool allOuter = sweep.width < 5;
    u8* const outer = allOuter ? output + 2 * rs : outerBlends_.get();
    kernels_.blendAcross(tables_, blended, read, sweep.Read(2 - D), sweep.Read(2 + D), weights, outer, 0, inner);
    if (allOuter)
        return;
    kernels_.blendAlong(tables_, blended, read, weights, 3 * D, output + 2 * rs, 6, inner - 6);
    for (Index y = 2; y <= R - 3; ++y) {
        const u8* from = outer + (y - 2) * rs;
        u8* to = output + y * rs;
        std::copy(from, from + 6, to);                     // columns 0 and 1
        std::copy(from + rs - 6, from + rs, to + rs - 6);  // columns W-2 and W-1
    }
}

// An image one or two pixels wide has only outer columns, where every step
// of both passes depends on nothing along the row: the column direction
// blends toward the mean above and below under the carried weight looked up
// once, the row direction toward that same mean under it looked up twice
// (what the sweeps above do at columns 0 and W-1). So the weights are looked
// up row by row, and both blends run over the whole strip at once; the
// per-row steps of the other forms would cost more than the filtering.
// Weights are per sample, or per pixel in turbo.
template <int W, bool turbo>
void FusedPasses::NarrowRows(const Sweep& sweep, u8* output)
{
    const RowKernels& K = kernels_;
    const WeightTables& tables = tables_.bytes;
    constexpr Index rs = 3 * W;
    constexpr int slotsPerRow = turbo ? EdgePixelSlots : EdgeSlots;
    const Index R = sweep.rows, D = sweep.distance;
    const Index inner = (R - 4) * rs;
    u8* const across = weights_.get();
    u8* const along = alongWeights_.get();
    u8* const blended = blended_.get();
    const auto weigh = [&](u8 weight) { return static_cast<u8>(pass::ActivityWeight(tables, weight)); };
    for (Index y = 2; y <= R - 3; ++y) {
        u8* carried = carriedWeights_.get() + slotsPerRow * y;
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const Index k = y * rs + 3 * x + c;
                u8& kept = carried[turbo ? x : 3 * x + c];
                if (!turbo || c == 0) {
                    across[k] = weigh(kept);
                    along[k] = weigh(across[k]);
                    kept = along[k];
                } else {
                    across[k] = across[k - 1];
                    along[k] = along[k - 1];
                }
            }
    }
    const u8* read = sweep.Read(2);
    K.blendAcross(tables_, read, read, sweep.Read(2 - D), sweep.Read(2 + D), across + 2 * rs, blended, 0, inner);
    K.blendAcross(tables_, blended, read, sweep.Read(2 - D), sweep.Read(2 + D), along + 2 * rs, output + 2 * rs, 0,
                  inner);
    sweep.WriteBackInnerRows(blended);
}

void FusedPasses::Narrow(const Sweep& sweep, u8* output)
{
    if (sweep.width == 1)
        turbo_ ? NarrowRows<1, true>(sweep, output) : NarrowRows<1, false>(sweep, output);
    else
        turbo_ ? NarrowRows<2, true>(sweep, output) : NarrowRows<2, false>(sweep, output);
}
