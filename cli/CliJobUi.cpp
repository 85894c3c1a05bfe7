// Command-line stand-ins for the job's dialogs, message boxes and progress bar.
#include "cli/CliJobUi.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Answers the job's requests from the parsed options instead of asking a person, and keeps stderr
// readable while a bar is on it. The input path is passed on as given; the output path comes from
// -o or DefaultOutputPath, and an existing output is refused unless --force is set. SetProgressPos
// redraws the bar in place and sets progressShown_; warnings and the destructor go through
// ClearProgressLine, which wipes the bar and resets that flag. SetProgressRange has to come before
// the positions it scales.
constexpr const char* OutputPrefix = "Tessaro_";
constexpr int BarWidth = 40;

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

void SayExists(const std::string& path)
{
    std::fprintf(stderr, "tessaro-cli: %s already exists (use --force to replace it)\n", path.c_str());
}

}  // namespace

std::string DefaultOutputPath(const std::string& inputPath)
{
    const auto slash = inputPath.rfind('/');
    // The folder keeps its slash: "scans/a.png" becomes "scans/Tessaro_a.png", and a bare "a.png"
    // becomes "Tessaro_a.png".
    const std::string folder = slash == std::string::npos ? std::string() : inputPath.substr(0, slash + 1);
    return folder + OutputPrefix + FileNameOf(inputPath);
}

CliJobUi::CliJobUi(const CliOptions& options, std::string inputPath, bool drawProgress)
    : options_(options), inputPath_(std::move(inputPath)), drawProgress_(drawProgress)
{
}

CliJobUi::~CliJobUi()
{
    ClearProgressLine();
}

bool CliJobUi::ChooseInputFile(std::string& path, std::string& name)
{
    path = inputPath_;
    name = FileNameOf(inputPath_);
    return true;
}

bool CliJobUi::ChooseOutputFile(std::string& path, std::string& name)
{
    const std::string chosen = options_.output ? *options_.output : DefaultOutputPath(inputPath_);
    if (!options_.force && Exists(chosen)) {
        SayExists(chosen);
        return false;
    }
    path = chosen;
    name = FileNameOf(chosen);
    outputPath_ = chosen;
    return true;
}

void CliJobUi::ShowWarning(const std::string& text)
{
    ClearProgressLine();
    std::fprintf(stderr, "tessaro-cli: %s\n", text.c_str());
}

// Another file took the name while the job wrote: it stays, as it would
// have had it been there from the start.
void CliJobUi::ShowOutputExists(const std::string& path, const std::string& /*writeWarning*/)
{
    ClearProgressLine();
    SayExists(path);
}

void CliJobUi::SetProgressRange(std::int64_t lower, std::int64_t upper)
{
    lower_ = lower;
    upper_ = upper;
}

void CliJobUi::SetProgressPos(std::int64_t position)
{
    if (!drawProgress_)
        return;
    const std::int64_t span = upper_ - lower_;
    // An empty range counts as finished, which avoids a division by zero. The clamp keeps filled
    // within 0 to 40, so the count of blanks cannot go negative. Position 50 in 0 to 200 gives
    // 0.25: 10 marks, 30 blanks, 25%.
    const double done = span <= 0 ? 1.0 : std::clamp(double(position - lower_) / double(span), 0.0, 1.0);
    const int filled = static_cast<int>(done * BarWidth);
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", FileNameOf(inputPath_).c_str(), std::string(filled, '#').c_str(),
                 std::string(BarWidth - filled, ' ').c_str(), static_cast<int>(done * 100));
    std::fflush(stderr);
    progressShown_ = true;
}

void CliJobUi::ClearProgressLine()
{
    // When no bar was drawn nothing is sent, which keeps the escape sequence out of a redirected
    // stderr.
    if (!progressShown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progressShown_ = false;
}
