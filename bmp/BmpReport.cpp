// Report lines: formatted here, printed by whoever the caller chose.
#include "bmp/BmpReport.h"

#include <cstdarg>
#include <cstdio>

void ReportOnStderr(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

namespace bmp {

void Report(const BmpReporter& reporter, const char* format, ...)
{
    if (!reporter)
        return;
    std::va_list args;
    va_start(args, format);
    std::va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    reporter(line);
}

}  // namespace bmp
