// Standard pass: every sample is blended with the mean of its two neighbours
// at distance D, first along the columns, then along the rows, under the
// product of its luminance weight and its activity weight.
#include "filter/PlainPasses.h"

#include "filter/Kernels.h"
#include "filter/PassSteps.h"

namespace {

// Steps shared by both directions once the kernels have filled the planes:
// ActivityPlane turns into activity weights, EdgePlane into blend weights.
// Outside the kernels' ranges (the outer columns) the planes still hold what
// earlier steps or strips left there, and those values take part.
void StoreBlendWeights(const WeightTables& tables, WorkingPlanes& planes, pass::InnerSamples inner)
{
    std::int32_t* const activity = planes.Activity();
    std::int32_t* const edge = planes.Edge();
    const std::int32_t* const luma = planes.Luma();
    for (std::ptrdiff_t i = inner.first; i < inner.first + inner.count; ++i) {
        activity[i] = pass::ActivityWeight(tables, activity[i]);
        edge[i] = activity[i] * luma[i];
    }
}

}  // namespace

void plain::FilterStrip(const WeightTables& tables, WorkingPlanes& planes, std::uint8_t* strip, int W, int R,
                        bool dpi300, std::uint8_t* output)
{
    const pass::InnerSamples inner = pass::InnerSamplesOf(W, R);

    // Luminance weights belong to the samples as read, for both directions.
    pass::StoreLumaWeights(tables, strip, planes.Luma(), inner);

    // Along the columns, in place.
    AverageVertical(strip, W, R, 3, dpi300, planes.Average());
    GradientVertical(strip, W, R, 3, planes.Edge());
    SmoothVertical(planes.Edge(), W, R, 3, planes.Activity());
    StoreBlendWeights(tables, planes, inner);
    pass::BlendInnerSamples(strip, planes.Average(), planes.Edge(), strip, inner);

    // Along the rows, from the blended strip into the output.
    AverageHorizontal(strip, W, R, 3, dpi300, planes.Average());
    GradientHorizontal(strip, W, R, 3, planes.Edge());
    SmoothHorizontal(planes.Edge(), W, R, 3, planes.Activity());
    StoreBlendWeights(tables, planes, inner);
    pass::BlendInnerSamples(strip, planes.Average(), planes.Edge(), output, inner);
}
