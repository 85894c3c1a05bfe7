// The filters the measured descreen is compared with: a Gaussian blur of a
// chosen deviation and a 3 x 3 median, on whole 8-bit RGB pictures.
#pragma once

#include "tools/measure/ImageMetrics.h"

// Separable Gaussian of deviation sigma pixels, kernel cut at 3 sigma,
// edges repeated, rounded to the nearest level.
RgbImage GaussianBlur(const RgbImage& image, double sigma);

// The median of each sample's 3 x 3 neighbourhood in its channel, edges
// repeated.
RgbImage Median3x3(const RgbImage& image);
