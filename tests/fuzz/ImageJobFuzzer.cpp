// Fuzz target: a whole image job over arbitrary bytes, from the input choice
// to the finished output or the warning. The last bytes choose "300 dpi",
// "Turbo" and the filter parameters. Headers that promise more than a small
// image are turned away before the job runs, so every run stays quick.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "filter/FilterParams.h"
#include "job/ImageJob.h"
#include "job/StripGeometry.h"
#include "tests/fuzz/FuzzFiles.h"
#include "tests/support/OpenFiles.h"

namespace {

constexpr std::int64_t MaxPixels = 1 << 16;
constexpr std::int64_t MaxSide = 1 << 16;  // also bounds the rows of a zero-width image

// The job's user interface with the files fixed in advance; it checks the
// order of what the job asks of it.
class FuzzJobUi : public ImageJobUi {
public:
    FuzzJobUi(std::string input, std::string output) : input_(std::move(input)), output_(std::move(output)) {}

    bool ChooseInputFile(std::string& path, std::string& name) override
    {
        path = input_;
        name = "input.bmp";
        return true;
    }
    bool ChooseOutputFile(std::string& path, std::string& name) override
    {
        FUZZ_CHECK(name == "input.bmp");
        path = output_;
        name = "out.bmp";
        return true;
    }
    // Scratch outputs: syncing each would only slow the fuzzer down.
    files::OutputOptions OutputChoice() const override { return {.replace = true, .sync = false}; }
    void ShowWarning(const std::string& text) override
    {
        FUZZ_CHECK(!text.empty());
        ++warnings;
    }
    void SetProgressRange(std::int64_t, std::int64_t) override { ++ranges; }
    void SetProgressPos(std::int64_t position) override
    {
        FUZZ_CHECK(ranges == 1);
        // Strip starts in order while the job runs, then 0 at the end.
        FUZZ_CHECK(position % StripNewRows == 0);
        FUZZ_CHECK(position == 0 || position > lastPosition);
        lastPosition = position;
    }
    void BeginWaitCursor() override { ++cursorDepth; }
    void EndWaitCursor() override { --cursorDepth; }

    int warnings = 0;
    int ranges = 0;
    int cursorDepth = 0;
    std::int64_t lastPosition = -1;

private:
    std::string input_;
    std::string output_;
};

std::int64_t Magnitude(std::int32_t v)
{
    return v < 0 ? -std::int64_t{v} : v;
}

// Parameters inside the ranges the editors accept, from 6 bytes.
FilterParameters ParamsFrom(const std::uint8_t* b)
{
    constexpr int lumaValues = LumaParameterRange.highest - LumaParameterRange.lowest + 1;
    const auto luma = [](int lo, int hi) { return LumaParameterRange.lowest + (lo | hi << 8) % lumaValues; };
    return {luma(b[0], b[1]), luma(b[2], b[3]), b[4], b[5]};
}

// A finished output is a 24-bit BMP of the input's width and rows, the
// height's sign kept, every row padded to 4 bytes.
void CheckFinishedOutput(const std::string& path, std::int32_t width, std::int32_t height)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr);
    std::uint8_t header[54] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    FUZZ_CHECK(got == sizeof header);
    const std::int64_t rowBytes = 3 * std::int64_t{width};
    const std::int64_t size = 54 + Magnitude(height) * (rowBytes + (4 - rowBytes % 4) % 4);
    FUZZ_CHECK(static_cast<std::int64_t>(std::filesystem::file_size(path)) == size);
    FUZZ_CHECK(ReadU16(header, 54, 0) == 0x4D42);
    FUZZ_CHECK(ReadU32(header, 54, 2) == static_cast<std::uint32_t>(size));
    FUZZ_CHECK(static_cast<std::int32_t>(ReadU32(header, 54, 18)) == width);
    FUZZ_CHECK(static_cast<std::int32_t>(ReadU32(header, 54, 22)) == height);
    FUZZ_CHECK(ReadU16(header, 54, 28) == 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto width = static_cast<std::int32_t>(ReadU32(data, size, 18));
    const auto height = static_cast<std::int32_t>(ReadU32(data, size, 22));
    if (Magnitude(width) > MaxSide || Magnitude(height) > MaxSide || Magnitude(width) * Magnitude(height) > MaxPixels)
        return -1;

    const std::uint8_t choice = size > 0 ? data[size - 1] : 0;
    FilterSettings settings;
    settings.parameters = (choice & 4) != 0 && size >= 7 ? ParamsFrom(data + size - 7) : DefaultFilterParams;
    settings.dpi300 = (choice & 1) != 0;
    settings.turbo = (choice & 2) != 0;

    const MemoryFile input(data, size);
    const std::string output = FuzzOutputFolder() + "/out.bmp";
    FuzzJobUi ui(input.path(), output);
    const JobOutcome outcome = RunImageJob(ui, settings);

    // Everything given back, the input untouched, a warning exactly when the
    // job failed, and an output exactly when it finished.
    FUZZ_CHECK(outcome != JobOutcome::Cancelled);
    FUZZ_CHECK(ui.cursorDepth == 0);
    FUZZ_CHECK(DescriptorsOpenOn(input.path()) == 1);  // the memory file's own
    FUZZ_CHECK(input.Holds(data, size));
    FUZZ_CHECK((ui.warnings == 1) == (outcome == JobOutcome::Failed));
    if (outcome == JobOutcome::Finished) {
        FUZZ_CHECK(CountEntries(FuzzOutputFolder()) == 1);
        CheckFinishedOutput(output, width, height);
        unlink(output.c_str());
    }
    FUZZ_CHECK(CountEntries(FuzzOutputFolder()) == 0);
    return 0;
}
