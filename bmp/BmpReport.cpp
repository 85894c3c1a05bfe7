// Report lines: formatted here, printed by whoever the caller chose.
#include "bmp/BmpReport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

void ReportOnStderr(const std::string& line)
{
    // One call, so that lines from several threads do not mix.
    std::fprintf(stderr, "%s\n", line.c_str());
}

namespace bmp {

void Report(const BmpReporter& reporter, const char* format, ...)
{
    if (!reporter)
        return;
    std::va_list args;
    va_start(args, format);
    char* line = nullptr;
    const int length = vasprintf(&line, format, args);
    va_end(args);
    if (length < 0)
        return;
    const std::unique_ptr<char, decltype(&std::free)> owned(line, &std::free);
    reporter(std::string(line, static_cast<std::size_t>(length)));
}

}  // namespace bmp
