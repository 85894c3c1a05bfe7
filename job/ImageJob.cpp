// The image job: choose files, then filter the image strip by strip, page
// by page.
#include "job/ImageJob.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "filter/ClassicFilter.h"
#include "filter/MeasuredFilter.h"
#include "filter/ScreenMeasure.h"
#include "formats/FileFormat.h"
#include "job/ImageInput.h"
#include "job/ImageOutput.h"
#include "job/RowBlock.h"
#include "job/StripGeometry.h"
#include "job/StripPlan.h"
#include "job/StripWalker.h"

namespace {

constexpr const char* ReadWarning = "Unable to read %s... %d: %d %d %d";
constexpr const char* WriteWarning = "Unable to write %s... %d: %d %d %d";
constexpr const char* BitCountWarning = "You need a 24 bits/pixel image !";
constexpr const char* AllocationWarning = "Unable to allocate image !";
constexpr const char* SameFileWarning = "%s is the image being read: choose another output file.";
constexpr int FailedStatus = -1;

// Lanes that one image takes at most. Each holds a filter's rows; past four
// the file work sets the pace and more only take memory: on a 15-core
// machine the A4 page at 600 dpi took 0.025 s on 4 lanes against 0.028 on 15
// (22 MB against 65), its measured descreen from a TIFF 0.060 against 0.080
// (45 MB against 145).
constexpr int MaxLanes = 4;

// The measured descreen's strips: new rows per strip, besides its context,
// at most about 2 MB of them. A chunk of the walk holds one strip, and each
// of its four buffers its context rows too, which a shorter strip copies
// over from the chunk before more often: on two cores the A4 page at 600
// dpi from a TIFF took 0.121 s in strips of 128 rows, 0.124 s in strips of
// 64 and 0.135 s in strips of 32; and 0.121 s, 0.125 s and 0.134 s in
// chunks of one, two and four strips of 128.

constexpr int MinMeasuredStripRows = 64, MaxMeasuredStripRows = 128;
constexpr std::size_t MeasuredStripBytes = std::size_t{2} << 20;

int MeasuredStripRows(std::size_t rowBytes)
{
    const std::size_t rows = MeasuredStripBytes / std::max<std::size_t>(rowBytes, 1);
    return static_cast<int>(std::clamp<std::size_t>(rows, MinMeasuredStripRows, MaxMeasuredStripRows));
}

// The measured descreen goes down the image in parts of its columns side by
// side, one per lane, each filter carrying what it worked out of the rows
// below one strip into the next rather than work out the strip's context
// rows again (on two cores, the A4 page at 600 dpi from a TIFF took 0.119 s
// this way against 0.128 s in strips of 128 rows shared out among the lanes,
// and 33 MB against 60): no part narrower than this, since each also reads
// its filter's reach of the columns on either side.
constexpr int MinPartColumns = 512;

// Rows read at once while the screen is measured.
constexpr std::int64_t MeasureRowsPerRead = 64;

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

// A part of an image's columns that one filter takes: its own columns
// [from, to), and the first column it reads.
struct ColumnPart {
    int from = 0, to = 0, left = 0;
};

// What a job has taken, given back in one fixed order however it ends:
// output file, input file, wait cursor, progress bar, filters, row buffers.
class JobHoldings {
public:
    explicit JobHoldings(ImageJobUi& ui)
        : input([&ui](const std::string& line) { ui.ReportLine(line); }),
          output([&ui](const std::string& line) { ui.ReportLine(line); }), ui_(ui)
    {
    }
    JobHoldings(const JobHoldings&) = delete;
    JobHoldings& operator=(const JobHoldings&) = delete;
    ~JobHoldings()
    {
        output.Abandon();
        input.Close();
        ReleasePage();
        // The user interface may need memory to draw; when there is none
        // left, the job still ends with everything released.
        try {
            if (waitCursor)
                ui_.EndWaitCursor();
            if (progress)
                ui_.SetProgressPos(0);
        } catch (const std::bad_alloc&) {
        }
    }

    void ReleasePage()
    {
        classic.clear();
        measured.clear();
        parts.clear();
        walker.reset();
        plan.reset();
    }

    bool waitCursor = false;
    bool progress = false;
    ImageInput input;
    ImageOutput output;
    std::vector<ClassicFilter> classic;    // one per lane
    std::vector<MeasuredFilter> measured;  // one per part of the columns
    std::vector<ColumnPart> parts;
    std::unique_ptr<StripPlan> plan;
    std::unique_ptr<StripWalker> walker;

private:
    ImageJobUi& ui_;
};

class InputRows : public RowSource {
public:
    InputRows(ImageInput& input, WalkLayout layout) : input_(input), layout_(layout) {}
    std::int64_t ReadRows(std::uint8_t* rows, std::uint8_t* aside, std::int64_t count) override
    {
        return input_.ReadRows(layout_, rows, aside, count);
    }

private:
    ImageInput& input_;
    WalkLayout layout_;
};

class OutputRows : public RowSink {
public:
    explicit OutputRows(ImageOutput& output) : output_(output) {}
    std::int64_t WriteRows(const std::uint8_t* rows, const std::uint8_t* aside, std::int64_t count) override
    {
        return output_.WriteRows(rows, aside, count);
    }

private:
    ImageOutput& output_;
};

// The screen of the measuring input's current page: the sampler keeps the
// few tiles it measures, and only the rows that cross them are read (a
// BMP's others are not even fetched); the rest of the page is left unread.
ScreenEstimate MeasurePage(ImageInput& page)
{
    const int width = page.Width();
    const auto rows = static_cast<int>(page.Rows());
    const int channels = page.MeasuredChannels();
    const bool wide = page.Info().bitsPerSample > 8;
    ScreenSampler sampler(width, rows, channels, page.BottomUp());
    const std::size_t rowBytes = page.RowBytes(WalkLayout::Measured);
    const RowBlock block(rowBytes * MeasureRowsPerRead), aside(page.AsideBytes() * MeasureRowsPerRead);
    for (int y = 0;;) {
        const int wanted = sampler.NextWantedRow(y);
        if (wanted >= rows || !page.SkipRows(wanted - y))
            break;  // a failed read is the job's own read's to report
        y = wanted;
        const int count = static_cast<int>(std::min<std::int64_t>(MeasureRowsPerRead, rows - y));
        if (page.ReadRows(WalkLayout::Measured, block.data(), aside.size() == 0 ? nullptr : aside.data(), count) !=
            count)
            break;
        for (int k = 0; k < count; ++k) {
            const int row = y + k;
            if (!sampler.WantsRow(row))
                continue;
            const std::uint8_t* samples = block.data() + static_cast<std::size_t>(k) * rowBytes;
            if (wide)
                sampler.PutRow(row, reinterpret_cast<const std::uint16_t*>(samples));
            else
                sampler.PutRow(row, samples);
        }
        y += count;
    }
    return sampler.Estimate();
}

// The warning's numbers for the input: a BMP's header as stored, else the
// page's width, height and bits per pixel.
struct ImageNumbers {
    int width = 0;
    std::int64_t height = 0;
    int bits = 0;
};

ImageNumbers NumbersOf(const ImageInput& input)
{
    if (input.IsBmp())
        return {input.BmpWidth(), input.BmpHeight(), input.BmpBitCount()};
    const formats::ImageInfo& info = input.Info();
    return {input.Width(), input.Rows(), info.channels * info.bitsPerSample};
}

JobOutcome RunSteps(ImageJobUi& ui, const JobSettings& settings, JobReport& report)
{
    std::string path;
    std::string name;
    if (!ui.ChooseInputFile(path, name))
        return JobOutcome::Cancelled;
    const std::string inputPath = path;

    JobHoldings held(ui);
    ui.BeginWaitCursor();
    held.waitCursor = true;

    ImageInput& input = held.input;
    if (!input.Open(inputPath)) {
        report.problem = input.Problem();
        report.systemError = input.SystemError();
        report.kind = input.Kind();
        report.detail = input.Detail();
        ui.ShowWarning(Format(ReadWarning, inputPath.c_str(), FailedStatus, 0, 0, 0));
        return JobOutcome::Failed;
    }
    const formats::ImageInfo& info = input.Info();
    const ImageNumbers numbers = NumbersOf(input);
    report.opened = true;
    report.format = input.IsBmp() ? "bmp" : std::string(formats::FormatName(info.format));
    std::transform(report.format.begin(), report.format.end(), report.format.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    report.width = input.Width();
    report.height = input.Rows();
    report.pages = input.PageCount();
    report.bitsPerSample = info.bitsPerSample;
    report.channels = info.ColourChannels();
    report.bmpBitCount = input.IsBmp() ? input.BmpBitCount() : 0;
    const auto readWarning = [&] {
        return Format(ReadWarning, inputPath.c_str(), FailedStatus, numbers.width, static_cast<int>(numbers.height),
                      numbers.bits);
    };
    const auto readFailed = [&] {
        report.problem = input.Problem() == JobProblem::None ? JobProblem::InputUnreadable : input.Problem();
        report.systemError = input.SystemError();
        report.detail = input.Detail();
        ui.ShowWarning(readWarning());
        return JobOutcome::Failed;
    };

    // The classic filter works on 8-bit samples, blue, green and red: a
    // 24-bit BMP, or any 8-bit TIFF, PNG or JPEG (grey as three equal channels).
    const bool classic = settings.mode == DescreenMode::Classic;
    const WalkLayout layout = classic ? WalkLayout::Classic : WalkLayout::Measured;
    if ((input.IsBmp() && input.BmpBitCount() != 24) || (classic && !input.IsBmp() && info.bitsPerSample != 8)) {
        report.problem = JobProblem::UnsupportedKind;
        ui.ShowWarning(BitCountWarning);
        return JobOutcome::Failed;
    }
    // A header can promise more rows than the file holds; refuse it before
    // anything is allocated rather than make rows up.
    if (input.IsBmp() && !input.BmpHoldsRows(input.Rows())) {
        input.Close();
        report.problem = JobProblem::InputTruncated;
        ui.ShowWarning(readWarning());
        return JobOutcome::Failed;
    }
    if (input.IsBmp() && input.BmpWidth() < 0) {
        report.problem = JobProblem::SizeNotSupported;
        ui.ShowWarning(AllocationWarning);
        return JobOutcome::Failed;
    }

    const int lanes = std::clamp(settings.lanes, 1, MaxLanes);
    const auto allocationFailed = [&] {
        report.problem = JobProblem::NoMemory;
        ui.ShowWarning(AllocationWarning);
        return JobOutcome::Failed;
    };
    // Runs a step that takes the job's memory; the job's failure when it
    // cannot be had, or when the image's size is beyond what a filter takes.
    const auto prepared = [&](const auto& step) -> std::optional<JobOutcome> {
        try {
            step();
        } catch (const std::bad_alloc&) {
            return allocationFailed();
        } catch (const std::invalid_argument&) {
            report.problem = JobProblem::SizeNotSupported;
            ui.ShowWarning(AllocationWarning);
            return JobOutcome::Failed;
        }
        return std::nullopt;
    };
    // The classic walk's buffers are taken before the output is chosen, as
    // the command always did; the measured walk's need the screen first.
    const auto prepareClassicWalk = [&] {
        held.plan = std::make_unique<ClassicStripPlan>(input.Rows());
        held.walker =
            std::make_unique<StripWalker>(*held.plan, input.RowBytes(layout), input.Rows(),
                                          WalkOptions{lanes, true, WalkOptions().chunkBytes, input.AsideBytes()});
    };
    const auto prepareClassicFilters = [&] {
        for (int lane = 0; lane < held.walker->Lanes(); ++lane)
            held.classic.emplace_back(settings.classic, input.Width(), BlockRows);
    };
    const auto prepareMeasured = [&](const ScreenEstimate& estimate) {
        MeasuredFilterSettings measured = settings.screenPeriod > 0
                                              ? MeasuredFilterSettings::ForPeriod(settings.screenPeriod)
                                              : MeasuredFilterSettings::FromEstimate(estimate);
        measured.rowsBottomUp = input.BottomUp();
        const int stripRows = MeasuredStripRows(input.RowBytes(layout));
        const int channels = input.MeasuredChannels();
        // A filter one column wide tells the reach without taking memory for a row.
        const MeasuredFilter probe(1, channels, measured, 1);
        report.filter = probe.Describe();
        const int context = probe.ContextRows();
        held.plan = std::make_unique<ContextStripPlan>(input.Rows(), stripRows, context);
        WalkOptions walk{std::clamp(input.Width() / MinPartColumns, 1, lanes), true, WalkOptions().chunkBytes,
                         input.AsideBytes()};
        walk.byColumns = true;
        held.walker = std::make_unique<StripWalker>(*held.plan, input.RowBytes(layout), input.Rows(), walk);
        const int parts = held.walker->Lanes(), width = input.Width();
        const std::size_t rowSamples = static_cast<std::size_t>(width) * channels;
        for (int k = 0; k < parts; ++k) {
            ColumnPart part;
            part.from = static_cast<int>(std::int64_t{width} * k / parts);
            part.to = static_cast<int>(std::int64_t{width} * (k + 1) / parts);
            part.left = std::max(0, part.from - context);
            const int right = std::min(width, part.to + context);
            MeasuredFilter& filter = held.measured.emplace_back(right - part.left, channels, measured, stripRows);
            filter.PlaceRows({rowSamples, rowSamples, part.from - part.left, part.to - part.left});
            held.parts.push_back(part);
        }
    };
    if (classic)
        if (const auto failed = prepared(prepareClassicWalk))
            return *failed;

    if (!ui.ChooseOutputFile(path, name))
        return JobOutcome::Cancelled;
    const std::string outputPath = path;
    // Writing over the file being read would destroy it.
    if (input.IsSameFile(outputPath)) {
        report.problem = JobProblem::SameFile;
        ui.ShowWarning(Format(SameFileWarning, outputPath.c_str()));
        return JobOutcome::Failed;
    }
    const auto writeWarning = [&] {
        return Format(WriteWarning, outputPath.c_str(), FailedStatus, numbers.width, static_cast<int>(numbers.height),
                      numbers.bits);
    };
    const auto writeFailed = [&] {
        report.problem = held.output.Problem();
        report.systemError = held.output.SystemError();
        if (report.problem == JobProblem::OutputExists)
            ui.ShowOutputExists(outputPath, writeWarning());
        else
            ui.ShowWarning(writeWarning());
        return JobOutcome::Failed;
    };

    // The measured descreen looks at the whole page first, through a reader
    // of its own, unless the user gave the screen's period.
    std::unique_ptr<ImageInput> measuring;
    const auto measurePage = [&]() -> ScreenEstimate {
        if (settings.screenPeriod > 0) {
            report.screen = Format("screen: period %.1f px, as given", settings.screenPeriod);
            return {};
        }
        const ScreenEstimate estimate = MeasurePage(*measuring);
        report.screen = DescribeEstimate(estimate);
        return estimate;
    };
    if (!classic && settings.screenPeriod <= 0) {
        measuring = std::make_unique<ImageInput>([](const std::string&) {});
        if (!measuring->Open(inputPath))
            return readFailed();
    }
    const auto preparePage = [&] {
        if (classic)
            prepareClassicFilters();
        else
            prepareMeasured(measurePage());
    };
    if (const auto failed = prepared(preparePage))
        return *failed;

    const formats::FileFormat outputFormat = formats::FormatFromExtension(outputPath).value_or(info.format);
    formats::WriteOptions writeOptions;
    writeOptions.jpegQuality = settings.jpegQuality;
    const std::vector<std::string> lost = formats::WhatCannotBeKept(outputFormat, info, input.PageCount());
    for (const std::string& what : lost)
        report.notes.push_back(std::string(formats::FormatName(outputFormat)) + " output cannot keep " + what);
    if (outputFormat != formats::FileFormat::Bmp && formats::WritesLossily(outputFormat, info, writeOptions))
        report.notes.push_back("re-encoding as JPEG loses detail, at quality " + std::to_string(settings.jpegQuality));
    if (!held.output.Create(outputFormat, outputPath, ui.OutputChoice(), input, layout, writeOptions))
        return writeFailed();
    for (const std::string& note : report.notes)
        ui.ShowNote(note);

    const StripFunction filter = [&](const StripWork& work) {
        if (classic) {
            held.classic[static_cast<std::size_t>(work.lane)].FilterStripOf(work.index, work.strip, work.span.rows,
                                                                            work.output);
            return;
        }
        const std::size_t rowBytes = input.RowBytes(layout);
        const int begin = static_cast<int>(work.span.firstOut - work.span.firstRow);
        const int end = begin + work.span.outRows;
        MeasuredFilter& measured = held.measured[static_cast<std::size_t>(work.part)];
        const bool wide = input.Info().bitsPerSample > 8 && !input.IsBmp();
        // The part's filter reads from its left margin on, in place.
        const std::size_t offset = static_cast<std::size_t>(held.parts[static_cast<std::size_t>(work.part)].left) *
                                   input.MeasuredChannels() * (wide ? 2 : 1);
        const std::uint8_t* const rows = work.strip + offset;
        std::uint8_t* const out = work.output + static_cast<std::size_t>(begin) * rowBytes + offset;
        // A part's strips come one after another down the image.
        const auto run = [&](const auto* samples, auto* filtered) {
            if (work.index > 0)
                measured.FilterNext(samples, work.span.rows, begin, end, filtered);
            else
                measured.Filter(samples, work.span.rows, begin, end, filtered);
        };
        if (wide)
            run(reinterpret_cast<const std::uint16_t*>(rows), reinterpret_cast<std::uint16_t*>(out));
        else
            run(rows, out);
    };

    // The pages, each in a walk of its own: a page that the output's format
    // cannot keep ends the job there.
    for (int page = 0;; ++page) {
        ui.SetProgressRange(0, input.Rows() - StripNewRows);
        held.progress = true;
        InputRows source(input, layout);
        OutputRows sink(held.output);
        switch (held.walker->Run(
            source, sink, filter, [&](std::int64_t row) { ui.SetProgressPos(row); }, [&] { return ui.Stopping(); })) {
        case WalkEnd::Finished: break;
        case WalkEnd::Stopped: return JobOutcome::Cancelled;
        case WalkEnd::ReadFailed: return readFailed();
        case WalkEnd::WriteFailed: return writeFailed();
        }
        if (!held.output.TakesPages() || !input.NextPage())
            break;
        held.ReleasePage();
        if (measuring && !measuring->NextPage())
            return readFailed();
        if (!held.output.StartPage(input))
            return writeFailed();
        if (classic)
            if (const auto failed = prepared(prepareClassicWalk))
                return *failed;
        if (const auto failed = prepared(preparePage))
            return *failed;
    }
    if (input.Problem() != JobProblem::None)
        return readFailed();

    if (!held.output.Finish())
        return writeFailed();
    return JobOutcome::Finished;
}

}  // namespace

JobOutcome RunImageJob(ImageJobUi& ui, const JobSettings& settings, JobReport* reportOut)
{
    JobReport ownReport;
    JobReport& report = reportOut != nullptr ? *reportOut : ownReport;
    report = JobReport();
    // Memory can run out anywhere, in a row buffer or in a line of text: by
    // here the job's holdings are released and its output discarded.
    try {
        return RunSteps(ui, settings, report);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    report.problem = JobProblem::NoMemory;
    ui.ShowWarning(AllocationWarning);
    return JobOutcome::Failed;
}
