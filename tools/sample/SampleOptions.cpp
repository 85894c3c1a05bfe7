/*
 * Turns the arguments into a ParsedSampleCommand. getopt_long walks them in turn, small readers
 * check each value and store it in the options, and the first complaint ends the parse as a usage
 * error; a reader reports success with an empty string. Checks that involve several options, such
 * as page size against resolution or one file name against the other, wait until the loop is done,
 * so that options can come in any order.
 */
#include "tools/sample/SampleOptions.h"

#include <charconv>
#include <cstdio>
#include <getopt.h>
#include <string_view>
#include <system_error>
#include <utility>

#include "tools/sample/Scene.h"

namespace {

// The codes start above any character value, so they cannot clash with 'q', 'h' or the ':' and '?'
// that getopt_long returns itself.
enum LongOnly {
    OptWidth = 256,
    OptHeight,
    OptLpi,
    OptDpi,
    OptSeed,
    OptBlur,
    OptNoise,
    OptInks,
    OptDot,
    OptAngleOffset,
    OptSolidText,
    OptOriginal,
    OptScan,
    OptLayout,
    OptVersion
};

// With a null flag pointer, getopt_long returns the last field of the matching entry, so --quiet
// and --help share the codes of their short forms. The all-zero entry marks the end and must stay
// last.
const option LongOptions[] = {
    {"width-mm", required_argument, nullptr, OptWidth},
    {"height-mm", required_argument, nullptr, OptHeight},
    {"lpi", required_argument, nullptr, OptLpi},
    {"dpi", required_argument, nullptr, OptDpi},
    {"seed", required_argument, nullptr, OptSeed},
    {"blur", required_argument, nullptr, OptBlur},
    {"noise", required_argument, nullptr, OptNoise},
    {"inks", required_argument, nullptr, OptInks},
    {"dot", required_argument, nullptr, OptDot},
    {"angle-offset", required_argument, nullptr, OptAngleOffset},
    {"solid-text", no_argument, nullptr, OptSolidText},
    {"original", required_argument, nullptr, OptOriginal},
    {"scan", required_argument, nullptr, OptScan},
    {"layout", no_argument, nullptr, OptLayout},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OptVersion},
    {nullptr, 0, nullptr, 0},
};

// The %g format drops trailing zeros, so a limit of 1000 appears as 1000 in a complaint, where
// std::to_string would give 1000.000000.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Reads a number within low..high; empty on success, else the complaint.
std::string ReadNumber(const char* option, const char* text, double low, double high, double& value)
{
    const char* end = text + std::char_traits<char>::length(text);
    double parsed = 0;
    // from_chars ignores the locale, so the decimal separator is a point everywhere. It stops at
    // the first character it cannot use, and comparing stop with end then refuses input such as
    // 12mm.
    const auto [stop, error] = std::from_chars(text, end, parsed);
    if (error != std::errc() || stop != end || *text == '\0')
        return std::string("--") + option + " " + text + ": not a number";
    // Written as a negation so that nan, which from_chars accepts, is refused too: both
    // comparisons are false for it.
    if (!(parsed >= low && parsed <= high))
        return std::string("--") + option + " " + text + ": must lie in " + Number(low) + ".." + Number(high);
    // Stored only once all the checks have passed, so a refused number leaves the earlier value in
    // place.
    value = parsed;
    return {};
}

std::string ReadSeed(const char* text, std::uint64_t& seed)
{
    const char* end = text + std::char_traits<char>::length(text);
    // An unsigned target takes no minus sign, so -1 is refused, and a number above 2^64 - 1 is
    // reported as an error instead of wrapping round.
    const auto [stop, error] = std::from_chars(text, end, seed);
    if (error != std::errc() || stop != end || *text == '\0')
        return std::string("--seed ") + text + ": not a whole number";
    return {};
}

// Reads one of the named choices; empty on success, else the complaint.
template <typename Choice, std::size_t N>
std::string ReadChoice(const char* option, const char* text, const std::pair<const char*, Choice> (&choices)[N],
                       Choice& value)
{
    // The names are gathered as they fail to match, so the list is complete just when the
    // complaint needs it, for example: cmyk, black, none.
    std::string names;
    for (const auto& [name, choice] : choices) {
        if (std::string_view(text) == name) {
            value = choice;
            return {};
        }
        names += names.empty() ? name : std::string(", ") + name;
    }
    return std::string("--") + option + " " + text + ": must be one of " + names;
}

constexpr std::pair<const char*, PrintInks> InkChoices[] = {
    {"cmyk", PrintInks::Cmyk}, {"black", PrintInks::Black}, {"none", PrintInks::None}};
constexpr std::pair<const char*, DotShape> DotChoices[] = {{"cosine", DotShape::Cosine},
                                                           {"round", DotShape::Round},
                                                           {"square", DotShape::Square},
                                                           {"ellipse", DotShape::Ellipse}};

// Starts from a fresh command, so the options read before the mistake do not reach the caller.
ParsedSampleCommand UsageError(std::string message)
{
    ParsedSampleCommand command;
    command.kind = SampleCommand::UsageError;
    command.error = std::move(message);
    return command;
}

}  // namespace

ParsedSampleCommand ParseSampleCommandLine(int argc, char** argv)
{
    ParsedSampleCommand command;
    // A reference into the command that is returned, so values stored through it need no copying
    // back.
    SampleOptions& o = command.options;
    // Keeps getopt_long from printing its own messages; the complaints are returned as text
    // instead.
    opterr = 0;
    // Zero, rather than the usual 1, makes GNU getopt start its scan afresh, so the function can
    // be called more than once in a process.
    optind = 0;
    int option;
    // The leading colon makes a missing value come back as ':' instead of '?', which lets the two
    // mistakes have different messages.
    while ((option = getopt_long(argc, argv, ":qh", LongOptions, nullptr)) != -1) {
        std::string error;
        switch (option) {
        case OptWidth: error = ReadNumber("width-mm", optarg, 1, 1000, o.widthMm); break;
        case OptHeight: error = ReadNumber("height-mm", optarg, 1, 1000, o.heightMm); break;
        case OptLpi: error = ReadNumber("lpi", optarg, 10, 400, o.settings.linesPerInch); break;
        case OptDpi: error = ReadNumber("dpi", optarg, 50, 2400, o.dpi); break;
        case OptSeed: error = ReadSeed(optarg, o.settings.seed); break;
        case OptBlur: error = ReadNumber("blur", optarg, 0, 5, o.settings.blurPixels); break;
        case OptNoise: error = ReadNumber("noise", optarg, 0, 50, o.settings.noiseLevels); break;
        case OptInks: error = ReadChoice("inks", optarg, InkChoices, o.settings.inks); break;
        case OptDot: error = ReadChoice("dot", optarg, DotChoices, o.settings.dot); break;
        case OptAngleOffset: error = ReadNumber("angle-offset", optarg, -90, 90, o.settings.angleOffset); break;
        case OptSolidText: o.solidInk = true; break;
        case OptOriginal: o.original = optarg; break;
        case OptScan: o.scan = optarg; break;
        case OptLayout: o.layout = true; break;
        case 'q': o.quiet = true; break;
        // Help and version end the parse at once, so the order counts: --help --dpi 10 shows the
        // help, while --dpi 10 --help complains about the resolution.
        case 'h': command.kind = SampleCommand::Help; return command;
        case OptVersion: command.kind = SampleCommand::Version; return command;
        // Only long options take values, and one without its value is the last argument, which
        // optind has already passed.
        case ':': return UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
        default: return UsageError(std::string("unknown option ") + argv[optind - 1]);
        }
        if (!error.empty())
            return UsageError(error);
    }
    // By default getopt_long moves arguments that are not options behind the others, so a stray
    // word is found here even if it came first.
    if (optind < argc)
        return UsageError(std::string("unexpected argument ") + argv[optind]);
    // Width, height and resolution may come in any order, so the grid is computed only now. An A6
    // page of 105 x 148 mm at 600 dpi becomes 2480 x 3496 pixels.
    o.settings.raster = Raster::FromMm(o.widthMm, o.heightMm, o.dpi);
    // A small page is still a page to scan, but it has no layout to tell.
    if (o.layout && !Scene::PartsFit(o.settings.raster)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "a %g x %g mm page at %g dpi is too small for the page's parts: make it larger or give a higher "
                      "--dpi",
                      o.widthMm, o.heightMm, o.dpi);
        return UsageError(text);
    }
    // The two pictures are written row by row in the same pass, so they cannot share a file.
    // Giving just one name can fail as well, if it equals the other's default.
    if (o.original.empty() || o.scan.empty() || o.original == o.scan)
        return UsageError("--original and --scan need two different file names");
    return command;
}

std::string SampleHelpText()
{
    // The ranges and defaults in this text are typed by hand: a change to the limits passed to
    // ReadNumber, to the choice tables or to the default settings has to be repeated here.
    return "Usage: tessaro-sample [OPTION]...\n"
           "Make a synthetic continuous-tone page and the same page printed with CMYK\n"
           "halftone screens and scanned, both as 24-bit BMPs of the same size.\n"
           "\n"
           "  --width-mm MM      page width (1..1000, 105: A6)\n"
           "  --height-mm MM     page height (1..1000, 148: A6)\n"
           "  --lpi N            screen ruling in lines per inch (10..400, 150)\n"
           "  --dpi N            scan resolution (50..2400, 600)\n"
           "  --seed N           picks the picture's details; the same seed gives the same files (1)\n"
           "  --blur PX          scanner blur, Gaussian deviation in pixels (0..5, 0.75)\n"
           "  --noise LEVELS     scanner noise deviation in 8-bit levels (0..50, 2)\n"
           "  --inks INKS        cmyk: four screens at 15, 75, 0 and 45 degrees; black: a grey page\n"
           "                     with one black screen at 45 degrees (a newspaper); none: no screen,\n"
           "                     a scanned photograph (cmyk)\n"
           "  --dot SHAPE        the dots' shape: cosine (round, meeting as a checkerboard), round,\n"
           "                     square or ellipse (joining into chains) (cosine)\n"
           "  --angle-offset DEG turn every screen by DEG degrees (-90..90, 0)\n"
           "  --solid-text       text and line work in solid black, as printers set them, instead\n"
           "                     of a screened near-black\n"
           "  --original FILE    where the continuous-tone page goes (sample-original.bmp)\n"
           "  --scan FILE        where the printed-and-scanned page goes (sample-scan.bmp)\n"
           "  --layout           print where the page's parts lie, in pixels, and make no files\n"
           "  -q, --quiet        print nothing on success\n"
           "  -h, --help         show this help and exit\n"
           "      --version      show the version and exit\n";
}
