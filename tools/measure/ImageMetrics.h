// How close a picture is to a reference: PSNR and SSIM over the three
// channels of two 8-bit RGB images of the same size.
#pragma once

#include <cstdint>
#include <vector>

// Rows top to bottom, 3 samples per pixel, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;
};

// The part of image with its top left corner at (left, top); throws
// std::out_of_range unless the part lies wholly inside.
RgbImage Crop(const RgbImage& image, int left, int top, int width, int height);

// Peak signal-to-noise ratio in dB, 10 log10(255^2 / MSE) over every
// sample; infinite for identical images.
double Psnr(const RgbImage& reference, const RgbImage& test);
double MeanSquaredError(const RgbImage& reference, const RgbImage& test);
double PsnrFromMse(double mse);

// The structural similarity index of Wang, Bovik, Sheikh and Simoncelli
// (2004): 11 x 11 Gaussian windows of deviation 1.5, C1 = (0.01 * 255)^2,
// C2 = (0.03 * 255)^2, on each channel alone; the mean over every window
// that lies wholly inside the image and over the three channels. Needs
// images of at least 11 x 11 pixels.
double Ssim(const RgbImage& reference, const RgbImage& test);
