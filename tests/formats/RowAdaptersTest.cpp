// The row layouts the filters work on: classic B,G,R bytes and measured
// samples, with extra samples kept aside and put back untouched.
#include <cstring>
#include <gtest/gtest.h>

#include "filter/ClassicFilter.h"
#include "formats/RowAdapters.h"
#include "tests/formats/FormatsTestSupport.h"

namespace formats::test {
namespace {

// Each case is a row of two pixels, taken to the classic layout and back. The way back reads the
// bytes the first call wrote, not the table's, so the pair of adapters has to undo itself.
TEST(RowAdapters, ClassicRowsAreBlueGreenRedWithExtrasAside)
{
    const struct {
        const char* what;
        // In order: the colour channels, whether an extra sample follows them, and the bytes a
        // sample.
        PixelKind kind;
        Bytes native;
        Bytes bgr;
        Bytes aside;
    } cases[] = {
        {"grey", {1, false, 1}, {10, 20}, {10, 10, 10, 20, 20, 20}, {}},
        {"grey + alpha", {1, true, 1}, {10, 200, 20, 0}, {10, 10, 10, 20, 20, 20}, {200, 0}},
        {"RGB", {3, false, 1}, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}, {}},
        {"RGBA", {3, true, 1}, {1, 2, 3, 255, 4, 5, 6, 7}, {3, 2, 1, 6, 5, 4}, {255, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Six bytes are two pixels of three. No expected value in the table is 0xEE, so a byte an
        // adapter leaves unwritten shows up as a mismatch.
        Bytes bgr(6, 0xEE), aside(c.aside.size(), 0xEE);
        NativeToClassic(c.kind, c.native.data(), 2, bgr.data(), aside.data());
        EXPECT_EQ(bgr, c.bgr);
        EXPECT_EQ(aside, c.aside);
        Bytes back(c.native.size(), 0xEE);
        // Grey comes back from three bytes to one: 10, 10, 10 with 200 aside gives 10, 200 again.
        ClassicToNative(c.kind, bgr.data(), aside.data(), 2, back.data());
        EXPECT_EQ(back, c.native);
    }
}

// 16-bit samples as the readers deliver them: native-endian words.
Bytes Words(std::initializer_list<std::uint16_t> values)
{
    // Copying the words as they lie in memory gives the host's byte order, so the tables hold on
    // little- and big-endian machines alike.
    Bytes bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

TEST(RowAdapters, MeasuredRowsKeepTheDepthAndSwapRedAndBlue)
{
    const struct {
        const char* what;
        PixelKind kind;
        Bytes native;
        // Unlike the classic rows, grey stays one sample a pixel here, and a 16-bit sample keeps
        // both its bytes.
        Bytes samples;
        Bytes aside;
    } cases[] = {
        {"grey 8", {1, false, 1}, {10, 20}, {10, 20}, {}},
        {"grey + alpha 8", {1, true, 1}, {10, 99, 20, 98}, {10, 20}, {99, 98}},
        {"RGB 8", {3, false, 1}, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}, {}},
        {"grey 16", {1, false, 2}, Words({1000, 65535}), Words({1000, 65535}), {}},
        {"grey + alpha 16", {1, true, 2}, Words({1000, 7, 2000, 8}), Words({1000, 2000}), Words({7, 8})},
        {"RGB 16", {3, false, 2}, Words({1, 2, 3, 40000, 50000, 60000}), Words({3, 2, 1, 60000, 50000, 40000}), {}},
        {"RGBA 16", {3, true, 2}, Words({1, 2, 3, 65535, 4, 5, 6, 0}), Words({3, 2, 1, 6, 5, 4}), Words({65535, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes samples(c.samples.size(), 0xEE), aside(c.aside.size(), 0xEE);
        NativeToMeasured(c.kind, c.native.data(), 2, samples.data(), aside.data());
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(aside, c.aside);
        // The buffers were sized from the table, so these two lines check the kind's own figures
        // against it: two pixels of RGBA 16 are 12 bytes of samples and 4 aside.
        EXPECT_EQ(samples.size(), 2 * c.kind.MeasuredBytesPerPixel());
        EXPECT_EQ(aside.size(), 2 * c.kind.AsideBytesPerPixel());
        Bytes back(c.native.size(), 0xEE);
        MeasuredToNative(c.kind, samples.data(), aside.data(), 2, back.data());
        EXPECT_EQ(back, c.native);
    }
}

// Rows of colour pixels of every length up to a few hundred, so that rows
// long enough for vector loops and every tail after them are swapped too:
// each pixel's first and last samples trade places, both ways, both depths.
TEST(RowAdapters, LongColourRowsSwapEveryPixel)
{
    for (const int b : {1, 2})
        for (std::size_t pixels = 1; pixels <= 300; ++pixels) {
            SCOPED_TRACE(std::to_string(b) + " bytes a sample, " + std::to_string(pixels) + " pixels");
            const std::size_t bytes = 3 * b * pixels;
            Bytes native(bytes), swapped(bytes);
            // The step of 7 makes a pixel's first and last samples differ, by 14 a byte at 8 bits
            // and 28 at 16, so a pixel left unswapped cannot pass. Adding the length gives
            // neighbouring lengths different bytes.
            for (std::size_t i = 0; i < bytes; ++i)
                native[i] = static_cast<std::uint8_t>(i * 7 + pixels);
            for (std::size_t p = 0; p < pixels; ++p)
                for (int k = 0; k < b; ++k) {
                    // Whole samples move and the bytes inside each keep their order. With two
                    // bytes a sample, pixel 1 starts at 6: bytes 6 and 7 come from 10 and 11, and
                    // 10 and 11 from 6 and 7.
                    const std::size_t at = 3 * b * p + k;
                    swapped[at] = native[at + 2 * b];
                    swapped[at + b] = native[at + b];
                    swapped[at + 2 * b] = native[at];
                }
            const PixelKind kind{3, false, b};
            // The eight spare bytes catch a vector loop that stores past the end of the row.
            Bytes out(bytes + 8, 0xEE);
            NativeToMeasured(kind, native.data(), pixels, out.data(), nullptr);
            ASSERT_EQ(Bytes(out.begin(), out.begin() + bytes), swapped);
            ASSERT_EQ(Bytes(out.begin() + bytes, out.end()), Bytes(8, 0xEE)) << "written past the row";
            // The buffer still holds the swapped row, which differs from the expected one, so a
            // call that wrote nothing would fail. The same holds for each later call on it.
            MeasuredToNative(kind, swapped.data(), nullptr, pixels, out.data());
            ASSERT_EQ(Bytes(out.begin(), out.begin() + bytes), native);
            // For 8-bit colour the classic and measured layouts are the same bytes, so the
            // expected rows serve both pairs of adapters.
            if (b == 1) {
                NativeToClassic(kind, native.data(), pixels, out.data(), nullptr);
                ASSERT_EQ(Bytes(out.begin(), out.begin() + bytes), swapped);
                ClassicToNative(kind, swapped.data(), nullptr, pixels, out.data());
                ASSERT_EQ(Bytes(out.begin(), out.begin() + bytes), native);
            }
        }
}

TEST(RowAdapters, KindOfAReadersPage)
{
    // Four channels, one of them alpha, must split into three colour channels and an extra.
    const Page rgba16 = MakePage(3, 1, 4, ExtraSample::AssociatedAlpha, 16);
    const PixelKind kind = PixelKindOf(rgba16.info);
    EXPECT_EQ(kind.colourChannels, 3);
    EXPECT_TRUE(kind.extra);
    EXPECT_EQ(kind.bytesPerSample, 2);
    EXPECT_EQ(kind.NativeBytesPerPixel(), rgba16.info.BytesPerPixel());
}

// A grey picture goes through the classic filter as three equal channels.
// Filtering keeps them equal, so the grey taken back is the same as any
// channel of the same picture filtered as RGB.
TEST(RowAdapters, GreyFiltersAsRgbWithThreeEqualChannels)
{
    const int width = 41, rows = 30;
    const Page grey = MakePage(width, rows, 1, ExtraSample::None, 8, FileFormat::Png, 7);
    // The braces compile only because width is a constant; a width known at run time would be a
    // narrowing error.
    const std::size_t pixels = std::size_t{width} * rows;
    for (bool turbo : {false, true})
        for (int dpi300 : {0, 1}) {
            SCOPED_TRACE(std::string(turbo ? "turbo" : "standard") + (dpi300 ? ", 300 dpi" : ""));
            // The same picture as RGB with three equal channels, filtered on its own.
            Bytes rgb(pixels * 3);
            for (std::size_t i = 0; i < pixels; ++i)
                rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey.pixels[i];
            const auto filter = [&](const Bytes& native, PixelKind kind) {
                // Neither kind passed in has an extra sample, so there is no aside buffer. The
                // rows lie without padding, which lets the whole picture be converted as one run
                // of pixels.
                Bytes strip(pixels * 3), output(pixels * 3, 0);
                NativeToClassic(kind, native.data(), pixels, strip.data(), nullptr);
                // A new filter for each picture, so nothing carries over from the one before.
                ClassicFilter classic({DefaultFilterParams, dpi300 != 0, turbo}, width, rows);
                classic.FilterStrip(strip.data(), rows, output.data());
                return output;
            };
            const Bytes output = filter(grey.pixels, {1, false, 1});
            EXPECT_EQ(output, filter(rgb, {3, false, 1}));
            bool changed = false;
            // Pixels 82 to 1147: the first two and last two rows are left out.
            for (std::size_t i = 2 * width; i < (rows - 2) * std::size_t{width}; ++i) {
                ASSERT_EQ(output[3 * i], output[3 * i + 1]) << "pixel " << i;
                ASSERT_EQ(output[3 * i], output[3 * i + 2]) << "pixel " << i;
                // A filter that merely copied its input would also keep the channels equal, so at
                // least one pixel has to change.
                changed = changed || output[3 * i] != grey.pixels[i];
            }
            EXPECT_TRUE(changed);
            Bytes back(pixels);
            ClassicToNative({1, false, 1}, output.data(), nullptr, pixels, back.data());
            // This covers every row, including the four left out above, where the channels were
            // not compared and it matters which one is taken back.
            for (std::size_t i = 0; i < pixels; ++i)
                ASSERT_EQ(back[i], output[3 * i + 2]) << "pixel " << i;  // the red channel
        }
}

}  // namespace
}  // namespace formats::test
