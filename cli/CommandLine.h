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
    bool sync = true;                   // the output reaches the disk before it is named
    bool quiet = false;                 // no progress bar
    std::vector<std::string> inputs;
};

enum class CommandKind { Run, Help, Version, UsageError };

struct Command {
    CommandKind kind = CommandKind::Run;
    CliOptions options;
    std::string error;  // for UsageError
};

Command ParseCommandLine(int argc, char** argv);

std::string HelpText();
std::string VersionText();
