#include "tests/model/ReferenceDescreen.h"

#include <algorithm>
#include <cstddef>

#include "tests/model/ReferenceFilter.h"

namespace reference {

namespace {

constexpr int NewRowsPerStrip = 64;
constexpr int CarriedRows = 4;
// The strip after which the image ends one row short of a full strip takes
// 63 + 2 new rows: every block holds room for it.
constexpr int MostStripRows = 69;

}  // namespace

TestImage ReferenceDescreen(const TestImage& input, const FilterParameters& params, bool dpi300, bool turbo)
{
    const int W = input.width;
    const std::int64_t H = input.rows();
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(W);

    TestImage result{W, input.height, std::vector<std::uint8_t>(input.pixels.size(), 0)};
    if (H == 0)
        return result;

    auto imageRow = [&](std::int64_t row) { return input.pixels.begin() + row * rowBytes; };
    auto resultRow = [&](std::int64_t row) { return result.pixels.begin() + row * rowBytes; };

    ReferenceFilter filter(params, W, MostStripRows, dpi300, turbo);
    std::vector<std::uint8_t> strip(rowBytes * MostStripRows);
    std::vector<std::uint8_t> output(rowBytes * MostStripRows);

    std::int64_t r = 0;  // image row of the strip's first new row
    while (r < H) {
        // The last strip reads what remains and two rows past the end.
        const int L = r + NewRowsPerStrip > H ? static_cast<int>(H % NewRowsPerStrip) + 2 : NewRowsPerStrip;
        const int R = L + CarriedRows;

        // Strip row k holds image row r - 4 + k; rows ahead of image row 0
        // and past the last row read as zero.
        std::fill(strip.begin(), strip.end(), 0);
        for (int k = 0; k < R; ++k) {
            const std::int64_t row = r - CarriedRows + k;
            if (row >= 0 && row < H)
                std::copy(imageRow(row), imageRow(row) + rowBytes, strip.begin() + k * rowBytes);
        }

        filter.FilterStrip(strip, R, output);

        // The first strip skips the two rows that stand for the black rows
        // ahead of the image; a strip that ends exactly at the image's last
        // row also gives the two rows after the pass's range, which no pass
        // produces and which are written as read.
        const int first = r == 0 ? 4 : 2;
        const bool endsAtLastRow = r + L == H;
        const int last = endsAtLastRow ? L + 3 : L + 1;
        for (int k = first; k <= last; ++k) {
            const std::int64_t row = r - CarriedRows + k;
            const auto& source = k <= R - 3 ? output : strip;
            std::copy(source.begin() + k * rowBytes, source.begin() + (k + 1) * rowBytes, resultRow(row));
        }
        r += L;
    }
    return result;
}

std::vector<std::uint8_t> ReferenceBmpFile(const TestImage& image)
{
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(image.width);
    const std::size_t pad = (4 - rowBytes % 4) % 4;
    const std::size_t fileSize = 54 + static_cast<std::size_t>(image.rows()) * (rowBytes + pad);

    std::vector<std::uint8_t> file;
    auto put = [&file](std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k)
            file.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    };
    put(0x4D42, 2);                                    // bfType "BM"
    put(static_cast<std::uint32_t>(fileSize), 4);      // bfSize
    put(0, 2);                                         // bfReserved1
    put(0, 2);                                         // bfReserved2
    put(54, 4);                                        // bfOffBits
    put(40, 4);                                        // biSize
    put(static_cast<std::uint32_t>(image.width), 4);   // biWidth
    put(static_cast<std::uint32_t>(image.height), 4);  // biHeight, negative when top-down
    put(1, 2);                                         // biPlanes
    put(24, 2);                                        // biBitCount
    for (int field = 0; field < 6; ++field)            // biCompression .. biClrImportant
        put(0, 4);

    for (std::int64_t row = 0; row < image.rows(); ++row) {
        const auto begin = image.pixels.begin() + row * rowBytes;
        file.insert(file.end(), begin, begin + rowBytes);
        file.insert(file.end(), pad, 0);
    }
    return file;
}

}  // namespace reference
