// Picks the filter level once per process from the CPU and the environment.
#include "filter/FilterLevel.h"

#include <cstdlib>
#include <cstring>

namespace {

// Walks down from the most demanding level to the one that runs anywhere, so the first test passed
// decides.
FilterLevel BestSupportedLevel()
{
    if (FilterLevelSupported(FilterLevel::Avx512))
        return FilterLevel::Avx512;
    if (FilterLevelSupported(FilterLevel::Avx2))
        return FilterLevel::Avx2;
    return FilterLevel::Portable;
}

// FilterForm.cpp reads the same variable and makes the same CPU tests, so the two choices stay in
// agreement only while both files change together.
bool ScalarForced()
{
    const char* value = std::getenv("TESSARO_SCALAR");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

bool FilterLevelSupported(FilterLevel level)
{
    // Also right when asked before the runtime's own start-up code has run.
    __builtin_cpu_init();
    switch (level) {
    case FilterLevel::Plain:
    case FilterLevel::Portable: return true;
    case FilterLevel::Avx2: return __builtin_cpu_supports("avx2");
    case FilterLevel::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    }
    // Reached only by a value that is none of the enumerators; it counts as unsupported.
    return false;
}

FilterLevel ActiveFilterLevel()
{
    // Environment and CPU are consulted on the first call alone, so setting TESSARO_SCALAR later
    // in the process changes nothing.
    static const FilterLevel level = ScalarForced() ? FilterLevel::Plain : BestSupportedLevel();
    return level;
}

const char* FilterLevelName(FilterLevel level)
{
    switch (level) {
    case FilterLevel::Plain: return "plain";
    case FilterLevel::Portable: return "portable";
    case FilterLevel::Avx2: return "avx2";
    case FilterLevel::Avx512: return "avx512";
    }
    // The switch has no default, and a value outside the enumeration still gets a printable
    // string.
    return "?";
}
