// The output image of a job in the format asked for: a BMP through the BMP
// module, exactly as it has always written it; TIFF, PNG and JPEG through
// their writers on an output file that takes its name only when complete.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bmp/BmpWriter.h"
#include "files/OutputFile.h"
#include "formats/ImageWriter.h"
#include "formats/RowAdapters.h"
#include "job/ImageInput.h"
#include "job/JobReport.h"

class ImageOutput {
public:
    // Lines the file modules print about a failure go to report.
    explicit ImageOutput(std::function<void(const std::string&)> report);
    ~ImageOutput();
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    // Starts the output at path for rows like the input's first page, in
    // the layout of the walk. Rows come in the input's stored order; a
    // bottom-up BMP's go into any other format top row first.
    bool Create(formats::FileFormat format, const std::string& path, const files::OutputOptions& options,
                const ImageInput& input, WalkLayout layout, const formats::WriteOptions& writeOptions);

    // Appends count rows (and their aside bytes); returns the rows written in full.
    std::int64_t WriteRows(const std::uint8_t* rows, const std::uint8_t* aside, std::int64_t count);

    // Ends the page whose rows were written and begins the input's current page.
    bool StartPage(const ImageInput& input);
    // Whether the format keeps more than one page.
    bool TakesPages() const;

    // Completes the file and puts it under its name.
    bool Finish();
    void Abandon();

    JobProblem Problem() const { return problem_; }
    int SystemError() const { return systemError_; }

private:
    void Describe(const ImageInput& input);
    bool FlushReversed();
    void Fail(JobProblem problem, int systemError);
    void FailOutput(files::OutputError error, int systemError);

    std::function<void(const std::string&)> report_;
    formats::FileFormat format_ = formats::FileFormat::Bmp;
    WalkLayout layout_ = WalkLayout::Classic;
    std::unique_ptr<BmpWriter> bmp_;
    files::OutputFile file_;
    std::unique_ptr<formats::ImageWriter> writer_;
    formats::ImageInfo page_;     // what the writer is told the rows are
    formats::PixelKind kind_;     // the rows' kind in the input
    formats::PixelKind bmpKind_;  // for a BMP output: what the walk's rows hold
    std::size_t pixels_ = 0;      // per row
    std::size_t rowBytes_ = 0;    // of the walk's rows
    std::size_t asideBytes_ = 0;
    bool reversed_ = false;  // rows come bottom-up and go out top-down
    int spool_ = -1;         // where reversed rows wait for the page to end
    std::int64_t spooled_ = 0;
    std::vector<std::uint8_t> native_;
    JobProblem problem_ = JobProblem::None;
    int systemError_ = 0;
};
