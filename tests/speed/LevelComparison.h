// Shared by the level tests: which levels to compare, and where two results
// first differ.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "filter/FilterLevel.h"

// The fused levels, each compared with the plain path.
inline constexpr FilterLevel FusedLevels[] = {FilterLevel::Portable, FilterLevel::Avx2, FilterLevel::Avx512};

// Why a level cannot be tested here, or empty when it can.
std::string MissingOnThisCpu(FilterLevel level);

// The first sample where two images of rows of 3 * width bytes differ, as
// "row y, column x, channel c: plain p, <level> q"; empty when equal.
std::string FirstSampleDifference(const std::vector<std::uint8_t>& plain, const std::vector<std::uint8_t>& fused,
                                  int width, FilterLevel level);

// The same for planes of 32-bit elements in the sample layout.
std::string FirstElementDifference(const std::vector<std::int32_t>& plain, const std::vector<std::int32_t>& fused,
                                   int width, FilterLevel level);

// How a level shows in test listings.
void PrintTo(FilterLevel level, std::ostream* out);

// Names test cases by level.
std::string LevelCaseName(FilterLevel level);
