// The command line of tessaro-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "job/JobSettings.h"

struct CliOptions {
    JobSettings settings;                  // the descreening and its settings
    bool verbose = false;                  // say what the measured mode found
    std::optional<std::string> output;     // only with one input
    std::optional<std::string> outputDir;  // every output goes here
    std::optional<std::string> base;       // with outputDir: the folders below it are kept
    bool keepNames = false;                // with outputDir: no Tessaro_ prefix
    bool force = false;                    // replace an existing output
    bool skipExisting = false;             // leave an input alone when its output exists
    bool sync = true;                      // an output reaches the disk before it is named
    bool quiet = false;                    // no progress bar
    std::optional<std::string> filesFrom;  // more inputs, one per line ("-": standard input)
    bool nullSeparated = false;            // the list's names end with NUL instead
    std::optional<std::string> report;     // JSON lines, appended ("-": standard output)
    int jobs = 0;                          // images at once; 0: one per core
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
