// The image job: choose files, then filter the image strip by strip.
#include "job/ImageJob.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "bmp/BmpReader.h"
#include "bmp/BmpWriter.h"
#include "filter/ClassicFilter.h"
#include "job/StripGeometry.h"
#include "job/StripWalker.h"

namespace {

constexpr const char* ReadWarning = "Unable to read %s... %d: %d %d %d";
constexpr const char* WriteWarning = "Unable to write %s... %d: %d %d %d";
constexpr const char* BitCountWarning = "You need a 24 bits/pixel image !";
constexpr const char* AllocationWarning = "Unable to allocate image !";
constexpr const char* SameFileWarning = "%s is the image being read: choose another output file.";
constexpr int FailedStatus = -1;

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// What a job has taken, given back in one fixed order however it ends:
// output file, input file, wait cursor, progress bar, filter, row buffers.
class JobHoldings {
public:
    explicit JobHoldings(ImageJobUi& ui) : ui_(ui) {}
    JobHoldings(const JobHoldings&) = delete;
    JobHoldings& operator=(const JobHoldings&) = delete;
    ~JobHoldings()
    {
        output.Abandon();
        input.Close();
        if (waitCursor)
            ui_.EndWaitCursor();
        if (progress)
            ui_.SetProgressPos(0);
        filter.reset();
        walker.reset();
    }

    bool waitCursor = false;
    bool progress = false;
    BmpReader input;
    BmpWriter output;
    std::optional<ClassicFilter> filter;
    std::unique_ptr<StripWalker> walker;

private:
    ImageJobUi& ui_;
};

// The input file's rows, through its reader: as many as it delivers.
class BmpRowSource : public RowSource {
public:
    explicit BmpRowSource(BmpReader& reader) : reader_(reader) {}

    std::int64_t ReadRows(std::uint8_t* rows, std::int64_t count) override
    {
        int delivered = 0;
        reader_.ReadRows(rows, static_cast<int>(count), &delivered);
        return delivered;
    }

private:
    BmpReader& reader_;
};

class BmpRowSink : public RowSink {
public:
    explicit BmpRowSink(BmpWriter& writer) : writer_(writer) {}

    std::int64_t WriteRows(const std::uint8_t* rows, std::int64_t count) override
    {
        return writer_.WriteRows(rows, static_cast<int>(count)) == BmpError::None ? count : 0;
    }

private:
    BmpWriter& writer_;
};

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;  // as stored: negative for a top-down file
    std::int32_t bitCount = 0;
    std::int64_t rows() const { return height < 0 ? -std::int64_t{height} : height; }
};

}  // namespace

JobOutcome RunImageJob(ImageJobUi& ui, const FilterSettings& settings, JobReport* report)
{
    std::string path;
    std::string name;
    if (!ui.ChooseInputFile(path, name))
        return JobOutcome::Cancelled;
    const std::string inputPath = path;

    JobHoldings held(ui);
    ui.BeginWaitCursor();
    held.waitCursor = true;

    if (held.input.Open(inputPath) != BmpError::None) {
        ui.ShowWarning(Format(ReadWarning, inputPath.c_str(), FailedStatus, 0, 0, 0));
        return JobOutcome::Failed;
    }
    const Image image{held.input.Width(), held.input.Height(), held.input.BitCount()};
    if (report != nullptr)
        *report = {true, "bmp", image.width, image.rows()};
    const auto readWarning = [&] {
        return Format(ReadWarning, inputPath.c_str(), FailedStatus, image.width, image.height, image.bitCount);
    };

    if (image.bitCount != 24) {
        ui.ShowWarning(BitCountWarning);
        return JobOutcome::Failed;
    }
    const std::int64_t rows = image.rows();
    // A header can promise more rows than the file holds; refuse it before
    // anything is allocated rather than make rows up.
    if (!held.input.HoldsRows(rows)) {
        held.input.Close();
        ui.ShowWarning(readWarning());
        return JobOutcome::Failed;
    }

    const auto sizes = StripBlockSizesFor(image.width);
    if (!sizes) {
        ui.ShowWarning(AllocationWarning);
        return JobOutcome::Failed;
    }
    try {
        held.walker = std::make_unique<StripWalker>(sizes->rowBytes, rows);
    } catch (const std::bad_alloc&) {
        ui.ShowWarning(AllocationWarning);
        return JobOutcome::Failed;
    }

    if (!ui.ChooseOutputFile(path, name))
        return JobOutcome::Cancelled;
    const std::string outputPath = path;
    // Writing over the file being read would destroy it.
    if (held.input.IsSameFile(outputPath)) {
        ui.ShowWarning(Format(SameFileWarning, outputPath.c_str()));
        return JobOutcome::Failed;
    }
    const auto writeWarning = [&] {
        return Format(WriteWarning, outputPath.c_str(), FailedStatus, image.width, image.height, image.bitCount);
    };

    std::vector<std::uint8_t> scratch;
    try {
        held.filter.emplace(settings, image.width, BlockRows);
        scratch.resize(sizes->blockBytes);
    } catch (const std::bad_alloc&) {
        ui.ShowWarning(AllocationWarning);
        return JobOutcome::Failed;
    }

    const auto writeFailed = [&](BmpError error) {
        if (error == BmpError::OutputExists)
            ui.ShowOutputExists(outputPath, writeWarning());
        else
            ui.ShowWarning(writeWarning());
        return JobOutcome::Failed;
    };
    if (const BmpError created = held.output.Create(image.width, 24, outputPath, image.height < 0, ui.OutputChoice());
        created != BmpError::None)
        return writeFailed(created);

    ui.SetProgressRange(0, rows - StripNewRows);
    held.progress = true;

    const auto filter = [&](const StripWork& work) {
        // The pass rewrites the strip it is given: it gets a copy.
        std::copy_n(work.strip, static_cast<std::size_t>(work.rows) * sizes->rowBytes, scratch.data());
        held.filter->FilterStrip(scratch.data(), work.rows, work.output);
    };
    BmpRowSource source(held.input);
    BmpRowSink sink(held.output);
    switch (held.walker->Run(
        source, sink, filter, [&](std::int64_t row) { ui.SetProgressPos(row); }, [&] { return ui.Stopping(); })) {
    case WalkEnd::Finished: break;
    case WalkEnd::Stopped: return JobOutcome::Cancelled;
    case WalkEnd::ReadFailed: ui.ShowWarning(readWarning()); return JobOutcome::Failed;
    case WalkEnd::WriteFailed: ui.ShowWarning(writeWarning()); return JobOutcome::Failed;
    }

    if (const BmpError finished = held.output.Finish(); finished != BmpError::None)
        return writeFailed(finished);
    return JobOutcome::Finished;
}
