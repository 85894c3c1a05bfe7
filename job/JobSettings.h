// Everything that decides what a job writes: which descreening, its
// settings, and how the output is encoded.
#pragma once

#include "filter/FilterParams.h"

enum class DescreenMode {
    Classic,   // the adaptive integer filter, exact to its rules
    Measured,  // the screen measured in the image and removed, edges kept
};

struct JobSettings {
    FilterSettings classic;
    DescreenMode mode = DescreenMode::Classic;
    double screenPeriod = 0;  // the measured mode's screen period in pixels; 0: measured in the image
    int lanes = 1;            // threads that filter one image's strips (the job takes at most four)
    int jpegQuality = 95;     // a JPEG output's quality, 1..100

    JobSettings() = default;
    // The classic filter with these settings, as the desktop dialog runs it.
    JobSettings(const FilterSettings& settings) : classic(settings) {}  // NOLINT(google-explicit-constructor)
};
