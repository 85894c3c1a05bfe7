// Turbo pass: the standard pass with the activity measured once per pixel, on
// its red byte, in a one-element-per-pixel layout. The pixel layout and the
// per-sample blend weights share EdgePlane; each step just overwrites what it
// writes.
#include "filter/FilterPasses.h"

#include "filter/Kernels.h"
#include "filter/PassSteps.h"

namespace {

// [1 2 1] sums over the per-pixel gradients in EdgePlane, rows 1..R-2,
// columns 1..W-2, into ActivityPlane. neighbourStep is W along the columns
// and 1 along the rows.
void SmoothPixels(int W, int R, std::ptrdiff_t neighbourStep)
{
    for (std::ptrdiff_t y = 1; y <= R - 2; ++y)
        for (std::ptrdiff_t x = 1; x <= W - 2; ++x) {
            const std::ptrdiff_t j = y * W + x;
            ActivityPlane[j] = EdgePlane[j - neighbourStep] + 2 * EdgePlane[j] + EdgePlane[j + neighbourStep];
        }
}

// Turns the inner pixels' smoothed gradients into activity weights and
// expands them into per-sample blend weights: a pixel's three samples share
// its activity weight, each times its own luminance weight.
void StoreBlendWeights(int W, pass::InnerSamples inner)
{
    const std::ptrdiff_t firstPixel = 2 * static_cast<std::ptrdiff_t>(W);
    const std::ptrdiff_t pixels = inner.count / 3;
    for (std::ptrdiff_t j = 0; j < pixels; ++j)
        ActivityPlane[firstPixel + j] = pass::ActivityWeight(ActivityPlane[firstPixel + j]);
    for (std::ptrdiff_t j = 0; j < pixels; ++j)
        for (std::ptrdiff_t c = 0; c < 3; ++c) {
            const std::ptrdiff_t i = inner.first + 3 * j + c;
            EdgePlane[i] = ActivityPlane[firstPixel + j] * LumaPlane[i];
        }
}

}  // namespace

void FilterStripTurboPlain(std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300, std::uint8_t* output)
{
    const pass::InnerSamples inner = pass::InnerSamplesOf(W, R);
    const std::ptrdiff_t alongColumns = W;
    const std::ptrdiff_t alongRows = 1;

    pass::StoreLumaWeights(strip, inner);

    // Along the columns, in place.
    plain::AverageVertical(strip, W, R, bytesPerPixel, dpi300, AveragePlane);
    plain::GradientVerticalTurbo(strip, W, R, bytesPerPixel, EdgePlane);
    SmoothPixels(W, R, alongColumns);
    StoreBlendWeights(W, inner);
    pass::BlendInnerSamples(strip, strip, inner);

    // Along the rows, from the blended strip into the output.
    plain::AverageHorizontal(strip, W, R, bytesPerPixel, dpi300, AveragePlane);
    plain::GradientHorizontalTurbo(strip, W, R, bytesPerPixel, EdgePlane);
    SmoothPixels(W, R, alongRows);
    StoreBlendWeights(W, inner);
    pass::BlendInnerSamples(strip, output, inner);
}
