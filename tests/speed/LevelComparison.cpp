/*
 * Decides whether a filter form can run on the current CPU, and words the texts that tests print
 * or use as names. The reason for a missing form and the place of a first difference are both
 * returned as strings, with the empty string meaning that nothing stands in the way.
 */
#include "tests/speed/LevelComparison.h"

#include <algorithm>
#include <sstream>

std::string MissingOnThisCpu(FilterForm form)
{
    if (FilterFormSupported(form))
        return {};
    switch (form) {
    case FilterForm::Avx2: return "this CPU has no AVX2";
    case FilterForm::Avx512: return "this CPU lacks AVX-512 F, BW, VL or VBMI";
    default: return std::string("this CPU cannot run ") + FilterFormName(form);
    }
}

std::string FirstSampleDifference(const std::vector<std::uint8_t>& plain, const std::vector<std::uint8_t>& fused,
                                  int width, FilterForm form)
{
    // The three-iterator std::mismatch below reads as many bytes from fused as plain holds, so
    // unequal sizes must return first.
    if (plain.size() != fused.size())
        return "sizes differ";
    const auto at = std::mismatch(plain.begin(), plain.end(), fused.begin());
    if (at.first == plain.end())
        return {};
    const auto index = static_cast<std::size_t>(at.first - plain.begin());
    // With width 5 a row has 15 samples, so index 37 is row 2, column 7 / 3 = 2, channel 1.
    const std::size_t rowSamples = 3 * static_cast<std::size_t>(width);
    std::ostringstream where;
    where << "row " << index / rowSamples << ", column " << index % rowSamples / 3 << ", channel " << index % 3
          << " (index " << index << "): plain " << int{*at.first} << ", " << FilterFormName(form) << " "
          << int{*at.second};
    return where.str();
}

void PrintTo(FilterForm form, std::ostream* out)
{
    *out << FilterFormName(form);
}

std::string FormCaseName(FilterForm form)
{
    return FilterFormName(form);
}
