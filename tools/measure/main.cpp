// tessaro-measure: how close a picture is to its reference, as PSNR and SSIM
// on one line ("psnr 31.42 ssim 0.9137"), for the quality table.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "tools/measure/ImageMetrics.h"
#include "tools/measure/ReadRgbImage.h"

namespace {

constexpr const char* Usage = "Usage: tessaro-measure [--region LEFT,TOP,WIDTH,HEIGHT] REFERENCE.bmp TEST.bmp\n"
                              "Print the PSNR (dB) and SSIM of TEST against REFERENCE, two 24-bit BMPs of one size,\n"
                              "over the whole picture or over a region given in pixels from the top left corner.\n";

struct Region {
    int left, top, width, height;
};

std::optional<Region> ParseRegion(const char* text)
{
    Region r{};
    char end = 0;
    if (std::sscanf(text, "%d,%d,%d,%d%c", &r.left, &r.top, &r.width, &r.height, &end) != 4)
        return std::nullopt;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    int next = 1;
    std::optional<Region> region;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc > next + 1 && std::strcmp(argv[next], "--region") == 0) {
        region = ParseRegion(argv[next + 1]);
        if (!region) {
            std::fprintf(stderr, "tessaro-measure: --region %s: not LEFT,TOP,WIDTH,HEIGHT\n", argv[next + 1]);
            return 2;
        }
        next += 2;
    }
    if (argc - next != 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        RgbImage reference = ReadRgbImage(argv[next]);
        RgbImage test = ReadRgbImage(argv[next + 1]);
        if (region) {
            reference = Crop(reference, region->left, region->top, region->width, region->height);
            test = Crop(test, region->left, region->top, region->width, region->height);
        }
        const double psnr = Psnr(reference, test);
        const double ssim = Ssim(reference, test);
        if (std::isinf(psnr))
            std::printf("psnr inf ssim %.4f\n", ssim);
        else
            std::printf("psnr %.2f ssim %.4f\n", psnr, ssim);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessaro-measure: %s\n", e.what());
        return 1;
    }
    return 0;
}
