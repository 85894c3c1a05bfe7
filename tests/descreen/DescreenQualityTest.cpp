// Whole small pages through the measured descreen as a job runs it: the
// photo comes within 0.5 dB and 0.03 SSIM of the best Gaussian blur chosen
// with hindsight (both measured 1.5 mm inside the photo's frame, where any
// blur smears the paper around it into the picture), text and line work
// within 0.5 dB of the untouched scan;
// a page without a screen, or one already descreened, is left nearly as it
// is.
#include <gtest/gtest.h>
#include <string>

#include "tests/descreen/DescreenTestSupport.h"
#include "tools/descreen/LabRun.h"
#include "tools/descreen/ReferenceFilters.h"
#include "tools/sample/Scene.h"

namespace {

constexpr double PageMm = 40;

struct Regions {
    RgbImage photo, text;  // inside the landscape; the text and line work, one above the other
};

// The page's parts, found as tessaro-sample --layout finds them.
Regions Parts(const RgbImage& image, const Raster& raster)
{
    const Scene::Layout layout = Scene::LayoutFor(raster.WidthMm(), raster.HeightMm());
    const auto crop = [&](const RectMm& r) {
        const int left = raster.FirstCentreAtOrPast(r.left, raster.width);
        const int top = raster.FirstCentreAtOrPast(r.top, raster.height);
        return Crop(image, left, top, raster.FirstCentreAtOrPast(r.right, raster.width) - left,
                    raster.FirstCentreAtOrPast(r.bottom, raster.height) - top);
    };
    constexpr double Inset = 1.5;  // mm
    const RectMm& land = layout.landscape;
    Regions parts{crop({land.left + Inset, land.top + Inset, land.right - Inset, land.bottom - Inset}),
                  crop(layout.lines)};
    const RgbImage text = crop(layout.text);
    // Lines and text share a width: stack them.
    if (text.width == parts.text.width) {
        parts.text.samples.insert(parts.text.samples.end(), text.samples.begin(), text.samples.end());
        parts.text.height += text.height;
    }
    return parts;
}

struct QualityCase {
    double dpi, lpi;
    PrintInks inks;
    double scannerBlur = 0.75;
    DotShape dot = DotShape::Cosine;
};

TEST(DescreenQuality, PhotosAsTheBestBlurTextAsTheScan)
{
    const QualityCase cases[] = {
        // At 300 dpi letters are strokes of two or three pixels, which the
        // low-pass leaves with little contrast: their edges must still count.
        {300, 133, PrintInks::Cmyk},
        {300, 150, PrintInks::Cmyk},
        {600, 150, PrintInks::Cmyk},
        // A newspaper's one screen, 3.5 pixels at 300 dpi: the scanner's
        // blur is a good part of the smoothing it wants.
        {300, 85, PrintInks::Black},
        {600, 85, PrintInks::Black},
        {1200, 133, PrintInks::Cmyk},
        // Sharp scanners: the dots keep most of their contrast, at or past
        // the scan's Nyquist frequency, and come back wherever the scan does.
        {300, 150, PrintInks::Cmyk, 0.3},
        {300, 175, PrintInks::Cmyk, 0.3},
        {600, 150, PrintInks::Cmyk, 0.0},
        // Elliptical dots, whose chains point one way all over the photo.
        {300, 150, PrintInks::Cmyk, 0.3, DotShape::Ellipse},
        {600, 133, PrintInks::Cmyk, 0.3, DotShape::Ellipse},
        {600, 150, PrintInks::Cmyk, 0.75, DotShape::Ellipse},
    };
    std::uint64_t seed = 90;
    for (const QualityCase& c : cases) {
        SampleSettings settings;
        settings.raster = Raster::FromMm(PageMm, PageMm, c.dpi);
        settings.linesPerInch = c.lpi;
        settings.inks = c.inks;
        settings.blurPixels = c.scannerBlur;
        settings.dot = c.dot;
        settings.seed = ++seed;
        const std::string name =
            std::to_string(static_cast<int>(c.dpi)) + " dpi, " + std::to_string(static_cast<int>(c.lpi)) +
            " lpi, blur " + std::to_string(c.scannerBlur) + (c.dot == DotShape::Ellipse ? ", elliptical dots" : "");
        const GeneratedPage page = MakePage(settings, true);
        const LabResult result = RunMeasuredDescreen(page.scan, {});
        ASSERT_TRUE(result.estimate.found) << name;

        const Regions original = Parts(page.original, settings.raster);
        const Regions scan = Parts(page.scan, settings.raster);
        const Regions measured = Parts(result.image, settings.raster);
        double bestPsnr = 0, bestSsim = 0, bestSigma = 0;
        for (double sigma : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}) {
            const RgbImage blurred = Parts(GaussianBlur(page.scan, sigma), settings.raster).photo;
            const double psnr = Psnr(original.photo, blurred);
            if (psnr > bestPsnr) {
                bestPsnr = psnr;
                bestSsim = Ssim(original.photo, blurred);
                bestSigma = sigma;
            }
        }
        EXPECT_GE(Psnr(original.photo, measured.photo), bestPsnr - 0.5) << name << ", blur " << bestSigma;
        EXPECT_GE(Ssim(original.photo, measured.photo), bestSsim - 0.03) << name << ", blur " << bestSigma;
        EXPECT_GE(Psnr(original.text, measured.text), Psnr(original.text, scan.text) - 0.5) << name;
    }
}

TEST(DescreenQuality, LeavesPicturesWithoutAScreenAlmostAsTheyAre)
{
    SampleSettings settings;
    settings.raster = Raster::FromMm(PageMm, PageMm, 600);
    settings.seed = 99;
    // A photograph scanned: nothing is found and the bytes stay.
    settings.inks = PrintInks::None;
    const GeneratedPage photo = MakePage(settings, false);
    const LabResult untouched = RunMeasuredDescreen(photo.scan, {});
    EXPECT_FALSE(untouched.estimate.found) << DescribeEstimate(untouched.estimate);
    EXPECT_GE(Psnr(photo.scan, untouched.image), 40);

    // A screened scan descreened by a blur: what is left of the screen is
    // too faint to matter, whatever the measurement makes of it.
    settings.inks = PrintInks::Cmyk;
    const RgbImage descreened = GaussianBlur(MakePage(settings, false).scan, 2.5);
    EXPECT_GE(Psnr(descreened, RunMeasuredDescreen(descreened, {}).image), 40);
}

}  // namespace
