// Reading a filter parameter typed as text, with the rules of the
// parameter editors: blanks and tabs around an optional sign and decimal
// digits, nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "filter/FilterParams.h"

inline constexpr const char* NotAnIntegerMessage = "Please enter an integer.";
inline constexpr const char* OutOfRangeMessage = "Please enter an integer between %1 and %2.";

// The parsed value, or nothing when the text is not an integer. A text whose
// value is zero must begin (after the blanks) with the digit 0, so "-0" and
// "+0" are refused. A value past 32 bits comes back as the nearest 32-bit
// limit, which then fails any range check.
std::optional<std::int32_t> ParseParameterInteger(std::string_view text);

// OutOfRangeMessage with the range's bounds filled in.
std::string OutOfRangeText(ParameterRange range);
