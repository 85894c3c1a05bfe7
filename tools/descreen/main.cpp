// tessaro-descreen-lab: runs the measured descreen (or a reference filter)
// over a 24-bit BMP and writes the result, for the benchmark and the
// README's pictures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <numbers>
#include <string>
#include <utility>

#include "tools/descreen/LabRun.h"
#include "tools/descreen/ReferenceFilters.h"
#include "tools/descreen/RgbImageFile.h"
#include "tools/descreen/StreamRun.h"
#include "tools/measure/ReadRgbImage.h"

namespace {

// Goes to stdout for --help and to stderr when the command line is refused. The 64 given for
// --strip-rows repeats the default of LabOptions::stripRows, so the two have to change together.
constexpr const char* Usage =
    "Usage: tessaro-descreen-lab [OPTION]... INPUT.bmp [OUTPUT.bmp]\n"
    "Descreen INPUT with the measured filter, as tessaro-cli --auto does, and write OUTPUT.\n"
    "Without OUTPUT only the screen is measured.\n"
    "\n"
    "  --screen-period PX  the period to remove instead of the measured one\n"
    "  --verbose           print what the measurement found and the filter it chose\n"
    "  --peaks             print every spectral peak the measurement kept\n"
    "  --strip-rows N      rows per strip (64)\n"
    "  --smoothing S       a factor on the low-pass's deviation\n"
    "  --one-ink-share S   the deviation as a share of the period for one ink's screen\n"
    "  --least-deviation PX  the low-pass's least deviation\n"
    "  --detailed-least-deviation PX  a weak screen's in a picture of much fine detail\n"
    "  --detailed-picture L  much: at least L levels of it at a fifth of a cycle per pixel\n"
    "  --rosette-share-low S  for several inks', where their rosette stands out little\n"
    "  --rosette-share-high S  and where it stands out far\n"
    "  --rosette-prominence-low P  little: at most P times the median power of its ring\n"
    "  --rosette-prominence-high P  far: at least P times\n"
    "  --moire-share M     least deviation as a share of a moiré near twice the period\n"
    "  --residual-limit L  larger boxes while they leave more than L levels of the screen\n"
    "  --edge-reach R      edge distance as a share of the deviation\n"
    "  --edge-low N        8-bit contrast where the scan starts to come back (0: from the edge distance)\n"
    "  --edge-least N      the derived --edge-low is at least N (0: from the distance and the screen alone)\n"
    "  --edge-high N       8-bit contrast where the scan has taken over\n"
    "  --edge-screen-share K  the derived --edge-low is at least K times the screen's strength\n"
    "  --coherence-window W  the line test's window as a share of the period; 0: no test\n"
    "  --coherence-least-window PX  the line test's least window\n"
    "  --coherence-low C   gradient coherence (0..1) where the scan starts to come back\n"
    "  --coherence-high C  gradient coherence where the scan has taken over\n"
    "  --near-nyquist-raise R  both of them R higher for a period of 2.5 pixels or less\n"
    "  --inks-coherence-margin M  several inks' lines the screen's way start M above its coherence\n"
    "  --screen-line-low N  lines the screen's way need this 8-bit contrast of the low-pass (0: any)\n"
    "  --screen-line-high N  and are whole from this one\n"
    "  --screen-way-cone DEG  the screen's way: within DEG degrees of its direction (45: half of all ways)\n"
    "  --no-paper-test     no paper test\n"
    "  --paper-edge-low N  8-bit contrast where the scan starts to come back near paper (0: from the deviation)\n"
    "  --paper-edge-contrast C  that contrast is C over the square of the low-pass's deviation\n"
    "  --paper-level N     the least 8-bit sample of paper in every channel\n"
    "  --paper-flatness N  paper's luminance spans less than N levels over the window\n"
    "  --paper-window-share W  the paper window's side as a share of the period\n"
    "  --paper-least-window PX  its least side\n"
    "  --paper-reach-share R  near paper: within this share of the period\n"
    "  --paper-least-reach PX  and at least this many pixels\n"
    "  --paper-far-reach PX  within this many, the edge test's own contrast (0: none)\n"
    "  --gaussian SIGMA    write a Gaussian blur of deviation SIGMA instead\n"
    "  --median3           write a 3 x 3 median instead\n";

// Tries one option that takes a number. On a match it stores the number and moves i on to the
// value, so that the caller's ++i lands on the next argument. On no match it leaves i and value
// alone, which lets callers chain these calls until one returns true.
bool NumberArgument(int argc, char** argv, int& i, const char* name, double& value)
{
    // A matching option that is the last argument also returns false. No later test in main takes
    // it either, so it reaches the check for a leading '-' and ends in the usage text.
    if (std::strcmp(argv[i], name) != 0 || i + 1 >= argc)
        return false;
    char* end = nullptr;
    value = std::strtod(argv[i + 1], &end);
    // The whole argument has to be a number: for "12x" strtod stops at the x, so *end is not the
    // terminator, and for an empty argument end stays at the start. Either one ends the program
    // with 2, the same code as for a wrong command line.
    if (end == argv[i + 1] || *end != '\0') {
        std::fprintf(stderr, "tessaro-descreen-lab: %s %s: not a number\n", name, argv[i + 1]);
        std::exit(2);
    }
    ++i;
    return true;
}

// The filter's tuning options.
bool TuningArgument(int argc, char** argv, int& i, MeasuredFilterSettings& settings)
{
    // Each row ties an option's name to the field it sets, so a new tuning option needs a row here
    // or in the whole-number table below, and a line in Usage. Names are compared in full, so the
    // order of the rows does not matter.
    const std::pair<const char*, double MeasuredFilterSettings::*> options[] = {
        {"--smoothing", &MeasuredFilterSettings::smoothing},
        {"--rosette-share-low", &MeasuredFilterSettings::rosetteShareLow},
        {"--rosette-share-high", &MeasuredFilterSettings::rosetteShareHigh},
        {"--rosette-prominence-low", &MeasuredFilterSettings::rosetteProminenceLow},
        {"--rosette-prominence-high", &MeasuredFilterSettings::rosetteProminenceHigh},
        {"--one-ink-share", &MeasuredFilterSettings::oneInkShare},
        {"--least-deviation", &MeasuredFilterSettings::leastDeviation},
        {"--detailed-least-deviation", &MeasuredFilterSettings::detailedLeastDeviation},
        {"--detailed-picture", &MeasuredFilterSettings::detailedPicture},
        {"--moire-share", &MeasuredFilterSettings::moireShare},
        {"--residual-limit", &MeasuredFilterSettings::residualLimit},
        {"--edge-reach", &MeasuredFilterSettings::edgeReach},
        {"--edge-screen-share", &MeasuredFilterSettings::edgeScreenShare},
        {"--coherence-window", &MeasuredFilterSettings::coherenceWindow},
        {"--coherence-least-window", &MeasuredFilterSettings::coherenceLeastWindow},
        {"--coherence-low", &MeasuredFilterSettings::coherenceLow},
        {"--near-nyquist-raise", &MeasuredFilterSettings::nearNyquistRaise},
        {"--coherence-high", &MeasuredFilterSettings::coherenceHigh},
        {"--inks-coherence-margin", &MeasuredFilterSettings::inksCoherenceMargin},
        {"--paper-window-share", &MeasuredFilterSettings::paperWindowShare},
        {"--paper-reach-share", &MeasuredFilterSettings::paperReachShare},
        {"--paper-edge-contrast", &MeasuredFilterSettings::paperEdgeContrast},
        {"--screen-way-cone", &MeasuredFilterSettings::screenWayCone},
    };
    // settings.*member is the field itself, so the parsed number goes straight into the settings,
    // and fields whose option is not given keep their defaults.
    for (const auto& [name, member] : options)
        if (NumberArgument(argc, argv, i, name, settings.*member))
            return true;
    // And those that take a whole number (of levels or pixels).
    const std::pair<const char*, int MeasuredFilterSettings::*> whole[] = {
        {"--edge-low", &MeasuredFilterSettings::edgeLow},
        {"--edge-least", &MeasuredFilterSettings::edgeLeast},
        {"--edge-high", &MeasuredFilterSettings::edgeHigh},
        {"--paper-edge-low", &MeasuredFilterSettings::paperEdgeLow},
        {"--paper-level", &MeasuredFilterSettings::paperLevel},
        {"--paper-flatness", &MeasuredFilterSettings::paperFlatness},
        {"--paper-least-window", &MeasuredFilterSettings::paperLeastWindow},
        {"--paper-least-reach", &MeasuredFilterSettings::paperLeastReach},
        {"--paper-far-reach", &MeasuredFilterSettings::paperFarReach},
        {"--screen-line-low", &MeasuredFilterSettings::screenLineLow},
        {"--screen-line-high", &MeasuredFilterSettings::screenLineHigh},
    };
    // The int fields cannot be bound to NumberArgument's double&, so their numbers are parsed into
    // this one first.
    double value = 0;
    for (const auto& [name, member] : whole)
        if (NumberArgument(argc, argv, i, name, value)) {
            // The cast drops the fraction instead of rounding: 12.9 becomes 12.
            settings.*member = static_cast<int>(value);
            return true;
        }
    return false;
}

}  // namespace

// Returns 0 on success, 1 when reading, filtering or writing throws, and 2 when the command line
// is wrong. All arguments are parsed before a file is opened, so a wrong command line leaves the
// output untouched.
int main(int argc, char** argv)
{
    LabOptions options;
    bool verbose = false, median = false, peaks = false;
    // gaussian keeps its 0 unless the option is given, and 0 later means that no blur was asked
    // for. value only carries a number from NumberArgument to the option being set.
    double gaussian = 0, value = 0;
    const char* files[2] = {nullptr, nullptr};
    int fileCount = 0;
    // Each argument goes down the chain until one test takes it. The NumberArgument and
    // TuningArgument calls do their work inside the condition, which is why some branches are
    // empty. An option given twice keeps its last value.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else if (std::strcmp(argv[i], "--peaks") == 0)
            peaks = true;
        else if (std::strcmp(argv[i], "--median3") == 0)
            median = true;
        else if (std::strcmp(argv[i], "--no-paper-test") == 0)
            options.settings.paperTest = false;
        else if (NumberArgument(argc, argv, i, "--screen-period", value))
            options.period = value;
        else if (NumberArgument(argc, argv, i, "--strip-rows", value))
            options.stripRows = static_cast<int>(value);
        else if (TuningArgument(argc, argv, i, options.settings))
            ;
        else if (NumberArgument(argc, argv, i, "--gaussian", gaussian))
            ;
        else if (argv[i][0] == '-' || fileCount == 2) {
            // Reached by an unknown option, by an option whose value is missing, and by a third
            // file name. A file whose name starts with '-' has to be given with a path before it,
            // such as ./-scan.bmp.
            std::fputs(Usage, stderr);
            return 2;
        } else
            files[fileCount++] = argv[i];
    }
    // The period is checked only when the user gave one; without it, options.period stays empty
    // and the measured period is used.
    if (fileCount == 0 || (options.period && !ValidScreenPeriod(*options.period))) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        // A missing OUTPUT comes before the reference filters: with one file name the screen is
        // only measured, even if --gaussian or --median3 was given. With both of those and an
        // OUTPUT, the median is written. This branch returns before verbose and peaks are looked
        // at.
        if (gaussian > 0 || median || !files[1]) {
            // The reference filters, or the measurement only, on the whole picture.
            const RgbImage scan = ReadRgbImage(files[0]);
            if (!files[1])
                std::printf("%s\n", DescribeEstimate(MeasureScreenOf(scan)).c_str());
            else
                WriteRgbImage(median ? Median3x3(scan) : GaussianBlur(scan, gaussian), files[1]);
            return 0;
        }
        const StreamResult result = StreamMeasuredDescreen(files[0], files[1], options);
        // Both reports are printed only after the streamed run has returned, so a run that throws
        // prints nothing on stdout. --peaks does not need --verbose.
        if (verbose) {
            std::printf("%s\n", DescribeEstimate(result.estimate).c_str());
            std::printf("filter: %s\n", result.filter.c_str());
        }
        if (peaks) {
            const ScreenEstimate& found = result.estimate;
            // front() must not be called on an empty list, so a scan without peaks gets 0 here,
            // and the ratio below is then printed as 0 instead of dividing by it.
            const double first = found.peaks.empty() ? 0.0 : PrintedAmplitude(found.peaks.front());
            std::printf("second-order peak %.2f levels, as printed %.2f of the first\n", found.secondOrder.amplitude,
                        first > 0 ? PrintedAmplitude(found.secondOrder) / first : 0.0);
            // The gradients' main direction, counter-clockwise as seen (y runs down).
            const double direction = std::fmod(-found.coherenceAngle * 90 / std::numbers::pi + 180, 180.0);
            // The length of the frequency vector, in cycles per pixel. Its inverse is the
            // rosette's period in pixels, which the next line divides by the screen's period: a
            // radius of 0.05 with a period of 5 gives 1 / 0.25, or 4 periods. A radius of 0 is
            // printed as 0 periods.
            const double rosetteRadius = std::hypot(found.rosette.fx, found.rosette.fy);
            std::printf("rosette %.2f levels at %.2f periods, %.0f times its ring\n", found.rosette.amplitude,
                        rosetteRadius > 0 ? 1 / (rosetteRadius * found.period) : 0.0, found.rosette.prominence);
            // The factor 90 / pi in direction turns radians into degrees and halves the angle in
            // one step. Adding 180 before fmod keeps the result from going negative: a
            // coherenceAngle of pi / 2 gives -45 + 180, printed as 135°.
            std::printf("coherence of the screen's gradients %.2f, pointing at %.0f°\n", found.coherence, direction);
            std::printf("detail %.2f levels\n", found.detail);
            // Period and angle are worked out from the frequency vector, with fy negated because
            // rows run down while the angle is counted counter-clockwise as seen. A peak at fx
            // 0.1, fy -0.1 has a period of 7.07 pixels and an angle of 45 degrees.
            for (const ScreenPeak& p : result.estimate.peaks)
                std::printf("peak fx %+.4f fy %+.4f period %.2f angle %.1f amplitude %.2f prominence %.0f\n", p.fx,
                            p.fy, 1 / std::hypot(p.fx, p.fy), std::atan2(-p.fy, p.fx) * 180 / std::numbers::pi,
                            p.amplitude, p.prominence);
        }
    } catch (const std::exception& e) {
        // The std::runtime_error thrown for a file that cannot be read or written ends up here,
        // from the whole-picture branch as well as from the streamed run.
        std::fprintf(stderr, "tessaro-descreen-lab: %s\n", e.what());
        return 1;
    }
    return 0;
}
