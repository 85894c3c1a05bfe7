#include "tools/sample/SampleGenerator.h"

#include <algorithm>
#include <vector>

#include "tools/sample/PrintedPage.h"
#include "tools/sample/ScannerOptics.h"

namespace {

// Keeps the scanner's noise apart from the scene's random choices.
constexpr std::uint64_t NoiseStream = 0x5CA9'9E7D'0000'0001ull;

}  // namespace

void GenerateSample(const SampleSettings& settings, const ToneSource& source, RowSink* original, RowSink& scan)
{
    const int width = settings.raster.width, height = settings.raster.height;
    const PrintedPage print(settings);
    ScannerOptics optics(settings.blurPixels, settings.noiseLevels, settings.seed ^ NoiseStream);
    const int radius = optics.Radius();

    // Scanned rows before the blur, in a ring indexed by row modulo its size.
    const int ringSize = 2 * radius + 1;
    std::vector<std::vector<Rgb>> ring(ringSize, std::vector<Rgb>(width));
    std::vector<Rgb> tone(width);
    std::vector<std::uint8_t> bytes(3 * static_cast<std::size_t>(width));
    std::vector<const Rgb*> window(ringSize);

    // Row y is scanned radius rows ahead of the row being finished, working
    // up from the bottom.
    for (int y = height - 1; y >= -radius; --y) {
        if (y >= 0) {
            source.Row(y, tone);
            if (settings.inks == PrintInks::Black)
                for (Rgb& pixel : tone) {
                    const auto grey = static_cast<float>(0.299 * pixel.r + 0.587 * pixel.g + 0.114 * pixel.b);
                    pixel = {grey, grey, grey};
                }
            if (original) {
                for (int x = 0; x < width; ++x) {
                    bytes[3 * x] = ToLevel(tone[x].b);
                    bytes[3 * x + 1] = ToLevel(tone[x].g);
                    bytes[3 * x + 2] = ToLevel(tone[x].r);
                }
                original->Put(bytes);
            }
            print.ScanRow(y, tone, ring[y % ringSize]);
        }
        const int finished = y + radius;
        if (finished >= height)
            continue;
        for (int k = -radius; k <= radius; ++k) {
            // Rows past the page's edge repeat its edge row.
            const int from = std::clamp(finished + k, 0, height - 1);
            window[radius + k] = ring[from % ringSize].data();
        }
        optics.FinishRow(window, width, bytes);
        scan.Put(bytes);
    }
}
