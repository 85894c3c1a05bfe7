// tessaro-sample: makes a realistic test input for Tessaro, a printed and
// scanned page, together with the continuous-tone page it was printed from.
#include <cstdio>
#include <exception>
#include <utility>

#include "res/Version.h"
#include "tools/sample/BmpStreamWriter.h"
#include "tools/sample/SampleOptions.h"
#include "tools/sample/Scene.h"

namespace {

// One line per part: its name and the pixels whose centres lie inside it, as
// left top width height.
void PrintLayout(const Raster& raster)
{
    // Scene places its panels with the same function, so these numbers match the page a run would
    // paint.
    const Scene::Layout layout = Scene::LayoutFor(raster.WidthMm(), raster.HeightMm());
    const std::pair<const char*, RectMm> parts[] = {
        {"ramps", layout.ramps}, {"landscape", layout.landscape}, {"lines", layout.lines}, {"text", layout.text}};
    for (const auto& [name, rect] : parts) {
        const Scene::Pixels pixels = Scene::PixelsOf(raster, rect);
        std::printf("%s %d %d %d %d\n", name, pixels.left, pixels.top, pixels.width, pixels.height);
    }
}

}  // namespace

// Exit status is 0 for success, help, version and layout, 1 when making the files fails, and 2 for
// a bad command line.
int main(int argc, char** argv)
{
    const ParsedSampleCommand command = ParseSampleCommandLine(argc, argv);
    switch (command.kind) {
    case SampleCommand::Help: std::fputs(SampleHelpText().c_str(), stdout); return 0;
    case SampleCommand::Version: std::printf("tessaro-sample %s\n", TESSARO_VERSION_TEXT); return 0;
    case SampleCommand::UsageError:
        std::fprintf(stderr, "tessaro-sample: %s\nTry 'tessaro-sample --help' for more information.\n",
                     command.error.c_str());
        return 2;
    case SampleCommand::Run: break;
    }

    const SampleOptions& o = command.options;
    const Raster& raster = o.settings.raster;
    // This comes before the writers are constructed, so asking for the layout leaves existing
    // output files alone.
    if (o.layout) {
        PrintLayout(raster);
        return 0;
    }
    // A failure in opening, generating or finishing either file ends here as one message on
    // stderr.
    try {
        BmpStreamWriter original(o.original, raster.width, raster.height);
        BmpStreamWriter scan(o.scan, raster.width, raster.height);
        // The Scene is a temporary that lives until this call returns.
        GenerateSample(o.settings, Scene(raster, o.settings.seed, o.solidInk), &original, scan);
        // Both files are finished inside the try block, so an error at this late point still gives
        // status 1 and the summary below is not printed.
        original.Finish();
        scan.Finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessaro-sample: %s\n", e.what());
        return 1;
    }
    if (!o.quiet)
        std::printf("%d x %d pixels, %g lpi scanned at %g dpi, seed %llu\n  original: %s\n  scan:     %s\n",
                    raster.width, raster.height, o.settings.linesPerInch, raster.dpi,
                    static_cast<unsigned long long>(o.settings.seed), o.original.c_str(), o.scan.c_str());
    return 0;
}
