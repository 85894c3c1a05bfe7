// What the studio filters with: the user's choice of mode and settings, and
// that choice resolved for one picture, with its measured screen.
#pragma once

#include <cstddef>
#include <optional>

#include "filter/FilterParams.h"
#include "filter/MeasuredFilter.h"
#include "filter/ScreenEstimate.h"

enum class FilterMode {
    Measured,  // the screen measured from the picture (or the user's period) removed
    Classic,   // the classic filter: "300 dpi", "Turbo" and the four parameters
};

struct StudioSettings {
    FilterMode mode = FilterMode::Measured;
    FilterSettings classic;
    std::optional<double> screenPeriod;  // the user's period in pixels instead of the measured one

    // The same settings with what the mode does not use left at its default,
    // so that two choices that filter alike compare equal.
    StudioSettings Normalized() const;
    bool operator==(const StudioSettings& other) const;
};

std::size_t HashOf(const StudioSettings& settings);

// The settings resolved for one picture.
struct FilterChoice {
    FilterMode mode = FilterMode::Measured;
    FilterSettings classic;
    MeasuredFilterSettings measured;
};

FilterChoice ResolveChoice(const StudioSettings& settings, const ScreenEstimate& estimate);
