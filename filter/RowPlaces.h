// Where a filter's rows lie in memory: one after another by default, or
// inside the rows of a wider picture, for a filter that takes a band of
// its columns in place and writes only the band's own pixels, leaving the
// margin it reads on either side to the bands beside it.
#pragma once

#include <cstddef>

struct RowPlaces {
    std::size_t inStride = 0;   // samples from one input row to the next
    std::size_t outStride = 0;  // and from one output row to the next
    int keepFrom = 0;           // the pixels of each output row that are written
    int keepTo = 0;

    // Rows of `width` pixels of `channels` samples, one after another, all written.
    static RowPlaces Packed(int width, int channels)
    {
        const std::size_t stride = static_cast<std::size_t>(width) * channels;
        return {stride, stride, 0, width};
    }
    bool WritesWholeRows(int width) const { return keepFrom == 0 && keepTo == width; }
};
