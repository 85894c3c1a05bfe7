// The command line of tessaro-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "filter/FilterParams.h"

struct CliOptions {
    FilterSettings settings;
    std::optional<std::string> output;  // only with one input
    bool force = false;                 // replace an existing output
    bool quiet = false;                 // no progress bar
    std::vector<std::string> inputs;
};

enum class CommandKind { Run, Help, Version, UsageError };

struct Command {
    CommandKind kind = CommandKind::Run;
    CliOptions options;
    std::string error;  // for UsageError
};

// Options may stand anywhere before "--"; long options are taken only when
// written out in full, so a typo or a shortened name is an error that names
// the options meant instead of turning into an input file.
Command ParseCommandLine(int argc, char** argv);

std::string HelpText();
std::string VersionText();
