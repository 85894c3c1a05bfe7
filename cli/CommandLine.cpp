// Parsing of tessaro-cli's options from one table, which also makes the help.
//
// getopt_long is not used: it takes any unambiguous abbreviation, so
// "--dpi 600" would mean "--dpi300" and an input file named "600".
#include "cli/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "filter/MeasuredFilter.h"
#include "filter/ParameterText.h"
#include "res/Version.h"

namespace {

// Parses the arguments into a Command that holds the options or the reason to stop. Parser::Run
// walks the arguments once and sends long and short forms to Long and Shorts, which look the
// option up in the Options table; Apply then runs the entry's take function on the CliOptions
// being filled. Values are checked as they are taken, and rules between options after the last
// argument, so those rules do not depend on the order typed. An error travels up as a non-empty
// string, which Run turns into a usage error. HelpText prints the same table.
constexpr int MaxJobs = 256;

// What an option does with its value (empty for a flag); an error message,
// or empty when it took it.
using TakeValue = std::function<std::string(CliOptions&, const std::string& value)>;

// An empty value field marks a flag: the parser then refuses "=value" and consumes no further
// argument. The views point at string literals in the table. take may be null for help and version
// alone, which Apply handles by name.
struct OptionInfo {
    std::string_view name;     // long name without the dashes
    char shortName;            // 0 when it has none
    std::string_view value;    // the value's name in the help, empty for a flag
    std::string_view help;     // one line in the help
    std::string_view meaning;  // what it does, in a sentence, for "did you mean"
    TakeValue take;
};

// Reads a parameter value as the parameters dialog would; the dialog's own
// message when it refuses it.
TakeValue Parameter(std::string_view name, ParameterRange range, std::int32_t FilterParameters::*field)
{
    // The lambda outlives this call, so it captures copies; the view in name stays valid because
    // the table passes literals.
    return [name, range, field](CliOptions& o, const std::string& text) -> std::string {
        const auto value = ParseParameterInteger(text);
        const std::string shown = "--" + std::string(name) + " " + text + ": ";
        // Text that is no integer and a number out of range get different messages after the same
        // lead, such as "--luma-center abc: ". The field is written after both tests, so a refused
        // value changes nothing.
        if (!value)
            return shown + NotAnIntegerMessage;
        if (!range.Contains(*value))
            return shown + OutOfRangeText(range);
        o.settings.classic.parameters.*field = *value;
        return {};
    };
}

// Builds the action for options that carry a file or folder name. The field is an optional, so Run
// can tell an option that was not given from one that was; refusing an empty value, as "--base="
// would pass, keeps a set field non-empty.
TakeValue Text(std::optional<std::string> CliOptions::*field, std::string_view shown)
{
    return [field, shown](CliOptions& o, const std::string& value) -> std::string {
        if (value.empty())
            return std::string(shown) + " needs a name, not an empty one";
        o.*field = value;
        return {};
    };
}

TakeValue Jobs()
{
    return [](CliOptions& o, const std::string& text) -> std::string {
        const auto value = ParseParameterInteger(text);
        // The null test comes first, as the number may be read only when the text parsed. 0 and
        // 257 are refused, not clamped to the nearest limit.
        if (!value || *value < 1 || *value > MaxJobs)
            return "-j " + text + ": give a number of images at once from 1 to " + std::to_string(MaxJobs);
        o.jobs = *value;
        return {};
    };
}

// Ignores the value, since Long and Shorts pass an empty one for a flag. It can turn a field on
// but not off, so repeating a flag changes nothing.
TakeValue Flag(bool CliOptions::*field)
{
    return [field](CliOptions& o, const std::string&) -> std::string {
        o.*field = true;
        return {};
    };
}

// Works as Flag does, for fields that lie deeper, in the classic filter's settings.
TakeValue SettingsFlag(bool FilterSettings::*field)
{
    return [field](CliOptions& o, const std::string&) -> std::string {
        o.settings.classic.*field = true;
        return {};
    };
}

// A screen period in pixels, as a decimal number.
TakeValue ScreenPeriod()
{
    return [](CliOptions& o, const std::string& text) -> std::string {
        char* end = nullptr;
        // An empty text skips strtod and leaves end null; the test below stops at text.empty()
        // before it compares end.
        const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
        // strtod stops at the first character it cannot use, so end must have reached the end of
        // the text: "12px" leaves it at the p and is refused.
        if (text.empty() || end != text.c_str() + text.size() || !ValidScreenPeriod(value)) {
            char range[64];
            std::snprintf(range, sizeof range, "%g to %g", MinScreenPeriod, MaxScreenPeriod);
            return "--screen-period " + text + ": give the screen's period in pixels, from " + range;
        }
        // Giving a period selects the measured mode by itself, so --auto is not needed beside it.
        o.settings.mode = DescreenMode::Measured;
        o.settings.screenPeriod = value;
        return {};
    };
}

TakeValue JpegQuality()
{
    return [](CliOptions& o, const std::string& text) -> std::string {
        const auto value = ParseParameterInteger(text);
        if (!value || *value < 1 || *value > 100)
            return "--jpeg-quality " + text + ": give a quality from 1 to 100";
        o.settings.jpegQuality = *value;
        return {};
    };
}

// Help and version stop the parse; they are recorded as a flag seen.
enum class Stop { None, Help, Version };

// Builds the table on the first call and keeps it until the program ends, so the pointers that
// FindLong and FindShort return stay valid. The order of the entries is the order of the help and
// of the suggestions in UnknownLongOption. Names must be unique, as the first match wins.
const std::vector<OptionInfo>& Options()
{
    static const std::vector<OptionInfo> options = {
        {"dpi300", 0, "", "take neighbours at distance 2 (scans at 300 dpi and up)",
         "It sets the neighbour distance to 2, for scans of 300 dpi and more.", SettingsFlag(&FilterSettings::dpi300)},
        {"turbo", 0, "", "measure activity on the red channel only (faster)",
         "It measures activity on the red channel only, which is faster.", SettingsFlag(&FilterSettings::turbo)},
        {"luma-center", 0, "N", "sample value where smoothing is strongest (-1000..1000, 170)",
         "It sets the sample value where smoothing is strongest.",
         Parameter("luma-center", LumaParameterRange, &FilterParameters::lumaCenter)},
        {"luma-extent", 0, "N", "width of the smoothed tone range (-1000..1000, 80)",
         "It sets how wide a range of values is smoothed.",
         Parameter("luma-extent", LumaParameterRange, &FilterParameters::lumaExtent)},
        {"variance-threshold", 0, "N", "how gradually edges stop smoothing (0..255, 5)",
         "It sets how gradually smoothing gives way as activity rises.",
         Parameter("variance-threshold", VarianceParameterRange, &FilterParameters::varianceThreshold)},
        {"variance-extent", 0, "N", "activity level of half smoothing, in thresholds (0..255, 8)",
         "It sets the activity, in thresholds, at which smoothing is halved.",
         Parameter("variance-extent", VarianceParameterRange, &FilterParameters::varianceExtent)},
        {"auto", 0, "", "measured descreen: find the screen, remove it, keep edges",
         "It measures the screen in the scan and removes it, keeping text and edges sharp.",
         [](CliOptions& o, const std::string&) -> std::string {
             o.settings.mode = DescreenMode::Measured;
             return {};
         }},
        {"screen-period", 0, "PX", "with --auto: the screen's period in pixels, not measured",
         "It gives the measured descreen the screen's period instead of measuring it.", ScreenPeriod()},
        {"jpeg-quality", 0, "N", "quality of a JPEG output (1..100, 95)", "It sets the quality of a JPEG output.",
         JpegQuality()},
        {"output", 'o', "OUTPUT", "write to OUTPUT, in the format its extension names (one INPUT only)",
         "It names the output file.",
         [](CliOptions& o, const std::string& value) -> std::string {
             if (value.empty())
                 return "-o needs a file name, not an empty one";
             o.output = value;
             return {};
         }},
        {"output-dir", 0, "DIR", "write every output into DIR (made if missing)",
         "It names the folder for the outputs.", Text(&CliOptions::outputDir, "--output-dir")},
        {"base", 0, "DIR", "with --output-dir: keep the folders below DIR",
         "It keeps the folders below it in the output folder.", Text(&CliOptions::base, "--base")},
        {"keep-names", 0, "", "with --output-dir: no Tessaro_ prefix", "It keeps the inputs' names for the outputs.",
         Flag(&CliOptions::keepNames)},
        {"force", 0, "", "replace an existing output file", "It lets an existing output file be replaced.",
         Flag(&CliOptions::force)},
        {"skip-existing", 0, "", "leave an input alone when its output exists", "It skips inputs whose output exists.",
         Flag(&CliOptions::skipExisting)},
        {"no-sync", 0, "", "do not wait for an output to reach the disk (scratch work)",
         "It names outputs without waiting for them to reach the disk.",
         [](CliOptions& o, const std::string&) -> std::string {
             // This needs its own function because Flag can set a field to true only.
             o.sync = false;
             return {};
         }},
        {"files-from", 0, "FILE", "more inputs, one per line of FILE (- standard input)",
         "It reads more inputs from a list.", Text(&CliOptions::filesFrom, "--files-from")},
        {"null", '0', "", "the list's names end with NUL, as find -print0 writes", "It reads a NUL-separated list.",
         Flag(&CliOptions::nullSeparated)},
        {"report", 0, "FILE", "add a JSON line per input to FILE (- standard output)",
         "It writes a JSON report line per input.", Text(&CliOptions::report, "--report")},
        {"jobs", 'j', "N", "N images at once (1..256; default: one per core)", "It sets how many images run at once.",
         Jobs()},
        {"quiet", 'q', "", "no progress bar", "It turns the progress bar off.", Flag(&CliOptions::quiet)},
        {"verbose", 'v', "", "say what the measured descreen found, and what an output cannot keep",
         "It says what the measured descreen found.", Flag(&CliOptions::verbose)},
        {"help", 'h', "", "show this help and exit", "It shows the help.", nullptr},
        {"version", 0, "", "show the version and exit", "It shows the version.", nullptr},
    };
    return options;
}

// Compares whole names, so "output" finds its entry although "output-dir" begins the same way.
// Returns null when no name matches.
const OptionInfo* FindLong(std::string_view name)
{
    for (const OptionInfo& option : Options())
        if (option.name == name)
            return &option;
    return nullptr;
}

// Options without a short form hold 0, which cannot match here, since a letter taken from a
// command-line argument is not NUL.
const OptionInfo* FindShort(char name)
{
    for (const OptionInfo& option : Options())
        if (option.shortName == name)
            return &option;
    return nullptr;
}

// "unknown option --x"; when it begins the names of options, it is a
// shortened name, which is never taken: say which options it may mean.
std::string UnknownLongOption(std::string_view name)
{
    std::vector<const OptionInfo*> meant;
    // An empty name, as "--=x" gives, would begin every option, so it collects no suggestions.
    for (const OptionInfo& option : Options())
        if (!name.empty() && option.name.substr(0, name.size()) == name)
            meant.push_back(&option);
    const std::string shown = "--" + std::string(name);
    // A single candidate is shown with its meaning: "--dpi" brings up --dpi300 and what that does,
    // so the user can see whether it was the one wanted.
    if (meant.size() == 1)
        return "unknown option " + shown + ": did you mean --" + std::string(meant[0]->name) + "? " +
               std::string(meant[0]->meaning);
    if (meant.empty())
        return "unknown option " + shown;
    std::string message = "ambiguous option " + shown + ": did you mean ";
    // The last name is joined with "or" and those between with commas: "--out" gives "did you mean
    // --output or --output-dir?".
    for (std::size_t k = 0; k < meant.size(); ++k)
        message += (k == 0 ? "--" : k + 1 == meant.size() ? " or --" : ", --") + std::string(meant[k]->name);
    return message + "?";
}

// Names an option in the form the user typed, such as "-o" or "--output", for the message about a
// missing value.
std::string Dashed(const OptionInfo& option, bool useShort)
{
    return useShort ? std::string("-") + option.shortName : "--" + std::string(option.name);
}

// Holds the state of one parse. next_ is the index of the first argument not yet consumed: Run
// moves it past the argument it looks at and TakeNext past a separate value, so that value is not
// read again as an option or an input. stop_ is set by Apply and tested by Run after each
// argument, and by Shorts after each flag.
class Parser {
public:
    // The program's name in argv[0] is left out. With argc 0, max makes the range empty instead of
    // letting its end fall before its start.
    Parser(int argc, char** argv) : args_(argv + 1, argv + std::max(argc, 1)) {}

    Command Run()
    {
        Command command;
        bool optionsEnded = false;
        for (next_ = 0; next_ < args_.size();) {
            const std::string arg = args_[next_++];
            std::string error;
            // A lone "-" is an input, standing for standard input, and so is whatever follows
            // "--". An empty argument is caught here too, before the branches below read arg[1].
            if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-')
                command.options.inputs.push_back(arg);
            else if (arg == "--")
                optionsEnded = true;
            else if (arg[1] == '-')
                error = Long(arg.substr(2), command.options);
            else
                error = Shorts(arg.substr(1), command.options);
            // Errors and stops both end the walk at once, so the first one on the line decides:
            // "--bogus --help" is a usage error, while "--help --bogus" shows the help.
            if (!error.empty())
                return UsageError(std::move(error));
            // Returning here skips the checks after the loop, so help and version need no input
            // file.
            if (stop_ == Stop::Help) {
                command.kind = CommandKind::Help;
                return command;
            }
            if (stop_ == Stop::Version) {
                command.kind = CommandKind::Version;
                return command;
            }
        }
        const CliOptions& o = command.options;
        if (o.inputs.empty() && !o.filesFrom)
            return UsageError("no input file");
        // A list may hold any number of names, so --files-from is refused beside -o whatever the
        // list contains.
        if (o.output && (o.inputs.size() > 1 || o.filesFrom))
            return UsageError("-o takes one input file only");
        if (o.output && o.outputDir)
            return UsageError("-o and --output-dir cannot go together");
        if (o.base && !o.outputDir)
            return UsageError("--base goes with --output-dir");
        if (o.keepNames && !o.outputDir)
            return UsageError("--keep-names goes with --output-dir (the outputs would take the inputs' own names)");
        if (o.nullSeparated && !o.filesFrom)
            return UsageError("-0 goes with --files-from");
        if (o.force && o.skipExisting)
            return UsageError("--force and --skip-existing cannot go together");
        // Counts the "-" inputs and "--files-from -" together, as they would share one stream: one
        // of each makes 2 and is refused. An option that was not given compares unequal to "-".
        const auto stdinUses = std::count(o.inputs.begin(), o.inputs.end(), "-") + (o.filesFrom == "-" ? 1 : 0);
        if (stdinUses > 1)
            return UsageError("standard input can be read once only");
        // Standard input has no file name or folder from which to derive an output. As -o was
        // limited to one input above, "-" is then the sole input of the run.
        if (std::count(o.inputs.begin(), o.inputs.end(), "-") > 0 && !o.output)
            return UsageError("an image on standard input needs -o (-o - writes it to standard output)");
        if (o.output == "-" && o.report == "-")
            return UsageError("-o - and --report - cannot both have standard output");
        return command;
    }

private:
    // Starts from a fresh Command, so options parsed before the error are not passed on.
    static Command UsageError(std::string message)
    {
        Command command;
        command.kind = CommandKind::UsageError;
        command.error = std::move(message);
        return command;
    }

    // "--name", "--name=value" or "--name value".
    std::string Long(const std::string& text, CliOptions& o)
    {
        // The first "=" splits the text, so a value may hold more of them: "output=a=b.png" gives
        // the value "a=b.png". Without one, equals is npos and substr returns the whole text as
        // the name.
        const auto equals = text.find('=');
        const std::string name = text.substr(0, equals);
        const OptionInfo* option = FindLong(name);
        if (option == nullptr)
            return UnknownLongOption(name);
        if (option->value.empty()) {
            if (equals != std::string::npos)
                return "option --" + name + " takes no value";
            return Apply(*option, o, {});
        }
        // The value may be empty here, as in "--output="; whether that is accepted is up to the
        // option's take function.
        if (equals != std::string::npos)
            return Apply(*option, o, text.substr(equals + 1));
        return TakeNext(*option, false, o);
    }

    // "-q", "-qo FILE", "-oFILE": flags may be bundled, a value ends the bundle.
    std::string Shorts(const std::string& letters, CliOptions& o)
    {
        for (std::size_t k = 0; k < letters.size(); ++k) {
            const OptionInfo* option = FindShort(letters[k]);
            if (option == nullptr)
                return "unknown option -" + letters.substr(k, 1);
            if (option->value.empty()) {
                // Leaves the bundle also when help was asked for, so later letters are not looked
                // at: "-hx" shows the help although x is no option.
                if (const std::string error = Apply(*option, o, {}); !error.empty() || stop_ != Stop::None)
                    return error;
                continue;
            }
            // The rest of the bundle is the value even if it reads like more flags: "-oq" names
            // the output "q", while "-qo" sets quiet and takes the next argument.
            if (k + 1 < letters.size())
                return Apply(*option, o, letters.substr(k + 1));
            return TakeNext(*option, true, o);
        }
        return {};
    }

    std::string TakeNext(const OptionInfo& option, bool useShort, CliOptions& o)
    {
        if (next_ >= args_.size())
            return "option " + Dashed(option, useShort) + " needs a value";
        // The next argument is taken whatever it looks like. "--luma-center -50" can thus pass a
        // negative number, and "-o --force" names the output "--force".
        return Apply(option, o, args_[next_++]);
    }

    std::string Apply(const OptionInfo& option, CliOptions& o, const std::string& value)
    {
        // Help and version have no take function, and calling an empty std::function throws, so
        // both must be caught by name before the call below.
        if (option.name == "help")
            stop_ = Stop::Help;
        else if (option.name == "version")
            stop_ = Stop::Version;
        else
            return option.take(o, value);
        return {};
    }

    std::vector<std::string> args_;
    std::size_t next_ = 0;
    Stop stop_ = Stop::None;
};

}  // namespace

Command ParseCommandLine(int argc, char** argv)
{
    return Parser(argc, argv).Run();
}

std::string HelpText()
{
    std::string text = "Usage: tessaro-cli [OPTION]... INPUT...\n"
                       "Remove the halftone dot pattern and its moire from scanned images (BMP, TIFF, PNG, JPEG).\n"
                       "\n"
                       "Each INPUT is written descreened to Tessaro_<name> in its own folder, in its own format.\n"
                       "INPUT - reads standard input; -o - writes standard output.\n"
                       "\n";
    constexpr std::size_t HelpColumn = 34;
    for (const OptionInfo& option : Options()) {
        // Six spaces match the width of "  -o, ", so that the long names line up with or without a
        // short form.
        std::string left = option.shortName != 0 ? std::string("  -") + option.shortName + ", " : std::string(6, ' ');
        left.append("--").append(option.name);
        if (!option.value.empty())
            left.append(" ").append(option.value);
        // Pads to column 34, with at least one space after a longer entry so that it cannot run
        // into its help. "  -o, --output OUTPUT" has 21 characters and gets 13 spaces.
        left.resize(std::max(left.size() + 1, HelpColumn), ' ');
        text.append(left).append(option.help).append("\n");
    }
    text += "\n"
            "Exit status: 0 when every image was written or skipped, 1 when one failed, 2 for a usage error,\n"
            "130 when interrupted.\n";
    return text;
}

std::string VersionText()
{
    return std::string("tessaro-cli ") + TESSARO_VERSION_TEXT + "\n";
}
