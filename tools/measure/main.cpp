// tessaro-measure: how close a picture is to its reference, as PSNR and SSIM
// on one line ("psnr 31.42 ssim 0.9137"), for the quality table.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "tools/measure/ImageMetrics.h"
#include "tools/measure/ReadRgbImage.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs("Usage: tessaro-measure REFERENCE.bmp TEST.bmp\n"
                   "Print the PSNR (dB) and SSIM of TEST against REFERENCE, two 24-bit BMPs of one size.\n",
                   argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    try {
        const RgbImage reference = ReadRgbImage(argv[1]);
        const RgbImage test = ReadRgbImage(argv[2]);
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
