// The image job's user-interface operations for one input on the command
// line: the files come from the command line, warnings go to stderr, and
// the progress bar is drawn on stderr when it is a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "cli/CommandLine.h"
#include "job/ImageJobUi.h"

// "Tessaro_" + the input's file name, in the input's folder.
std::string DefaultOutputPath(const std::string& inputPath);

class CliJobUi : public ImageJobUi {
public:
    CliJobUi(const CliOptions& options, std::string inputPath, bool drawProgress);
    ~CliJobUi() override;

    bool ChooseInputFile(std::string& path, std::string& name) override;
    bool ChooseOutputFile(std::string& path, std::string& name) override;
    files::OutputOptions OutputChoice() const override { return {.replace = options_.force, .sync = options_.sync}; }
    void ShowWarning(const std::string& text) override;
    void ShowOutputExists(const std::string& path, const std::string& writeWarning) override;
    void SetProgressRange(std::int64_t lower, std::int64_t upper) override;
    void SetProgressPos(std::int64_t position) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

    const std::string& outputPath() const { return outputPath_; }

private:
    void ClearProgressLine();

    const CliOptions& options_;
    std::string inputPath_;
    std::string outputPath_;
    bool drawProgress_;
    bool progressShown_ = false;
    std::int64_t lower_ = 0;
    std::int64_t upper_ = 0;
};
