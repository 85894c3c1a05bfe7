// Runs the real image job on BMP files and compares its output file, byte for
// byte and headers included, with the reference model's. The cases sample
// widths, heights (around every strip boundary), both flags, and parameters
// from the start values to the corners and beyond the editors' ranges.
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filter/FilterParams.h"
#include "filter/WeightTables.h"
#include "job/ImageJob.h"
#include "job/ImageJobUi.h"
#include "tests/model/ReferenceDescreen.h"
#include "tests/model/ReferenceFilter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace {

// Fixed files and flags, no dialogs; a warning fails the test.
class FixedFilesUi : public ImageJobUi {
public:
    // Takes both paths by value and moves them into the members, so the object owns its copies and
    // doesn't depend on the caller's strings.
    FixedFilesUi(std::string input, std::string output) : input_(std::move(input)), output_(std::move(output)) {}

    // Reports success at once with the path given to the constructor. The display name is a
    // constant and isn't derived from the path.
    bool ChooseInputFile(std::string& path, std::string& name) override
    {
        path = input_;
        name = "input.bmp";
        return true;
    }
    bool ChooseOutputFile(std::string& path, std::string& name) override
    {
        path = output_;
        name = "output.bmp";
        return true;
    }
    // ADD_FAILURE isn't fatal: the job carries on after the warning, so the outcome check and the
    // file comparison still get to report.
    void ShowWarning(const std::string& text) override { ADD_FAILURE() << "the job warned: " << text; }
    void SetProgressRange(std::int64_t, std::int64_t) override {}
    void SetProgressPos(std::int64_t) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

private:
    std::string input_;
    std::string output_;
};

// A new enumerator needs a case in PictureName and one in MakePicture, whose switch would
// otherwise leave the full-range noise in place.
enum class Picture { Noise, GentleNoise, Flat, Gradient, Checkerboard, Screen };

// These strings become part of the test names through CaseName, and GoogleTest accepts just
// letters, digits and underscores there.
const char* PictureName(Picture picture)
{
    switch (picture) {
    case Picture::Noise: return "noise";
    case Picture::GentleNoise: return "gentle";
    case Picture::Flat: return "flat";
    case Picture::Gradient: return "gradient";
    case Picture::Checkerboard: return "checker";
    case Picture::Screen: return "screen";
    }
    return "?";
}

// Starts from RandomImage's noise and overwrites each sample in place as the picture asks. The
// height may be negative, so the row loop runs to image.rows() and not to height. The same
// arguments give the same picture again, which lets a failing case be rebuilt from its printed
// seed.
TestImage MakePicture(Picture picture, std::int32_t width, std::int32_t height, std::uint32_t seed)
{
    TestImage image = RandomImage(width, height, seed);  // full 0..255 noise
    std::mt19937 random(seed);
    // Drawn for all pictures but used by Flat alone; one value fills all three channels, so a Flat
    // picture is a uniform grey.
    const auto flatValue = static_cast<std::uint8_t>(random() & 0xFF);
    for (std::int64_t y = 0; y < image.rows(); ++y)
        for (std::int64_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                std::uint8_t& sample = image.at(y, x, c);
                switch (picture) {
                case Picture::Noise: break;
                case Picture::GentleNoise:  // small steps around a light tone: large, varied weights
                    // Keeps the low four bits of the noise, giving 150..165: a noise sample of 247
                    // has low bits 7 and becomes 157.
                    sample = static_cast<std::uint8_t>(150 + (sample & 15));
                    break;
                case Picture::Flat: sample = flatValue; break;
                // The mask makes the ramp wrap, so it also has hard edges. At x = 80, y = 10, c =
                // 2 the sum is 240 + 20 + 170 = 430, stored as 174.
                case Picture::Gradient: sample = static_cast<std::uint8_t>((3 * x + 2 * y + 85 * c) & 0xFF); break;
                case Picture::Checkerboard: sample = (x + y) % 2 ? 200 : 40; break;
                case Picture::Screen:  // light tone with a dark dot every 3 pixels, as a halftone leaves
                    // Dots sit at columns and rows 1, 4, 7 and so on, so an image one pixel wide
                    // or one row high has none and is plain 190. A dot holds 90, 91 and 92 in its
                    // three channels, which lets swapped channels show up.
                    sample = (x % 3 == 1 && y % 3 == 1) ? static_cast<std::uint8_t>(90 + c) : 190;
                    break;
                }
            }
    return image;
}

struct JobCase {
    std::int32_t width;
    std::int32_t height;  // negative: a top-down file
    bool dpi300;
    bool turbo;
    FilterParameters params;
    // Not owned. The cases outlive the function that builds them, so this must point at a string
    // literal or other static storage.
    const char* paramsName;
    Picture picture;
    // Feeds MakePicture; PrintTo shows it so that a failing picture can be made again.
    std::uint32_t seed;
};

// How a case shows in test listings and failure messages.
void PrintTo(const JobCase& c, std::ostream* out)
{
    *out << c.width << " x " << c.height << (c.dpi300 ? ", 300 dpi" : "") << (c.turbo ? ", turbo" : "") << ", "
         << c.paramsName << " parameters (" << c.params.lumaCenter << ", " << c.params.lumaExtent << ", "
         << c.params.varianceThreshold << ", " << c.params.varianceExtent << "), " << PictureName(c.picture)
         << " picture, seed " << c.seed;
}

// The index keeps names unique when two cases share all other parts. A minus sign isn't allowed in
// a test name, so a negative height is spelt out: case 7 with 17 x -130, both flags, start values
// and the screen picture becomes 7_W17_Htopdown130_dpi300_turbo_start_screen.
std::string CaseName(const testing::TestParamInfo<JobCase>& info)
{
    const JobCase& c = info.param;
    std::ostringstream name;
    name << info.index << "_W" << c.width << "_H" << (c.height < 0 ? "topdown" : "") << std::abs(std::int64_t{c.height})
         << (c.dpi300 ? "_dpi300" : "") << (c.turbo ? "_turbo" : "") << "_" << c.paramsName << "_"
         << PictureName(c.picture);
    return name.str();
}

// The name ends up in test names as well, so it must keep to letters, digits and underscores.
struct NamedParams {
    const char* name;
    FilterParameters params;
};

// The editors' bounds and the values that make a table degenerate.
const NamedParams CornerParams[] = {
    {"thresholdZero", {170, 80, 0, 8}},
    {"lumaExtentZero", {170, 0, 5, 8}},
    {"varianceExtentZero", {170, 80, 5, 0}},
    {"centreMax", {1000, 80, 5, 8}},
    {"centreMin", {-1000, 80, 5, 8}},
    {"centreZero", {0, 80, 5, 8}},
    {"lumaExtentMin", {170, -1000, 5, 8}},
    {"lumaExtentMax", {170, 1000, 5, 8}},
    {"lumaExtentOne", {128, 1, 5, 8}},
    {"varianceMax", {170, 80, 255, 255}},
    {"thresholdOneExtentMax", {200, 300, 1, 255}},
    {"thresholdMaxExtentZero", {100, 60, 255, 0}},
    {"allLow", {-1000, -1000, 0, 0}},
    {"allHigh", {1000, 1000, 255, 255}},
};

// Values that only the editors' Escape path lets through.
const NamedParams OutOfRangeParams[] = {
    {"threshold300", {170, 80, 300, 8}},
    {"lumaExtent46340", {170, 46340, 5, 8}},  // the largest whose square fits 32 bits
    {"lumaExtentNegative46340", {170, -46340, 5, 8}},
    {"centreInt32Max", {INT32_MAX, 80, 5, 8}},
    {"centreInt32Min", {INT32_MIN, 80, 5, 8}},
    {"thresholdInt32Max", {170, 80, INT32_MAX, 8}},
    {"thresholdInt32Min", {170, 80, INT32_MIN, 8}},
    {"thresholdNegative", {170, 80, -5, 8}},
    {"varianceExtentInt32Max", {170, 80, 5, INT32_MAX}},
    {"varianceExtentInt32Min", {170, 80, 5, INT32_MIN}},
    {"varianceExtentNegative", {170, 80, 5, -300}},
};

// Luminance extents, reachable the same way, whose square does not fit 32
// bits: it is formed exactly, so the bell just grows very wide.
const NamedParams WideExtentParams[] = {
    {"lumaExtent50000", {170, 50000, 5, 8}},
    {"lumaExtent65536", {170, 65536, 5, 8}},
    {"lumaExtentInt32Max", {170, INT32_MAX, 5, 8}},
    {"lumaExtentInt32Min", {170, INT32_MIN, 5, 8}},
};

// The draws stand in a braced list, which C++ evaluates left to right, so the four fields take
// their values from the generator in a fixed order.
FilterParameters RandomParams(std::mt19937& random)
{
    // Both bounds are included. How a distribution turns generator output into a number is left to
    // the standard library, so the sets may differ from one library to another even with the same
    // seed.
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // An odd draw picks the wide ranges. The narrow ones below leave out a zero threshold and a
    // zero luminance extent, which would turn a whole weight table to 0.
    if (random() % 2)  // anywhere in the editors' ranges
        return {between(-1000, 1000), between(-1000, 1000), between(0, 255), between(0, 255)};
    // where the filter does visible work
    return {between(0, 255), between(20, 300), between(1, 20), between(0, 20)};
}

// Gives each wide extent two cases, one per noise picture. The generator is separate from the one
// in MakeCases, so changes here leave the sampled cases as they are.
std::vector<JobCase> MakeWideExtentCases()
{
    std::vector<JobCase> cases;
    std::mt19937 random(77);
    // With 64 new rows to a strip, 127 and 129 lie one row either side of two strips, 192 is
    // exactly three, and 1 and 50 need a single strip.
    const std::int32_t heights[] = {1, 50, 127, 129, 192, 200};
    for (const auto& named : WideExtentParams)
        for (const Picture picture : {Picture::Noise, Picture::GentleNoise})
            cases.push_back({static_cast<std::int32_t>(1 + random() % 40), heights[random() % std::size(heights)],
                             (random() & 1) != 0, (random() & 2) != 0, named.params, named.name, picture,
                             static_cast<std::uint32_t>(random())});
    return cases;
}

std::vector<JobCase> MakeCases()
{
    // One generator feeds all the sampling below. An extra draw, or a case inserted in the middle,
    // changes the cases after it and, through the index, their names.
    std::mt19937 random(20240517);
    // In the model, 63 rows take one strip of 65 new rows, 64 take one full strip whose last two
    // rows are written as read, and 65 take a full strip plus one of 3. The values near 128 and
    // 192 repeat this after one and two earlier strips.
    const std::vector<std::int32_t> heights = {1,  2,   3,   4,   5,   50,  62,  63,  64,
                                               65, 126, 127, 128, 129, 190, 191, 192, 200};
    const Picture pictures[] = {Picture::Noise,    Picture::GentleNoise,  Picture::Flat,
                                Picture::Gradient, Picture::Checkerboard, Picture::Screen};
    auto pick = [&random](auto size) { return static_cast<std::size_t>(random() % size); };
    auto anyPicture = [&] { return pictures[pick(std::size(pictures))]; };
    std::vector<JobCase> cases;
    // Bit 0 of flags is 300 dpi and bit 1 is turbo, so 0..3 covers the four pairs. Each call also
    // draws the picture's seed.
    auto add = [&](std::int32_t w, std::int32_t h, int flags, const char* paramsName, FilterParameters params,
                   Picture picture) {
        cases.push_back({w, h, (flags & 1) != 0, (flags & 2) != 0, params, paramsName, picture,
                         static_cast<std::uint32_t>(random())});
    };
    // About one case in three uses the start values; the others take a set from RandomParams.
    auto startOrRandom = [&](std::int32_t w, std::int32_t h, int flags) {
        if (random() % 3 == 0)
            add(w, h, flags, "start", DefaultFilterParams, anyPicture());
        else
            add(w, h, flags, "random", RandomParams(random), anyPicture());
    };

    // Every width up to 70, with a sampled height, flag pair and parameters.
    for (std::int32_t w = 1; w <= 70; ++w)
        startOrRandom(w, heights[pick(heights.size())], static_cast<int>(random() % 4));
    // Every height with every flag pair: once with the start values on
    // noise, once sampled.
    for (const std::int32_t h : heights)
        for (int flags = 0; flags < 4; ++flags) {
            // Widths 1 to 4 give row padding of 1, 2, 3 and 0 bytes. Below 3 columns the model has
            // no inner column for its gradients, and below 5 none for its candidates along the
            // rows.
            const std::int32_t narrow[] = {1, 2, 3, 4, 5, 6, 7, 9, 16, 23, 33, 64};
            add(narrow[pick(std::size(narrow))], h, flags, "start", DefaultFilterParams, Picture::Noise);
            startOrRandom(static_cast<std::int32_t>(1 + random() % 70), h, flags);
        }
    // Wider images across the strip boundaries.
    for (const std::int32_t w : {127, 300})
        for (const std::int32_t h : {63, 129, 192, 200})
            startOrRandom(w, h, static_cast<int>(random() % 4));
    // Parameter corners and out-of-range values, on pictures where they tell.
    for (const auto& named : CornerParams)
        for (const Picture picture : {Picture::Noise, Picture::Screen})
            add(static_cast<std::int32_t>(1 + random() % 40), heights[pick(heights.size())],
                static_cast<int>(random() % 4), named.name, named.params, picture);
    for (const auto& named : OutOfRangeParams)
        for (const Picture picture : {Picture::Noise, Picture::GentleNoise})
            add(static_cast<std::int32_t>(1 + random() % 40), heights[pick(heights.size())],
                static_cast<int>(random() % 4), named.name, named.params, picture);
    // Top-down files.
    for (int flags = 0; flags < 4; ++flags)
        add(17, -130, flags, "start", DefaultFilterParams, Picture::Screen);
    // The smallest top-down file: a single row, with both flags off.
    add(3, -1, 0, "start", DefaultFilterParams, Picture::Noise);
    // Both flags, and a height that ends exactly on a strip boundary.
    add(64, -64, 3, "random", RandomParams(random), Picture::GentleNoise);
    // One row short of three full strips, so the model's last strip has 63 + 2 = 65 new rows.
    add(40, -191, 1, "random", RandomParams(random), Picture::Noise);
    return cases;
}

// Returns the first field whose end lies beyond the offset, so the table must stay in ascending
// order. Offset 23 is past biWidth's end at 22 and below 26, which gives biHeight.
const char* HeaderFieldAt(std::size_t offset)
{
    struct Field {
        // Offset one past the field's last byte.
        std::size_t end;
        const char* name;
    };
    static const Field fields[] = {
        {2, "bfType"},           {6, "bfSize"},           {8, "bfReserved1"},    {10, "bfReserved2"},
        {14, "bfOffBits"},       {18, "biSize"},          {22, "biWidth"},       {26, "biHeight"},
        {28, "biPlanes"},        {30, "biBitCount"},      {34, "biCompression"}, {38, "biSizeImage"},
        {42, "biXPelsPerMeter"}, {46, "biYPelsPerMeter"}, {50, "biClrUsed"},     {54, "biClrImportant"}};
    for (const Field& field : fields)
        if (offset < field.end)
            return field.name;
    return "?";
}

// Where the two files first differ, as a header field or as row, column and
// channel of the stored pixel rows; empty when they are equal.
std::string FirstDifference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                            std::int32_t width)
{
    // The form with four iterators stops at the end of the shorter file, so files of different
    // sizes can be compared.
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    // Both ends must be reached: when one file is merely the beginning of the other, just one
    // iterator is at its end, and that counts as a difference.
    if (mismatch.first == actual.end() && mismatch.second == expected.end())
        return {};
    const auto offset = static_cast<std::size_t>(mismatch.first - actual.begin());
    std::ostringstream where;
    where << "file sizes " << actual.size() << " (job) and " << expected.size() << " (model); first difference at byte "
          << offset << ": ";
    if (offset < 54) {
        where << "header field " << HeaderFieldAt(offset);
    } else {
        // For width 5 a row has 15 bytes and a stride of 16. Offset 100 is 46 bytes into the
        // pixels, so row 2, byte 14 of the row: column 4, channel 2, red.
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
        // The outer remainder turns a padding of 4 into 0 when the row length is already a
        // multiple of 4.
        const std::size_t stride = rowBytes + (4 - rowBytes % 4) % 4;
        // Counted in file order, so in a file with positive height row 0 is the bottom line of the
        // picture.
        const std::size_t row = (offset - 54) / stride;
        const std::size_t inRow = (offset - 54) % stride;
        static const char* const channels[] = {"blue", "green", "red"};
        where << "stored row " << row;
        if (inRow < rowBytes)
            where << ", column " << inRow / 3 << ", channel " << inRow % 3 << " (" << channels[inRow % 3] << ")";
        else
            where << ", padding byte " << inRow - rowBytes;
    }
    // The iterator may be read only when its file hasn't ended. The int braces print the byte as a
    // number and not as a character.
    if (mismatch.first != actual.end())
        where << "; job " << int{*mismatch.first};
    else
        where << "; job file ends";
    if (mismatch.second != expected.end())
        where << ", model " << int{*mismatch.second};
    else
        where << ", model file ends";
    return where.str();
}

// Adds nothing to the GoogleTest base; it carries the JobCase and lets both instantiations below
// share one test body.
class DescreenMatchesModel : public testing::TestWithParam<JobCase> {};

// The same picture goes to the model in memory and to the job as an encoded file, and the two meet
// again as complete output files.
TEST_P(DescreenMatchesModel, OutputFile)
{
    const JobCase& c = GetParam();
    const TestImage input = MakePicture(c.picture, c.width, c.height, c.seed);
    // If a range check in the model throws, GoogleTest reports the exception as a failure of this
    // case.
    const std::vector<std::uint8_t> expected =
        reference::ReferenceBmpFile(reference::ReferenceDescreen(input, c.params, c.dpi300, c.turbo));

    TempDir dir;
    const std::string inputPath = dir / "input.bmp";
    const std::string outputPath = dir / "output.bmp";
    WriteFileBytes(inputPath, EncodeBmp(input));
    FixedFilesUi ui(inputPath, outputPath);
    // Fatal on purpose: unless the job finished, there is no complete output file to compare.
    ASSERT_EQ(RunImageJob(ui, FilterSettings{c.params, c.dpi300, c.turbo}), JobOutcome::Finished);
    const std::vector<std::uint8_t> actual = ReadFileBytes(outputPath);
    // Comparing the description with an empty string makes a failure print the place of the first
    // difference and not two whole files.
    EXPECT_EQ(FirstDifference(actual, expected, c.width), "");
}

// MakeCases runs while the tests are being registered, before any of them starts.
INSTANTIATE_TEST_SUITE_P(Sampled, DescreenMatchesModel, testing::ValuesIn(MakeCases()), CaseName);
// Indices start at 0 again here; the suite prefix keeps these names apart from the sampled ones.
INSTANTIATE_TEST_SUITE_P(LumaExtentSquareBeyond32Bits, DescreenMatchesModel, testing::ValuesIn(MakeWideExtentCases()),
                         CaseName);

// The real tables against the model's, over every parameter set the job
// cases use and a sweep of random in-range ones; one failure per set that
// differs, at its first differing entry.
TEST(WeightTablesMatchModel, AllParameterSets)
{
    std::vector<NamedParams> sets(std::begin(CornerParams), std::end(CornerParams));
    sets.insert(sets.end(), std::begin(OutOfRangeParams), std::end(OutOfRangeParams));
    sets.insert(sets.end(), std::begin(WideExtentParams), std::end(WideExtentParams));
    sets.push_back({"start", DefaultFilterParams});
    std::mt19937 random(99);
    for (int k = 0; k < 200; ++k)
        sets.push_back({"random", RandomParams(random)});
    for (const NamedParams& set : sets) {
        const FilterParameters& p = set.params;
        // Stays active until the end of this pass of the loop, so both checks below name the
        // values. The name alone wouldn't do, as 200 sets are called random.
        SCOPED_TRACE(testing::Message() << set.name << " " << p.lumaCenter << ", " << p.lumaExtent << ", "
                                        << p.varianceThreshold << ", " << p.varianceExtent);
        const reference::WeightTables model = reference::BuildWeightTables(p);
        const WeightTables real = BuildWeightTables(p);
        for (int v = 0; v < LumaTableSize; ++v)
            if (real.luma[v] != model.luma[v]) {
                ADD_FAILURE() << "LumaTable[" << v << "]: real " << int{real.luma[v]} << ", model "
                              << int{model.luma[v]};
                // Leaves the luminance loop only. The variance table is still compared, so a set
                // can report one failure for each table.
                break;
            }
        for (int d = 0; d < VarianceTableSize; ++d)
            if (real.variance[d] != model.variance[d]) {
                ADD_FAILURE() << "VarianceTable[" << d << "]: real " << int{real.variance[d]} << ", model "
                              << int{model.variance[d]};
                break;
            }
    }
}

}  // namespace
