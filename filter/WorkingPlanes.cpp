// Allocation and release of the working planes.
#include "filter/WorkingPlanes.h"

#include <cstdlib>
#include <memory>

#include "filter/FusedPasses.h"
#include "filter/WeightTables.h"

std::int32_t* LumaPlane = nullptr;
std::int32_t* AveragePlane = nullptr;
std::int32_t* EdgePlane = nullptr;
std::int32_t* ActivityPlane = nullptr;

namespace {

struct FreeDeleter {
    void operator()(std::int32_t* plane) const { std::free(plane); }
};
using PlaneStorage = std::unique_ptr<std::int32_t[], FreeDeleter>;

PlaneStorage lumaStorage;
PlaneStorage averageStorage;
PlaneStorage edgeStorage;
PlaneStorage activityStorage;
std::size_t elementCount = 0;

// calloc both guards n * 4 against overflow and hands back zeroed memory
// without touching pages the job never reaches.
PlaneStorage AllocateZeroedPlane(std::size_t n)
{
    return PlaneStorage(static_cast<std::int32_t*>(std::calloc(n == 0 ? 1 : n, sizeof(std::int32_t))));
}

void PublishHandles()
{
    LumaPlane = lumaStorage.get();
    AveragePlane = averageStorage.get();
    EdgePlane = edgeStorage.get();
    ActivityPlane = activityStorage.get();
}

}  // namespace

bool InitFilter(std::size_t n)
{
    edgeStorage = AllocateZeroedPlane(n);
    activityStorage = AllocateZeroedPlane(n);
    averageStorage = AllocateZeroedPlane(n);
    lumaStorage = AllocateZeroedPlane(n);
    if (!edgeStorage || !activityStorage || !averageStorage || !lumaStorage) {
        FreeFilter();
        return false;
    }
    elementCount = n;
    PublishHandles();

    BuildVarianceTable(FilterParams);
    BuildLumaTable(FilterParams);
    return true;
}

void FreeFilter()
{
    averageStorage.reset();
    activityStorage.reset();
    edgeStorage.reset();
    lumaStorage.reset();
    ReleaseFusedScratch();
    elementCount = 0;
    PublishHandles();
}

std::size_t PlaneElementCount()
{
    return elementCount;
}
