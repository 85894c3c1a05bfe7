// Runs a program and collects its exit status and output, for tests of the
// executables.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct CommandOptions {
    std::string workingDirectory;   // empty: the test's own
    bool stderrOnTerminal = false;  // give the program a pseudo-terminal as stderr
};

CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options = {});
