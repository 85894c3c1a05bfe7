// Turbo pass: the standard pass with the activity measured once per pixel, on
// its red byte, in a one-element-per-pixel layout. The pixel layout and the
// per-sample blend weights share EdgePlane; each step just overwrites what it
// writes.
#include "filter/PlainPasses.h"

#include "filter/Kernels.h"
#include "filter/PassSteps.h"

namespace {

// [1 2 1] sums over the per-pixel gradients in EdgePlane, rows 1..R-2,
// columns 1..W-2, into ActivityPlane. neighbourStep is W along the columns
// and 1 along the rows.
void SmoothPixels(WorkingPlanes& planes, int W, int R, std::ptrdiff_t neighbourStep)
{
    const std::int32_t* const edge = planes.Edge();
    std::int32_t* const activity = planes.Activity();
    for (std::ptrdiff_t y = 1; y <= R - 2; ++y)
        for (std::ptrdiff_t x = 1; x <= W - 2; ++x) {
            const std::ptrdiff_t j = y * W + x;
            activity[j] = edge[j - neighbourStep] + 2 * edge[j] + edge[j + neighbourStep];
        }
}

// Turns the inner pixels' smoothed gradients into activity weights and
// expands them into per-sample blend weights: a pixel's three samples share
// its activity weight, each times its own luminance weight.
void StoreBlendWeights(const WeightTables& tables, WorkingPlanes& planes, int W, pass::InnerSamples inner)
{
    std::int32_t* const activity = planes.Activity();
    std::int32_t* const edge = planes.Edge();
    const std::int32_t* const luma = planes.Luma();
    const std::ptrdiff_t firstPixel = 2 * static_cast<std::ptrdiff_t>(W);
    const std::ptrdiff_t pixels = inner.count / 3;
    for (std::ptrdiff_t j = 0; j < pixels; ++j)
        activity[firstPixel + j] = pass::ActivityWeight(tables, activity[firstPixel + j]);
    for (std::ptrdiff_t j = 0; j < pixels; ++j)
        for (std::ptrdiff_t c = 0; c < 3; ++c) {
            const std::ptrdiff_t i = inner.first + 3 * j + c;
            edge[i] = activity[firstPixel + j] * luma[i];
        }
}

}  // namespace

void plain::FilterStripTurbo(const WeightTables& tables, WorkingPlanes& planes, std::uint8_t* strip, int W, int R,
                             bool dpi300, std::uint8_t* output)
{
    const pass::InnerSamples inner = pass::InnerSamplesOf(W, R);
    const std::ptrdiff_t alongColumns = W;
    const std::ptrdiff_t alongRows = 1;

    pass::StoreLumaWeights(tables, strip, planes.Luma(), inner);

    // Along the columns, in place.
    AverageVertical(strip, W, R, 3, dpi300, planes.Average());
    GradientVerticalTurbo(strip, W, R, 3, planes.Edge());
    SmoothPixels(planes, W, R, alongColumns);
    StoreBlendWeights(tables, planes, W, inner);
    pass::BlendInnerSamples(strip, planes.Average(), planes.Edge(), strip, inner);

    // Along the rows, from the blended strip into the output.
    AverageHorizontal(strip, W, R, 3, dpi300, planes.Average());
    GradientHorizontalTurbo(strip, W, R, 3, planes.Edge());
    SmoothPixels(planes, W, R, alongRows);
    StoreBlendWeights(tables, planes, W, inner);
    pass::BlendInnerSamples(strip, planes.Average(), planes.Edge(), output, inner);
}
