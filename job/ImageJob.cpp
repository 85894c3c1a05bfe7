// The image job: choose files, then filter the image strip by strip.
#include "job/ImageJob.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bmp/BmpFile.h"
#include "filter/FilterPasses.h"
#include "filter/WorkingPlanes.h"
#include "job/StripGeometry.h"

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

std::unique_ptr<std::uint8_t[]> Allocate(std::size_t bytes)
{
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

// What a job has taken, given back in one fixed order however it ends:
// output file, input file, wait cursor, progress bar, planes, blocks.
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
        if (planes)
            FreeFilter();
        strip.reset();
        filtered.reset();
        carry.reset();
    }

    bool waitCursor = false;
    bool input = false;
    bool planes = false;
    bool output = false;
    bool progress = false;
    std::unique_ptr<std::uint8_t[]> strip;     // carried rows, then the new rows
    std::unique_ptr<std::uint8_t[]> filtered;  // the pass's output, same layout
    std::unique_ptr<std::uint8_t[]> carry;     // the last rows of a strip, as read

private:
    ImageJobUi& ui_;
};

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;  // as stored: negative for a top-down file
    std::int32_t bitCount = 0;
    std::int64_t rows() const { return height < 0 ? -std::int64_t{height} : height; }
};

}  // namespace

JobOutcome RunImageJob(ImageJobUi& ui)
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
    if (sizes) {
        held.strip = Allocate(sizes->blockBytes);
        held.filtered = Allocate(sizes->blockBytes);
        held.carry = Allocate(sizes->carryBytes);
    }
    if (!sizes || !held.strip || !held.filtered || !held.carry) {
        ui.ShowWarning(AllocationWarning);
        return JobOutcome::Failed;
    }
    const std::size_t rowBytes = sizes->rowBytes;
    const auto stripRow = [&](int k) { return held.strip.get() + k * rowBytes; };
    const auto filteredRow = [&](int k) { return held.filtered.get() + k * rowBytes; };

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

    if (!InitFilter(sizes->blockBytes)) {
        ui.ShowWarning(AllocationWarning);
        return JobOutcome::Failed;
    }
    held.planes = true;

    if (BmpCreate(image.width, 24, outputPath.c_str(), image.height < 0) != 0) {
        ui.ShowWarning(writeWarning());
        return JobOutcome::Failed;
    }
    held.output = true;

    // The rows ahead of image row 0 are black.
    std::memset(held.carry.get(), 0, sizes->carryBytes);
    ui.SetProgressRange(0, rows - StripNewRows);
    held.progress = true;

    for (std::int64_t r = 0; r < rows;) {
        const Strip strip = StripAt(r, rows);
        const int L = strip.newRows;
        std::memcpy(stripRow(0), held.carry.get(), sizes->carryBytes);

        if (BmpReadRows(stripRow(CarriedRows), strip.rowsInFile) != 0) {
            held.input = false;
            ui.ShowWarning(readWarning());
            return JobOutcome::Failed;
        }
        // Rows past the end of the image read as zero, like those ahead of it.
        std::memset(stripRow(CarriedRows + strip.rowsInFile), 0, (L - strip.rowsInFile) * rowBytes);

        // Carried forward as read: the pass rewrites the strip's inner rows.
        std::memcpy(held.carry.get(), stripRow(L), sizes->carryBytes);

        if (ui.TurboFlag() != 0)
            FilterStripTurbo(held.strip.get(), image.width, strip.rows(), 3, ui.Dpi300Flag(), held.filtered.get());
        else
            FilterStrip(held.strip.get(), image.width, strip.rows(), 3, ui.Dpi300Flag(), held.filtered.get());

        // The image's last two rows have no context after them: they go out as read.
        if (strip.endsWithImage)
            std::memcpy(filteredRow(L + 2), stripRow(L + 2), 2 * rowBytes);
        if (BmpWriteRows(filteredRow(strip.firstWritten), strip.rowsWritten()) != 0) {
            held.output = false;
            ui.ShowWarning(writeWarning());
            return JobOutcome::Failed;
        }
        ui.SetProgressPos(r);
        r += L;
    }

    held.output = false;
    if (BmpFinish() != 0) {
        ui.ShowWarning(writeWarning());
        return JobOutcome::Failed;
    }
    return JobOutcome::Finished;
}
