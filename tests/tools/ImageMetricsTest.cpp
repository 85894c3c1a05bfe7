// PSNR and SSIM against values worked out by hand, and reading a BMP in
// either row order into the same picture.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"
#include "tools/measure/ImageMetrics.h"
#include "tools/measure/ReadRgbImage.h"

namespace {

RgbImage Flat(int width, int height, std::uint8_t value)
{
    return {width, height, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(width) * height, value)};
}

RgbImage Random(int width, int height, std::uint32_t seed)
{
    const TestImage image = RandomImage(width, height, seed);
    return {width, height, image.pixels};
}

TEST(Psnr, MatchesHandWorkedValues)
{
    const RgbImage grey = Flat(16, 12, 100);
    EXPECT_EQ(Psnr(grey, grey), std::numeric_limits<double>::infinity());
    // Every sample off by d: MSE = d^2, PSNR = 20 log10(255 / d).
    EXPECT_NEAR(Psnr(grey, Flat(16, 12, 101)), 48.1308, 1e-4);
    EXPECT_NEAR(Psnr(grey, Flat(16, 12, 95)), 34.1514, 1e-4);
    // One sample of 576 off by 255: MSE = 255^2 / 576, PSNR = 10 log10(576).
    RgbImage black = Flat(16, 12, 0);
    RgbImage single = black;
    single.samples[317] = 255;
    EXPECT_NEAR(Psnr(black, single), 27.6042, 1e-4);
}

TEST(Ssim, MatchesHandWorkedValues)
{
    const RgbImage noise = Random(40, 30, 5);
    EXPECT_NEAR(Ssim(noise, noise), 1.0, 1e-12);
    // Flat windows have no variance, so SSIM is the luminance term alone:
    // (2ab + C1) / (a^2 + b^2 + C1) with C1 = 6.5025.
    EXPECT_NEAR(Ssim(Flat(20, 20, 100), Flat(20, 20, 110)), 22006.5025 / 22106.5025, 1e-9);
    EXPECT_NEAR(Ssim(Flat(20, 20, 0), Flat(20, 20, 255)), 6.5025 / 65031.5025, 1e-9);
}

// SSIM straight from its definition: every whole 11 x 11 window, weights
// w(i) w(j) from a Gaussian of deviation 1.5, each channel on its own.
double PlainSsim(const RgbImage& a, const RgbImage& b)
{
    double w[11], total = 0;
    for (int k = 0; k < 11; ++k)
        total += w[k] = std::exp(-(k - 5) * (k - 5) / 4.5);
    const double c1 = 6.5025, c2 = 58.5225;
    double sum = 0;
    int windows = 0;
    for (int c = 0; c < 3; ++c)
        for (int top = 0; top + 11 <= a.height; ++top)
            for (int left = 0; left + 11 <= a.width; ++left) {
                double mx = 0, my = 0, xx = 0, yy = 0, xy = 0;
                for (int j = 0; j < 11; ++j)
                    for (int i = 0; i < 11; ++i) {
                        const double weight = w[i] * w[j] / (total * total);
                        const std::size_t at = 3 * (static_cast<std::size_t>(top + j) * a.width + left + i) + c;
                        const double x = a.samples[at], y = b.samples[at];
                        mx += weight * x;
                        my += weight * y;
                        xx += weight * x * x;
                        yy += weight * y * y;
                        xy += weight * x * y;
                    }
                const double vx = xx - mx * mx, vy = yy - my * my, cov = xy - mx * my;
                sum += (2 * mx * my + c1) * (2 * cov + c2) / ((mx * mx + my * my + c1) * (vx + vy + c2));
                ++windows;
            }
    return sum / windows;
}

TEST(Ssim, AgreesWithItsDefinition)
{
    // Sizes just above the window and odd, so every edge of the ring shows.
    const struct {
        int width, height;
    } sizes[] = {{11, 11}, {14, 13}, {23, 17}};
    for (const auto& size : sizes) {
        const RgbImage a = Random(size.width, size.height, 3);
        RgbImage b = Random(size.width, size.height, 4);
        // Make b partly like a, so that the structure term matters.
        for (std::size_t i = 0; i < b.samples.size(); ++i)
            b.samples[i] = static_cast<std::uint8_t>((3 * a.samples[i] + b.samples[i]) / 4);
        EXPECT_NEAR(Ssim(a, b), PlainSsim(a, b), 1e-9) << size.width << " x " << size.height;
    }
}

TEST(Ssim, FallsAsStructureIsLost)
{
    // The same picture under more and more noise drifts ever further away.
    const RgbImage picture = Random(48, 48, 1);
    double last = 1.0;
    for (int amplitude : {4, 16, 64}) {
        RgbImage noisy = picture;
        const RgbImage noise = Random(48, 48, 2);
        for (std::size_t i = 0; i < noisy.samples.size(); ++i)
            noisy.samples[i] = static_cast<std::uint8_t>(
                std::clamp(noisy.samples[i] + noise.samples[i] * amplitude / 255 - amplitude / 2, 0, 255));
        const double ssim = Ssim(picture, noisy);
        EXPECT_LT(ssim, last) << amplitude;
        last = ssim;
    }
}

TEST(Crop, TakesTheRegionFromTheTopLeftCorner)
{
    // Sample c of pixel (x, y) holds x + 10 y + 100 c.
    RgbImage image{8, 6, {}};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                image.samples.push_back(static_cast<std::uint8_t>(x + 10 * y + 100 * c));
    const RgbImage part = Crop(image, 2, 3, 4, 2);
    ASSERT_EQ(part.width, 4);
    ASSERT_EQ(part.height, 2);
    ASSERT_EQ(part.samples.size(), 24u);
    EXPECT_EQ(part.samples[0], 32);           // (2, 3), blue
    EXPECT_EQ(part.samples[3 * 3 + 2], 235);  // (5, 3), red
    EXPECT_EQ(part.samples[3 * 4 + 1], 142);  // (2, 4), green
    EXPECT_EQ(part.samples[23], 245);         // (5, 4), red
    EXPECT_THROW(Crop(image, 5, 0, 4, 1), std::out_of_range);
    EXPECT_THROW(Crop(image, 0, -1, 1, 1), std::out_of_range);
    EXPECT_THROW(Crop(image, 0, 0, 8, 0), std::out_of_range);
}

TEST(ImageMetrics, RefuseImagesThatCannotBeCompared)
{
    EXPECT_THROW(Psnr(Flat(12, 12, 0), Flat(12, 13, 0)), std::invalid_argument);
    EXPECT_THROW(Ssim(Flat(12, 12, 0), Flat(13, 12, 0)), std::invalid_argument);
    EXPECT_THROW(Ssim(Flat(10, 40, 0), Flat(10, 40, 0)), std::invalid_argument);
}

TEST(ReadRgbImage, BottomUpAndTopDownFilesGiveTheSamePicture)
{
    TempDir dir;
    const TestImage bottomUp = RandomImage(13, 7, 9);  // odd width: rows are padded
    TestImage topDown{13, -7, {}};
    for (std::int64_t row = bottomUp.rows() - 1; row >= 0; --row) {
        const auto* begin = bottomUp.pixels.data() + row * 13 * 3;
        topDown.pixels.insert(topDown.pixels.end(), begin, begin + 13 * 3);
    }
    WriteFileBytes(dir / "up.bmp", EncodeBmp(bottomUp));
    WriteFileBytes(dir / "down.bmp", EncodeBmp(topDown));

    const RgbImage a = ReadRgbImage(dir / "up.bmp");
    const RgbImage b = ReadRgbImage(dir / "down.bmp");
    EXPECT_EQ(a.width, 13);
    EXPECT_EQ(a.height, 7);
    EXPECT_EQ(a.samples, b.samples);
    // The top row of the picture is the last row a bottom-up file stores.
    EXPECT_TRUE(std::equal(a.samples.begin(), a.samples.begin() + 39, bottomUp.pixels.end() - 39));
    EXPECT_THROW(ReadRgbImage(dir / "absent.bmp"), std::runtime_error);
}

}  // namespace
