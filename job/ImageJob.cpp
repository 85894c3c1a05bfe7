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

#include "bmp/BmpFile.h"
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
        if (output)
            BmpAbandon();
        if (input)
            BmpClose();
        if (waitCursor)
            ui_.EndWaitCursor();
        if (progress)
            ui_.SetProgressPos(0);
        filter.reset();
        walker.reset();
    }

    bool waitCursor = false;
    bool input = false;
    bool output = false;
    bool progress = false;
    std::optional<ClassicFilter> filter;
    std::unique_ptr<StripWalker> walker;

private:
    ImageJobUi& ui_;
};

// The input file's rows, through the BMP module, a strip's worth at a time
// so that a short file still delivers the rows it has.
class BmpRowSource : public RowSource {
public:
    explicit BmpRowSource(std::size_t rowBytes) : rowBytes_(rowBytes) {}

    std::int64_t ReadRows(std::uint8_t* rows, std::int64_t count) override
    {
        std::int64_t done = 0;
        while (done < count) {
            const int piece = static_cast<int>(std::min<std::int64_t>(count - done, StripNewRows));
            if (BmpReadRows(rows + done * rowBytes_, piece) != 0)
                break;
            done += piece;
        }
        return done;
    }

private:
    std::size_t rowBytes_;
};

class BmpRowSink : public RowSink {
public:
    std::int64_t WriteRows(const std::uint8_t* rows, std::int64_t count) override
    {
        return BmpWriteRows(rows, static_cast<int>(count)) == 0 ? count : 0;
    }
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

    Image image;
    if (BmpOpen(&image.width, &image.height, &image.bitCount, inputPath.c_str()) != 0) {
        ui.ShowWarning(Format(ReadWarning, inputPath.c_str(), FailedStatus, 0, 0, 0));
        return JobOutcome::Failed;
    }
    held.input = true;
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
    if (!BmpInputHoldsRows(rows)) {
        BmpClose();
        held.input = false;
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
    if (BmpIsInputFile(outputPath.c_str())) {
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

    if (BmpCreate(image.width, 24, outputPath.c_str(), image.height < 0) != 0) {
        ui.ShowWarning(writeWarning());
        return JobOutcome::Failed;
    }
    held.output = true;

    ui.SetProgressRange(0, rows - StripNewRows);
    held.progress = true;

    const auto filter = [&](const StripWork& work) {
        // The pass rewrites the strip it is given: it gets a copy.
        std::copy_n(work.strip, static_cast<std::size_t>(work.rows) * sizes->rowBytes, scratch.data());
        held.filter->FilterStrip(scratch.data(), work.rows, work.output);
    };
    BmpRowSource source(sizes->rowBytes);
    BmpRowSink sink;
    switch (held.walker->Run(
        source, sink, filter, [&](std::int64_t row) { ui.SetProgressPos(row); }, [&] { return ui.Stopping(); })) {
    case WalkEnd::Finished: break;
    case WalkEnd::Stopped: return JobOutcome::Cancelled;
    case WalkEnd::ReadFailed:
        held.input = false;
        ui.ShowWarning(readWarning());
        return JobOutcome::Failed;
    case WalkEnd::WriteFailed:
        held.output = false;
        ui.ShowWarning(writeWarning());
        return JobOutcome::Failed;
    }

    held.output = false;
    if (BmpFinish() != 0) {
        ui.ShowWarning(writeWarning());
        return JobOutcome::Failed;
    }
    return JobOutcome::Finished;
}
