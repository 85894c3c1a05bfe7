// The module's report lines, formatted printf-style for a reporter.
#pragma once

#include "bmp/BmpError.h"

namespace bmp {

[[gnu::format(printf, 2, 3)]] void Report(const BmpReporter& reporter, const char* format, ...);

}  // namespace bmp
