// The progress line and the messages, on stderr.
#include "cli/Console.h"

#include "cli/Causes.h"

#include <algorithm>
#include <cstdio>

namespace {

// Turns the batch's callbacks into one redrawn progress line and separate messages on stderr.
// Progress stores the fraction of a running input and Finished replaces it with a count of ended
// ones, so Draw can add the two up. Finished erases the bar before it prints, then draws it again
// at its end. It also hands results to the JSON report, where a failed write makes Stopping return
// true.
constexpr int BarWidth = 40;

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Say(const std::string& text)
{
    std::fprintf(stderr, "tessaro-cli: %s\n", text.c_str());
}

}  // namespace

Console::Console(std::size_t inputs, const std::string& onlyInput, bool drawProgress, bool verbose, JsonReport& report,
                 const JobSettings& settings, const std::atomic<bool>& stop)
    : inputs_(inputs), drawProgress_(drawProgress), verbose_(verbose), report_(report), settings_(settings),
      stop_(stop), currentName_(inputs == 1 ? FileNameOf(onlyInput) + " " : std::string())
{
}

Console::~Console()
{
    ClearLine();
}

void Console::Progress(std::size_t index, double fraction)
{
    running_[index] = fraction;
    Draw();
}

void Console::Finished(const ItemReport& report)
{
    // Taken out of running_ before it counts as ended, or Draw would add it twice.
    running_.erase(report.index);
    ++ended_;
    if (verbose_ && report.job.opened && !report.job.screen.empty()) {
        ClearLine();
        Say(report.item.input + ": " + report.job.screen);
        if (!report.job.filter.empty())
            Say(report.item.input + ": filter: " + report.job.filter);
    }
    if (report.status == ItemStatus::Written)
        for (const std::string& note : report.job.notes) {
            ClearLine();
            Say(report.item.output + ": " + note);
        }
    // An input cut short by a stop is neither counted as failed nor reported.
    if (report.status == ItemStatus::Failed && report.problem != ItemProblem::Stopped) {
        ++failed_;
        ClearLine();
        for (const std::string& message : report.messages) {
            // Compared by address, so only the last message gets the hint, even if an earlier one
            // has the same text.
            const bool exists = report.problem == ItemProblem::OutputExists && &message == &report.messages.back();
            Say(exists ? message + " (use --force to replace it)" : message);
        }
        if (const std::string cause = CauseOf(report); !cause.empty())
            Say(cause);
    }
    // Add comes before the reportFailed_ test, so inputs that end after a failed write are still
    // tried, while the message appears once.
    if (report.problem != ItemProblem::Stopped && !report_.Add(report, settings_) && !reportFailed_) {
        reportFailed_ = true;
        ClearLine();
        Say("cannot write the report: the run stops here");
    }
    Draw();
}

void Console::Draw()
{
    if (!drawProgress_)
        return;
    double done = static_cast<double>(ended_);
    for (const auto& [index, fraction] : running_)
        done += fraction;
    // With 4 inputs, one ended and one half done, this is 1.5 / 4 = 0.375: 15 of 40 cells and 37%.
    done = inputs_ == 0 ? 1.0 : std::clamp(done / static_cast<double>(inputs_), 0.0, 1.0);
    const int filled = static_cast<int>(done * BarWidth);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(done * 100));
    std::string bar = "[";
    bar.append(filled, '#').append(BarWidth - filled, ' ').append("] ").append(percent);
    std::string line;
    if (inputs_ == 1) {
        line = "tessaro-cli: " + currentName_ + bar;
    } else {
        line = "tessaro-cli: " + bar + "  " + std::to_string(ended_) + " of " + std::to_string(inputs_) + " done";
        if (failed_ > 0)
            line += ", " + std::to_string(failed_) + " failed";
    }
    // A terminal is slow: the line is drawn again only when it reads differently.
    if (line == shownLine_)
        return;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    shownLine_ = std::move(line);
}

void Console::ClearLine()
{
    if (shownLine_.empty())
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    // Emptied so that the next Draw prints even a line that reads the same.
    shownLine_.clear();
}
