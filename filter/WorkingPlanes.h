// The filter engine's set-up: the four working planes that hold per-sample
// intermediate values, and InitFilter / FreeFilter around each job.
#pragma once

#include <cstddef>
#include <cstdint>

// Each plane has one signed 32-bit element per sample of a strip, addressed
// like the strip: (y * W + x) * 3 + c. The turbo pass also uses EdgePlane and
// ActivityPlane with one element per pixel, y * W + x.
//
// The planes are zeroed by InitFilter and never cleared again during a job:
// what one strip's pass leaves in them feeds the next strip's pass at the
// image's outer columns.
extern std::int32_t* LumaPlane;      // luminance weight of each sample
extern std::int32_t* AveragePlane;   // mean of the sample's two neighbours
extern std::int32_t* EdgePlane;      // absolute gradient, later the blend weight
extern std::int32_t* ActivityPlane;  // smoothed gradient, later the activity weight

// Allocates the four planes of n zeroed elements each and rebuilds both weight
// tables from FilterParams. Returns false, holding nothing, when the planes
// cannot be allocated. Must not be called while planes are held.
[[nodiscard]] bool InitFilter(std::size_t n);

// Releases the planes; the tables keep their contents.
void FreeFilter();

// Element count of each plane while they are held, 0 otherwise.
std::size_t PlaneElementCount();
