// Where each input's output goes: the name -o gives, a file in --output-dir
// (below the input's folders under --base), or Tessaro_<name> beside the input.
#pragma once

#include <optional>
#include <string>

struct OutputNaming {
    std::optional<std::string> output;     // -o: this name, for the one input
    std::optional<std::string> outputDir;  // every output in this folder
    std::optional<std::string> base;       // with outputDir: the input's folders below base are kept
    bool keepNames = false;                // with outputDir: the input's own name, no prefix
};

struct NamedOutput {
    std::string path;   // empty when there is none
    std::string error;  // why, then
};

NamedOutput OutputFor(const std::string& input, const OutputNaming& naming);

// "Tessaro_" + the input's file name, in the input's folder.
std::string DefaultOutputPath(const std::string& inputPath);
