#include "tests/speed/LevelComparison.h"

#include <algorithm>
#include <sstream>

std::string MissingOnThisCpu(FilterLevel level)
{
    if (FilterLevelSupported(level))
        return {};
    switch (level) {
    case FilterLevel::Avx2: return "this CPU has no AVX2";
    case FilterLevel::Avx512: return "this CPU lacks AVX-512 F, BW, VL or VBMI";
    default: return std::string("this CPU cannot run ") + FilterLevelName(level);
    }
}

namespace {

template <typename T>
std::string FirstDifference(const std::vector<T>& plain, const std::vector<T>& fused, int width, FilterLevel level)
{
    if (plain.size() != fused.size())
        return "sizes differ";
    const auto at = std::mismatch(plain.begin(), plain.end(), fused.begin());
    if (at.first == plain.end())
        return {};
    const auto index = static_cast<std::size_t>(at.first - plain.begin());
    const std::size_t rowSamples = 3 * static_cast<std::size_t>(width);
    std::ostringstream where;
    where << "row " << index / rowSamples << ", column " << index % rowSamples / 3 << ", channel " << index % 3
          << " (index " << index << "): plain " << static_cast<long long>(*at.first) << ", " << FilterLevelName(level)
          << " " << static_cast<long long>(*at.second);
    return where.str();
}

}  // namespace

std::string FirstSampleDifference(const std::vector<std::uint8_t>& plain, const std::vector<std::uint8_t>& fused,
                                  int width, FilterLevel level)
{
    return FirstDifference(plain, fused, width, level);
}

std::string FirstElementDifference(const std::vector<std::int32_t>& plain, const std::vector<std::int32_t>& fused,
                                   int width, FilterLevel level)
{
    return FirstDifference(plain, fused, width, level);
}

void PrintTo(FilterLevel level, std::ostream* out)
{
    *out << FilterLevelName(level);
}

std::string LevelCaseName(FilterLevel level)
{
    return FilterLevelName(level);
}
