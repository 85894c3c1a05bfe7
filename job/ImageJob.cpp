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

#include <sys/mman.h>

#include "bmp/BmpReader.h"
#include "bmp/BmpWriter.h"
#include "filter/FilterPasses.h"
#include "filter/WorkingPlanes.h"
#include "job/StripGeometry.h"
#include "job/StripIo.h"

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

struct FreeBlock {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t[], FreeBlock>;

// Blocks of half a megabyte or more (images from about 2,500 pixels wide)
// go in huge pages where the system offers them: a handful of page faults
// per block instead of hundreds, which on a wide image is a tenth of the
// job's time, for at most a few megabytes more memory.
Block Allocate(std::size_t bytes)
{
    constexpr std::size_t HugePage = std::size_t{2} << 20;
    const std::size_t alignment = bytes >= HugePage / 4 ? HugePage : 64;
    if (bytes > SIZE_MAX - alignment)
        return nullptr;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* const p = std::aligned_alloc(alignment, rounded);
    if (p && alignment == HugePage)
        madvise(p, rounded, MADV_HUGEPAGE);
    return Block(static_cast<std::uint8_t*>(p));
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
        output.Abandon();
        input.Close();
        if (waitCursor)
            ui_.EndWaitCursor();
        if (progress)
            ui_.SetProgressPos(0);
        if (planes)
            FreeFilter();
        strip.reset();
        spareStrip.reset();
        filtered.reset();
        spareFiltered.reset();
        carry.reset();
    }

    bool waitCursor = false;
    bool planes = false;
    bool progress = false;
    BmpReader input;
    BmpWriter output;
    Block strip;          // carried rows, then the new rows
    Block spareStrip;     // the next strip, read while this one is filtered
    Block filtered;       // the pass's output, same layout
    Block spareFiltered;  // the next strip's output while this one is written
    Block carry;          // the last rows of a strip, as read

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

JobOutcome RunImageJob(ImageJobUi& ui, const FilterSettings& settings)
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
    if (sizes) {
        held.strip = Allocate(sizes->blockBytes);
        held.filtered = Allocate(sizes->blockBytes);
        held.carry = Allocate(sizes->carryBytes);
    }
    if (!sizes || !held.strip || !held.filtered || !held.carry) {
        ui.ShowWarning(AllocationWarning);
        return JobOutcome::Failed;
    }
    // Room to read the next strip and write the last one while a strip is
    // filtered. Without it, the reads and writes wait their turn.
    held.spareStrip = Allocate(sizes->blockBytes);
    held.spareFiltered = Allocate(sizes->blockBytes);
    if (!held.spareStrip || !held.spareFiltered) {
        held.spareStrip.reset();
        held.spareFiltered.reset();
    }
    const std::size_t rowBytes = sizes->rowBytes;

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

    FilterParams = settings.parameters;
    if (!InitFilter(sizes->blockBytes)) {
        ui.ShowWarning(AllocationWarning);
        return JobOutcome::Failed;
    }
    held.planes = true;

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

    // The rows ahead of image row 0 are black.
    std::memset(held.carry.get(), 0, sizes->carryBytes);
    ui.SetProgressRange(0, rows - StripNewRows);
    held.progress = true;

    // Strip k is filtered in one pair of buffers while the file thread reads
    // strip k+1 into the other strip buffer and writes strip k-1 from the
    // other output buffer. Results are taken in the order the strips would
    // have met them one at a time: a strip's progress once its write is done,
    // and a failed write ends the job before anything after it is reported.
    const bool overlap = held.spareStrip != nullptr;
    std::uint8_t* const strips[2] = {held.strip.get(), overlap ? held.spareStrip.get() : held.strip.get()};
    std::uint8_t* const outputs[2] = {held.filtered.get(), overlap ? held.spareFiltered.get() : held.filtered.get()};
    StripIo io(held.input, held.output);
    int writeTicket = -1;
    std::int64_t writtenStripStart = 0;
    const auto finishWrite = [&] {
        if (writeTicket < 0)
            return true;
        const BmpError result = io.Collect(writeTicket);
        writeTicket = -1;
        if (result != BmpError::None) {
            ui.ShowWarning(writeWarning());
            return false;
        }
        ui.SetProgressPos(writtenStripStart);
        return true;
    };
    const auto startRead = [&](std::int64_t r, std::int64_t k) {
        return io.StartRead(strips[k % 2] + CarriedRows * rowBytes, StripAt(r, rows).rowsInFile);
    };

    int readTicket = rows > 0 ? startRead(0, 0) : -1;
    for (std::int64_t r = 0, k = 0; r < rows; ++k) {
        const Strip strip = StripAt(r, rows);
        const int L = strip.newRows;
        std::uint8_t* const stripBuffer = strips[k % 2];
        const auto stripRow = [&](int row) { return stripBuffer + row * rowBytes; };

        if (io.Collect(readTicket) != BmpError::None) {
            if (!finishWrite())
                return JobOutcome::Failed;
            ui.ShowWarning(readWarning());
            return JobOutcome::Failed;
        }
        std::memcpy(stripRow(0), held.carry.get(), sizes->carryBytes);
        // Rows past the end of the image read as zero, like those ahead of it.
        std::memset(stripRow(CarriedRows + strip.rowsInFile), 0, (L - strip.rowsInFile) * rowBytes);

        // Carried forward as read: the pass rewrites the strip's inner rows.
        std::memcpy(held.carry.get(), stripRow(L), sizes->carryBytes);

        std::uint8_t* const filtered = outputs[k % 2];
        if (!overlap && !finishWrite())
            return JobOutcome::Failed;
        if (overlap && r + L < rows)
            readTicket = startRead(r + L, k + 1);
        if (settings.turbo)
            FilterStripTurbo(stripBuffer, image.width, strip.rows(), 3, settings.dpi300, filtered);
        else
            FilterStrip(stripBuffer, image.width, strip.rows(), 3, settings.dpi300, filtered);

        // The image's last two rows have no context after them: they go out as read.
        if (strip.endsWithImage)
            std::memcpy(filtered + (L + 2) * rowBytes, stripRow(L + 2), 2 * rowBytes);
        if (!finishWrite())
            return JobOutcome::Failed;
        writeTicket = io.StartWrite(filtered + strip.firstWritten * rowBytes, strip.rowsWritten());
        writtenStripStart = r;
        r += L;
        if (!overlap && r < rows)
            readTicket = startRead(r, k + 1);
    }
    if (!finishWrite())
        return JobOutcome::Failed;

    if (const BmpError finished = held.output.Finish(); finished != BmpError::None)
        return writeFailed(finished);
    return JobOutcome::Finished;
}
