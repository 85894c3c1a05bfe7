// The command line of tessaro-sample.
#pragma once

#include <string>

#include "tools/sample/SampleGenerator.h"

struct SampleOptions {
    double widthMm = 105;  // A6
    double heightMm = 148;
    double dpi = 600;
    SampleSettings settings;  // its raster is filled from the three above
    std::string original = "sample-original.bmp";
    std::string scan = "sample-scan.bmp";
    bool solidInk = false;  // text and line work in solid black
    bool quiet = false;
    bool layout = false;  // print where the page's parts lie instead of making files
};

enum class SampleCommand { Run, Help, Version, UsageError };

struct ParsedSampleCommand {
    SampleCommand kind = SampleCommand::Run;
    SampleOptions options;
    std::string error;
};

ParsedSampleCommand ParseSampleCommandLine(int argc, char** argv);
std::string SampleHelpText();
