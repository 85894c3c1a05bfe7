/*
 * Plays the user for a job: file choices are answered from preset fields, and calls are logged in
 * events before any hook runs. The wait cursor splits the progress positions: until EndWaitCursor
 * they go to positions, and afterwards each one only renews the atProgressReset snapshot. Nothing
 * clears that state, so use a new object for each job.
 */
#include "tests/support/RecordingJobUi.h"

#include "tests/support/OpenFiles.h"

namespace {

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool RecordingJobUi::ChooseInputFile(std::string& path, std::string& name)
{
    events.push_back("choose input");
    if (!inputPath)
        return false;
    path = *inputPath;
    name = FileNameOf(*inputPath);
    return true;
}

bool RecordingJobUi::ChooseOutputFile(std::string& path, std::string& name)
{
    events.push_back("choose output");
    proposedOutputName = "Tessaro_" + name;
    // Runs before outputPath is read, so the hook can still change or clear the answer.
    if (onChooseOutput)
        onChooseOutput();
    if (!outputPath)
        return false;
    path = *outputPath;
    name = FileNameOf(*outputPath);
    return true;
}

void RecordingJobUi::ShowWarning(const std::string& text)
{
    events.push_back("warning: " + text);
    warnings.push_back(text);
}

void RecordingJobUi::SetProgressRange(std::int64_t lower, std::int64_t upper)
{
    events.push_back("range " + std::to_string(lower) + ".." + std::to_string(upper));
}

void RecordingJobUi::SetProgressPos(std::int64_t position)
{
    events.push_back("pos " + std::to_string(position));
    if (cursorWentOff_)
        atProgressReset = Now();
    else
        positions.push_back(position);
    if (onProgress && !cursorWentOff_)
        onProgress();
}

void RecordingJobUi::BeginWaitCursor()
{
    events.push_back("cursor on");
    ++cursorDepth;
}

void RecordingJobUi::EndWaitCursor()
{
    events.push_back("cursor off");
    --cursorDepth;
    cursorWentOff_ = true;
    atCursorOff = Now();
}

RecordingJobUi::Holdings RecordingJobUi::Now() const
{
    // Testing inputPath first avoids reading an empty optional; without an input the answer is
    // false.
    return {inputPath && DescriptorsOpenOn(*inputPath) > 0};
}
