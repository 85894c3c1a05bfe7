// The calls a command makes that decide whether its output survives a power
// cut, as strace sees them.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Runs argv under strace and lists, in order, the calls that worked among
// fdatasync, fsync and those that name files (link, rename and their *at
// forms): "fdatasync", "fsync", or the call's name followed by " final" when
// it gives a file the name finalName ("linkat final"), else " other". None
// when strace is missing, cannot trace here, or the command failed.
std::optional<std::vector<std::string>> TracedSyncCalls(const std::vector<std::string>& argv,
                                                        const std::string& finalName);
