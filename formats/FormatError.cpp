// Error values and their messages.
#include "formats/FormatError.h"

namespace formats {

// Builds the error values that carry a kind and a one-line message, and gives each kind a fixed
// word.
FormatError MakeError(FormatErrorKind kind, const std::string& name, const std::string& problem)
{
    return {kind, name + ": " + problem};
}

const char* ErrorKindName(FormatErrorKind kind)
{
    switch (kind) {
    case FormatErrorKind::None: return "none";
    case FormatErrorKind::CannotOpen: return "cannot open";
    case FormatErrorKind::NotThisFormat: return "not this format";
    case FormatErrorKind::Unsupported: return "unsupported";
    case FormatErrorKind::Truncated: return "truncated";
    case FormatErrorKind::Corrupt: return "corrupt";
    case FormatErrorKind::TooLarge: return "too large";
    }
    // Reached only by a value outside the enumeration, as every enumerator returns above.
    return "?";
}

}  // namespace formats
