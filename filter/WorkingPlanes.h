// The four working planes of the plain form: one signed 32-bit element per
// sample of the tallest strip, addressed like the strip, (y * W + x) * 3 + c.
// The turbo pass also uses EdgePlane and ActivityPlane with one element per
// pixel, y * W + x.
//
// The planes start at zero and are never cleared again: what one strip's pass
// leaves in them feeds the next strip's pass at the image's outer columns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/ZeroedArray.h"

class WorkingPlanes {
public:
    // Four planes of `elements` zeros each; std::bad_alloc when they cannot be had.
    explicit WorkingPlanes(std::size_t elements);

    std::size_t Elements() const { return elements_; }
    std::int32_t* Luma() const { return luma_.get(); }          // luminance weight of each sample
    std::int32_t* Average() const { return average_.get(); }    // mean of the sample's two neighbours
    std::int32_t* Edge() const { return edge_.get(); }          // absolute gradient, later the blend weight
    std::int32_t* Activity() const { return activity_.get(); }  // smoothed gradient, later the activity weight

private:
    std::size_t elements_;
    ZeroedArray<std::int32_t> edge_;
    ZeroedArray<std::int32_t> activity_;
    ZeroedArray<std::int32_t> average_;
    ZeroedArray<std::int32_t> luma_;
};
