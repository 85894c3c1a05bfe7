// The plain kernels: each loop reads like the formula it implements.
#include "filter/Kernels.h"

#include <cstddef>
#include <cstdlib>

namespace {

// Sample (y, x, c) of a strip or plane lies at (y * W + x) * B + c.
struct SampleLayout {
    // W counts pixels and B elements per pixel, so rows follow each other without padding, W * B
    // elements apart. With W = 10 and B = 3, sample (2, 4, 1) lies at (2 * 10 + 4) * 3 + 1 = 73.
    std::ptrdiff_t W;
    std::ptrdiff_t B;
    std::ptrdiff_t operator()(std::ptrdiff_t y, std::ptrdiff_t x, std::ptrdiff_t c) const
    {
        return (y * W + x) * B + c;
    }
};

// Pixel (y, x) of a one-element-per-pixel plane lies at y * W + x.
struct PixelLayout {
    std::ptrdiff_t W;
    std::ptrdiff_t operator()(std::ptrdiff_t y, std::ptrdiff_t x) const { return y * W + x; }
};

// The loops over c stop here whatever B is: with B = 4 the fourth element of each output pixel
// keeps its old value.
constexpr int Channels = 3;
constexpr int RedChannel = 2;

int AveragingDistance(int dpi300)
{
    return dpi300 != 0 ? 2 : 1;
}

// Sums the three samples below and the three above before subtracting, in int, so the difference
// may go negative until abs folds it. Rows of 255 below and 0 above give 3 * 255 = 765.
int VerticalPrewitt(const std::uint8_t* S, SampleLayout at, int y, int x, int c)
{
    const int below = S[at(y + 1, x - 1, c)] + S[at(y + 1, x, c)] + S[at(y + 1, x + 1, c)];
    const int above = S[at(y - 1, x - 1, c)] + S[at(y - 1, x, c)] + S[at(y - 1, x + 1, c)];
    return std::abs(below - above);
}

int HorizontalPrewitt(const std::uint8_t* S, SampleLayout at, int y, int x, int c)
{
    const int right = S[at(y - 1, x + 1, c)] + S[at(y, x + 1, c)] + S[at(y + 1, x + 1, c)];
    const int left = S[at(y - 1, x - 1, c)] + S[at(y, x - 1, c)] + S[at(y + 1, x - 1, c)];
    return std::abs(right - left);
}

}  // namespace

namespace plain {

void AverageVertical(const std::uint8_t* S, int W, int R, int B, int dpi300, std::int32_t* out)
{
    const SampleLayout at{W, B};
    const int D = AveragingDistance(dpi300);
    // The margin of two rows holds for both distances, so the written range does not depend on
    // dpi300. With R = 5 only y = 2 is written, from rows 0 and 4 when D is 2; with fewer rows
    // nothing is.
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < Channels; ++c)
                out[at(y, x, c)] = (S[at(y - D, x, c)] + S[at(y + D, x, c)]) >> 1;
}

// The shift drops the half: neighbours 10 and 13 give 23 >> 1 = 11.
void AverageHorizontal(const std::uint8_t* S, int W, int R, int B, int dpi300, std::int32_t* out)
{
    const SampleLayout at{W, B};
    const int D = AveragingDistance(dpi300);
    for (int y = 0; y < R; ++y)
        for (int x = 2; x <= W - 3; ++x)
            for (int c = 0; c < Channels; ++c)
                out[at(y, x, c)] = (S[at(y, x - D, c)] + S[at(y, x + D, c)]) >> 1;
}

void GradientVertical(const std::uint8_t* S, int W, int R, int B, std::int32_t* out)
{
    const SampleLayout at{W, B};
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            for (int c = 0; c < Channels; ++c)
                out[at(y, x, c)] = VerticalPrewitt(S, at, y, x, c);
}

void GradientHorizontal(const std::uint8_t* S, int W, int R, int B, std::int32_t* out)
{
    const SampleLayout at{W, B};
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            for (int c = 0; c < Channels; ++c)
                out[at(y, x, c)] = HorizontalPrewitt(S, at, y, x, c);
}

void GradientVerticalTurbo(const std::uint8_t* S, int W, int R, int B, std::int32_t* out)
{
    const SampleLayout at{W, B};
    // Input and output are indexed differently here: S still has B elements per pixel, while out
    // needs only W * R.
    const PixelLayout pixel{W};
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            out[pixel(y, x)] = VerticalPrewitt(S, at, y, x, RedChannel);
}

void GradientHorizontalTurbo(const std::uint8_t* S, int W, int R, int B, std::int32_t* out)
{
    const SampleLayout at{W, B};
    const PixelLayout pixel{W};
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            out[pixel(y, x)] = HorizontalPrewitt(S, at, y, x, RedChannel);
}

// Row 1 reads row 0 of P and row R - 2 reads row R - 1. The gradient kernels leave those border
// rows unwritten, so they must hold values beforehand. Gradients up to 765 give sums up to 4 * 765
// = 3060.
void SmoothVertical(const std::int32_t* P, int W, int R, int B, std::int32_t* out)
{
    const SampleLayout at{W, B};
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            for (int c = 0; c < Channels; ++c)
                out[at(y, x, c)] = P[at(y - 1, x, c)] + 2 * P[at(y, x, c)] + P[at(y + 1, x, c)];
}

// Here the border columns 0 and W - 1 of P are the ones read but not written by the gradients.
void SmoothHorizontal(const std::int32_t* P, int W, int R, int B, std::int32_t* out)
{
    const SampleLayout at{W, B};
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            for (int c = 0; c < Channels; ++c)
                out[at(y, x, c)] = P[at(y, x - 1, c)] + 2 * P[at(y, x, c)] + P[at(y, x + 1, c)];
}

}  // namespace plain
