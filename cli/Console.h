// What tessaro-cli says on stderr while a run goes on: the progress line
// (on a terminal only) and, as each input ends, what went wrong with it;
// and the report line of each input.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "cli/JsonReport.h"
#include "job/Batch.h"

class Console : public BatchObserver {
public:
    // stop: set from outside (a signal) to start no further input. A run of
    // one input shows its name on the progress line.
    Console(std::size_t inputs, const std::string& onlyInput, bool drawProgress, bool verbose, JsonReport& report,
            const JobSettings& settings, const std::atomic<bool>& stop);
    ~Console() override;

    void Progress(std::size_t index, double fraction) override;
    void Finished(const ItemReport& report) override;
    bool Stopping() const override { return stop_.load() || reportFailed_; }

    bool ReportFailed() const { return reportFailed_; }

private:
    void Draw();
    void ClearLine();

    std::size_t inputs_;
    bool drawProgress_;
    bool verbose_;
    JsonReport& report_;
    const JobSettings& settings_;
    const std::atomic<bool>& stop_;
    bool reportFailed_ = false;
    std::size_t ended_ = 0;
    std::size_t failed_ = 0;
    std::unordered_map<std::size_t, double> running_;  // index -> fraction done
    std::string currentName_;                          // of the input drawn, when there is one
    std::string shownLine_;                            // the line as last drawn
};
