// The fused form of the two filter passes: both directions of a band of rows
// in one sweep while the rows are still in cache, with the per-row loops of
// one level. Strips of short rows, which fit in cache whole, take each step
// over all their rows at once instead, and images one or two pixels wide are
// filtered sample by sample. The strip and the output come out byte for byte
// as the plain passes (PlainPasses.h) leave them, strip after strip.
//
// It keeps no working planes. Of all the plain form leaves in its planes,
// the next strip reads only the activity weights at the two outer pixel
// columns of every inner row (ActivityPlane): those are kept here, per strip
// row, and nothing else is carried from one strip to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/RowKernels.h"
#include "filter/ZeroedArray.h"

class FusedPasses {
public:
    // Ready for strips `width` pixels wide and at most `maxStripRows` rows
    // tall. Every row buffer is sized here, once. std::bad_alloc when they
    // cannot be had.
    FusedPasses(const WeightTables& tables, const RowKernels& kernels, bool dpi300, bool turbo, std::int32_t width,
                int maxStripRows);

    // The standard or the turbo pass, as chosen when made, over a strip of
    // `rows` rows. The strip is only read; the rows it blends along the
    // columns are written to writeBack when it is not null (the strip itself,
    // for the pass contract).
    void FilterStrip(const std::uint8_t* strip, std::uint8_t* writeBack, int rows, std::uint8_t* output);

    // Sets what is carried to what a run of whole strips (68 rows) leaves
    // when every activity weight it carries is `weight`.
    void CarryAsAfterStrips(std::uint8_t weight);

private:
    class Sweep;
    using Index = std::ptrdiff_t;
    void Standard(const Sweep& sweep, std::uint8_t* output);
    void Turbo(const Sweep& sweep, std::uint8_t* output);
    void StandardAtOnce(const Sweep& sweep, std::uint8_t* output);
    void TurboAtOnce(const Sweep& sweep, std::uint8_t* output);
    void BlendAlongAtOnce(const Sweep& sweep, const std::uint8_t* blended, const std::uint8_t* weights,
                          std::uint8_t* output);
    void Narrow(const Sweep& sweep, std::uint8_t* output);
    template <int W, bool turbo>
    void NarrowRows(const Sweep& sweep, std::uint8_t* output);

    // The steps at the outer columns of one row, shared by the sweep and the
    // strip at once.
    void EdgeWeightsAcross(const Sweep& sweep, Index t, std::uint8_t* aw);
    void OuterWeightsAlong(const Sweep& sweep, Index y, const std::uint16_t* sums, std::uint8_t* aw);
    void EdgePixelWeightsAcross(const Sweep& sweep, Index t, std::uint8_t* pixelWeights);
    void OuterPixelWeightsAlong(const Sweep& sweep, Index y, const std::uint16_t* sums, std::uint8_t* pixelWeights);

    RowTables tables_;
    const RowKernels& kernels_;
    bool turbo_;
    bool atOnce_;   // short rows: a strip at once, not a sweep
    int distance_;  // D: 2 with "300 dpi", else 1
    int width_;
    int maxStripRows_;

    // Row buffers for the length of one strip: rings and single rows for
    // the sweep, a row for every strip row when a strip is passed at once.
    ZeroedArray<std::uint8_t> blended_;        // rows blended along the columns, not yet back in the strip
    ZeroedArray<std::uint16_t> gradients_;     // rows of gradients along the columns
    ZeroedArray<std::uint8_t> redRead_;        // rows of red samples as read (turbo)
    ZeroedArray<std::uint8_t> redBlended_;     // rows of red samples after the first blend (turbo)
    ZeroedArray<std::uint8_t> weights_;        // activity weights per sample
    ZeroedArray<std::uint8_t> pixelWeights_;   // activity weights per pixel (turbo)
    ZeroedArray<std::uint16_t> sums_;          // column sums for the row direction
    ZeroedArray<std::uint8_t> alongWeights_;   // the row direction's weights per sample (one or two pixels wide)
    ZeroedArray<std::uint8_t> outerBlends_;    // rows blended toward the column direction's mean (a strip at once)
    ZeroedArray<std::uint8_t> edgeWeights_;    // per strip row: first-direction activity weights at the edge columns
    ZeroedArray<std::uint8_t> outerAverages_;  // per strip row: column-direction means at the outer columns
    ZeroedArray<std::int32_t> edgeFeed_;       // per strip row: EdgePlane at pixel columns 0 and W-1 (turbo)

    // Carried from strip to strip: per strip row, the activity weights that
    // the plain form leaves in ActivityPlane at pixel columns 0 and W-1, per
    // channel (standard) or per pixel (turbo). Zero before the first strip.
    ZeroedArray<std::uint8_t> carriedWeights_;
};
