// A stand-in for the job's user interface that answers the file choices
// from fields and records every operation, with what the job still holds at
// that moment, so tests can check order and release.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filter/FilterParams.h"
#include "job/ImageJobUi.h"

class RecordingJobUi : public ImageJobUi {
public:
    FilterSettings settings;                            // what the test runs the job with: RunImageJob(ui, ui.settings)
    std::optional<std::string> inputPath;               // nothing: the user cancels
    std::optional<std::string> outputPath;              // nothing: the user cancels
    std::function<void()> onChooseOutput;               // runs when the output is chosen
    std::function<void()> onProgress;                   // runs at every progress position
    std::optional<files::OutputOptions> outputOptions;  // nothing: the job's default

    // One entry per operation, e.g. "cursor on", "warning: ...", "pos 64".
    std::vector<std::string> events;
    std::vector<std::string> warnings;
    std::vector<long long> positions;
    std::string proposedOutputName;  // the name handed to the output choice
    int cursorDepth = 0;

    // What the job held when the wait cursor went off and when the progress
    // bar went back to 0 at the end.
    struct Holdings {
        bool inputOpen = false;
    };
    std::optional<Holdings> atCursorOff;
    std::optional<Holdings> atProgressReset;

    bool ChooseInputFile(std::string& path, std::string& name) override;
    bool ChooseOutputFile(std::string& path, std::string& name) override;
    files::OutputOptions OutputChoice() const override
    {
        return outputOptions ? *outputOptions : ImageJobUi::OutputChoice();
    }
    void ShowWarning(const std::string& text) override;
    void SetProgressRange(std::int64_t lower, std::int64_t upper) override;
    void SetProgressPos(std::int64_t position) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    Holdings Now() const;
    bool cursorWentOff_ = false;
};
