// Comparing and resolving the studio's filter settings.
#include "studio/FilterChoice.h"

#include <functional>

// Compares and hashes the studio's settings and turns them into what one picture is filtered with.
// Normalized() drops what the chosen mode ignores, while operator== and HashOf() take both modes'
// fields as they stand, so a caller that wants choices that filter alike to match must normalize
// both sides first. ResolveChoice() then joins the settings with the picture's screen estimate.
StudioSettings StudioSettings::Normalized() const
{
    StudioSettings normal;
    normal.mode = mode;
    if (mode == FilterMode::Classic)
        normal.classic = classic;
    else
        normal.screenPeriod = screenPeriod;
    return normal;
}

bool StudioSettings::operator==(const StudioSettings& other) const
{
    const FilterParameters& a = classic.parameters;
    const FilterParameters& b = other.classic.parameters;
    return mode == other.mode && classic.dpi300 == other.classic.dpi300 && classic.turbo == other.classic.turbo &&
           a.lumaCenter == b.lumaCenter && a.lumaExtent == b.lumaExtent && a.varianceThreshold == b.varianceThreshold &&
           a.varianceExtent == b.varianceExtent && screenPeriod == other.screenPeriod;
}

std::size_t HashOf(const StudioSettings& settings)
{
    const FilterParameters& p = settings.classic.parameters;
    std::size_t hash = static_cast<std::size_t>(settings.mode);
    const auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    for (const std::int64_t value :
         {std::int64_t{p.lumaCenter}, std::int64_t{p.lumaExtent}, std::int64_t{p.varianceThreshold},
          std::int64_t{p.varianceExtent}, std::int64_t{settings.classic.dpi300}, std::int64_t{settings.classic.turbo}})
        mix(std::hash<std::int64_t>{}(value));
    // No period hashes like a period of 0. Equal settings still hash alike, and operator== tells
    // those two apart.
    mix(std::hash<double>{}(settings.screenPeriod.value_or(0)));
    return hash;
}

FilterChoice ResolveChoice(const StudioSettings& settings, const ScreenEstimate& estimate)
{
    FilterChoice choice;
    choice.mode = settings.mode;
    choice.classic = settings.classic;
    // The user's period wins over the estimate. This part is filled in Classic mode too, so mode
    // alone says which settings count.
    choice.measured = settings.screenPeriod ? MeasuredFilterSettings::ForPeriod(*settings.screenPeriod)
                                            : MeasuredFilterSettings::FromEstimate(estimate);
    return choice;
}
