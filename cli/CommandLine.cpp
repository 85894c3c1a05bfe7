// Parsing of tessaro-cli's options with getopt_long.
#include "cli/CommandLine.h"

#include <getopt.h>

#include "filter/ParameterText.h"
#include "res/Version.h"

namespace {

enum LongOnly {
    OptDpi300 = 256,
    OptTurbo,
    OptLumaCenter,
    OptLumaExtent,
    OptVarianceThreshold,
    OptVarianceExtent,
    OptForce,
    OptNoSync,
    OptVersion,
};

const option LongOptions[] = {
    {"dpi300", no_argument, nullptr, OptDpi300},
    {"turbo", no_argument, nullptr, OptTurbo},
    {"luma-center", required_argument, nullptr, OptLumaCenter},
    {"luma-extent", required_argument, nullptr, OptLumaExtent},
    {"variance-threshold", required_argument, nullptr, OptVarianceThreshold},
    {"variance-extent", required_argument, nullptr, OptVarianceExtent},
    {"output", required_argument, nullptr, 'o'},
    {"force", no_argument, nullptr, OptForce},
    {"no-sync", no_argument, nullptr, OptNoSync},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OptVersion},
    {nullptr, 0, nullptr, 0},
};

// Reads a parameter value as the parameters dialog would; empty on success,
// else the message that the dialog would show.
std::string ReadParameter(const char* option, const char* text, ParameterRange range, std::int32_t& field)
{
    const auto value = ParseParameterInteger(text);
    if (!value)
        return std::string("--") + option + " " + text + ": " + NotAnIntegerMessage;
    if (!range.Contains(*value))
        return std::string("--") + option + " " + text + ": " + OutOfRangeText(range);
    field = *value;
    return {};
}

Command UsageError(std::string message)
{
    Command command;
    command.kind = CommandKind::UsageError;
    command.error = std::move(message);
    return command;
}

}  // namespace

Command ParseCommandLine(int argc, char** argv)
{
    Command command;
    CliOptions& o = command.options;
    opterr = 0;
    optind = 0;  // also resets getopt's state between calls
    int option;
    int longIndex = -1;
    while ((option = getopt_long(argc, argv, ":o:qh", LongOptions, &longIndex)) != -1) {
        std::string error;
        switch (option) {
        case OptDpi300: o.settings.dpi300 = true; break;
        case OptTurbo: o.settings.turbo = true; break;
        case OptLumaCenter:
            error = ReadParameter("luma-center", optarg, LumaParameterRange, o.settings.parameters.lumaCenter);
            break;
        case OptLumaExtent:
            error = ReadParameter("luma-extent", optarg, LumaParameterRange, o.settings.parameters.lumaExtent);
            break;
        case OptVarianceThreshold:
            error = ReadParameter("variance-threshold", optarg, VarianceParameterRange,
                                  o.settings.parameters.varianceThreshold);
            break;
        case OptVarianceExtent:
            error =
                ReadParameter("variance-extent", optarg, VarianceParameterRange, o.settings.parameters.varianceExtent);
            break;
        case 'o': o.output = optarg; break;
        case OptForce: o.force = true; break;
        case OptNoSync: o.sync = false; break;
        case 'q': o.quiet = true; break;
        case 'h': command.kind = CommandKind::Help; return command;
        case OptVersion: command.kind = CommandKind::Version; return command;
        case ':': return UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
        default: return UsageError(std::string("unknown option ") + argv[optind - 1]);
        }
        if (!error.empty())
            return UsageError(error);
    }
    for (int k = optind; k < argc; ++k)
        o.inputs.emplace_back(argv[k]);
    if (o.inputs.empty())
        return UsageError("no input file");
    if (o.output && o.inputs.size() > 1)
        return UsageError("-o takes one input file only");
    return command;
}

std::string HelpText()
{
    return "Usage: tessaro-cli [OPTION]... INPUT...\n"
           "Remove the halftone dot pattern and its moire from scanned 24-bit BMP images.\n"
           "\n"
           "Each INPUT is written descreened to Tessaro_<name> in its own folder.\n"
           "\n"
           "  --dpi300                    take neighbours at distance 2 (scans at 300 dpi and up)\n"
           "  --turbo                     measure activity on the red channel only (faster)\n"
           "  --luma-center N             sample value where smoothing is strongest (-1000..1000, 170)\n"
           "  --luma-extent N             width of the smoothed tone range (-1000..1000, 80)\n"
           "  --variance-threshold N      how gradually edges stop smoothing (0..255, 5)\n"
           "  --variance-extent N         activity level of half smoothing, in thresholds (0..255, 8)\n"
           "  -o, --output OUTPUT         write to OUTPUT (one INPUT only)\n"
           "      --force                 replace an existing output file\n"
           "      --no-sync               do not wait for the output to reach the disk\n"
           "  -q, --quiet                 no progress bar\n"
           "  -h, --help                  show this help and exit\n"
           "      --version               show the version and exit\n"
           "\n"
           "Exit status: 0 when every image was written, 1 when one failed, 2 for a usage error.\n";
}

std::string VersionText()
{
    return std::string("tessaro-cli ") + TESSARO_VERSION_TEXT + "\n";
}
