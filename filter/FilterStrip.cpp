// Standard pass: every sample is blended with the mean of its two neighbours
// at distance D, first along the columns, then along the rows, under the
// product of its luminance weight and its activity weight.
#include "filter/FilterPasses.h"

#include "filter/Kernels.h"
#include "filter/PassSteps.h"

namespace {

// Steps shared by both directions once the kernels have filled the planes:
// ActivityPlane turns into activity weights, EdgePlane into blend weights.
// Outside the kernels' ranges (the outer columns) the planes still hold what
// earlier steps or strips left there, and those values take part.
void StoreBlendWeights(pass::InnerSamples inner)
{
    for (std::ptrdiff_t i = inner.first; i < inner.first + inner.count; ++i) {
        ActivityPlane[i] = pass::ActivityWeight(ActivityPlane[i]);
        EdgePlane[i] = ActivityPlane[i] * LumaPlane[i];
    }
}

}  // namespace

void FilterStripPlain(std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300, std::uint8_t* output)
{
    const pass::InnerSamples inner = pass::InnerSamplesOf(W, R);

    // Luminance weights belong to the samples as read, for both directions.
    pass::StoreLumaWeights(strip, inner);

    // Along the columns, in place.
    plain::AverageVertical(strip, W, R, bytesPerPixel, dpi300, AveragePlane);
    plain::GradientVertical(strip, W, R, bytesPerPixel, EdgePlane);
    plain::SmoothVertical(EdgePlane, W, R, bytesPerPixel, ActivityPlane);
    StoreBlendWeights(inner);
    pass::BlendInnerSamples(strip, strip, inner);

    // Along the rows, from the blended strip into the output.
    plain::AverageHorizontal(strip, W, R, bytesPerPixel, dpi300, AveragePlane);
    plain::GradientHorizontal(strip, W, R, bytesPerPixel, EdgePlane);
    plain::SmoothHorizontal(EdgePlane, W, R, bytesPerPixel, ActivityPlane);
    StoreBlendWeights(inner);
    pass::BlendInnerSamples(strip, output, inner);
}
