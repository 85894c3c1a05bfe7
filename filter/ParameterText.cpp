// Parameter text parsing.
#include "filter/ParameterText.h"

#include <algorithm>
#include <limits>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::int32_t> ParseParameterInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const std::size_t start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    std::int64_t magnitude = 0;
    // Above both 32-bit limits in size, yet small enough that ten times it plus 9 fits 64 bits, so
    // a digit string of any length neither overflows nor drops back into range.
    constexpr std::int64_t Saturated = std::int64_t{1} << 32;
    while (i < text.size() && IsDigit(text[i])) {
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), Saturated);
        ++i;
    }
    // Empty text, blanks alone or a lone sign end here.
    if (i == digitsStart)
        return std::nullopt;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // Anything left over refuses the text, as in "1.5" or "12 3".
    if (i != text.size())
        return std::nullopt;
    // At least one digit was read, so start is a valid index; "00" passes, "-0" does not.
    if (magnitude == 0 && text[start] != '0')
        return std::nullopt;

    const std::int64_t value = negative ? -magnitude : magnitude;
    // "99999999999" saturates at 4294967296 and returns 2147483647.
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::string OutOfRangeText(ParameterRange range)
{
    std::string text = OutOfRangeMessage;
    // The inserted number holds no percent sign, so the search for %2 still finds the message's
    // own mark.
    text.replace(text.find("%1"), 2, std::to_string(range.lowest));
    text.replace(text.find("%2"), 2, std::to_string(range.highest));
    return text;
}
