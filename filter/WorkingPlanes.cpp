// Allocation of the working planes.
#include "filter/WorkingPlanes.h"

// Allocates the four planes as separate zeroed arrays; if one throws, those already made are
// freed.
WorkingPlanes::WorkingPlanes(std::size_t elements)
    : elements_(elements), edge_(AllocateZeroed<std::int32_t>(elements)),
      activity_(AllocateZeroed<std::int32_t>(elements)), average_(AllocateZeroed<std::int32_t>(elements)),
      luma_(AllocateZeroed<std::int32_t>(elements))
{
}
