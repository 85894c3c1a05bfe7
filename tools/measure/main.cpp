// tessaro-measure: how close a picture is to its reference, as PSNR and SSIM
// on one line ("psnr 31.42 ssim 0.9137"), for the quality table.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "tools/measure/ImageMetrics.h"
#include "tools/measure/ReadRgbImage.h"

namespace {

// Printed to stdout for --help when that is the sole argument, otherwise to stderr with exit code
// 2.
constexpr const char* Usage = "Usage: tessaro-measure [--region LEFT,TOP,WIDTH,HEIGHT]... REFERENCE.bmp TEST.bmp\n"
                              "Print the PSNR (dB) and SSIM of TEST against REFERENCE, two 24-bit BMPs of one size,\n"
                              "over the whole picture or over regions given in pixels from the top left corner; over\n"
                              "several regions the PSNR is that of all their samples together and the SSIM the mean\n"
                              "of the regions' SSIMs weighted by their areas.\n";

struct Region {
    int left, top, width, height;
};

// Checks the form only; whether the region lies inside the picture is left to Crop.
std::optional<Region> ParseRegion(const char* text)
{
    Region r{};
    char end = 0;
    // The extra %c catches trailing text: "0,0,20,20x" converts five items and is refused, as is a
    // list with fewer than four numbers.
    if (std::sscanf(text, "%d,%d,%d,%d%c", &r.left, &r.top, &r.width, &r.height, &end) != 4)
        return std::nullopt;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    int next = 1;
    std::vector<Region> regions;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // The first comparison makes sure that a value follows --region. Regions must come before the
    // file names, as the loop stops at the first other argument.
    while (argc > next + 1 && std::strcmp(argv[next], "--region") == 0) {
        const std::optional<Region> region = ParseRegion(argv[next + 1]);
        if (!region) {
            std::fprintf(stderr, "tessaro-measure: --region %s: not LEFT,TOP,WIDTH,HEIGHT\n", argv[next + 1]);
            return 2;
        }
        regions.push_back(*region);
        next += 2;
    }
    if (argc - next != 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        const RgbImage reference = ReadRgbImage(argv[next]);
        const RgbImage test = ReadRgbImage(argv[next + 1]);
        // The whole picture becomes a single region, so one loop serves both cases.
        if (regions.empty())
            regions.push_back({0, 0, reference.width, reference.height});
        // Squared error and SSIM, each weighted by the region's area.
        double squares = 0, ssimSum = 0, area = 0;
        for (const Region& r : regions) {
            const RgbImage a = Crop(reference, r.left, r.top, r.width, r.height);
            const RgbImage b = Crop(test, r.left, r.top, r.width, r.height);
            const double pixels = static_cast<double>(r.width) * r.height;
            // Multiplying by the area undoes the mean, so the errors pool correctly: 100 pixels at
            // 4 and 300 at 8 give 2800 / 400 = 7. Averaging decibels would give another figure.
            // Pixels in overlapping regions count once for each region.
            squares += pixels * MeanSquaredError(a, b);
            // Ssim throws for a region under 11 pixels on either side, which ends the run without
            // a result line.
            ssimSum += pixels * Ssim(a, b);
            area += pixels;
        }
        const double psnr = PsnrFromMse(squares / area);
        const double ssim = ssimSum / area;
        // The C standard lets printf write infinity as "inf" or "infinity", so the word is spelled
        // out here.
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
