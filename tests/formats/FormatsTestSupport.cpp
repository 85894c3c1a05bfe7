// Test pictures, the write-and-read-back helpers and the sample blocks.
#include "tests/formats/FormatsTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace formats::test {

Page MakePage(std::uint32_t width, std::uint32_t height, int channels, ExtraSample extra, int bits, FileFormat format,
              std::uint32_t seed)
{
    Page page;
    ImageInfo& info = page.info;
    info.format = format;
    info.width = width;
    info.height = height;
    info.channels = channels;
    info.extra = extra;
    info.bitsPerSample = bits;
    info.sourceBitsPerSample = bits;
    // The row size comes from info, so its fields have to be set before this line.
    page.pixels.resize(info.RowBytes() * height);
    const std::uint32_t max = bits == 16 ? 65535 : 255;
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                state = state * 1664525u + 1013904223u;
                // Ramps with noise, and the extremes at the edges.
                std::uint32_t v = (x * 37 + y * 11 + c * 71) * (max / 255) + (state >> 16) % (max / 8 + 1);
                // Column 0 is tested first, so a page one pixel wide is all zeros. Between the
                // edges the value wraps: for 8 bits at x 5, y 2, channel 1 the ramp is 185 + 22 +
                // 71 = 278, with noise 10 it is 288, and 288 % 256 stores 32.
                if (x == 0)
                    v = 0;
                else if (x == width - 1)
                    v = max;
                else
                    v %= max + 1;
                const std::size_t at = (std::size_t{y} * width + x) * channels + c;
                if (bits == 16) {
                    const std::uint16_t s = static_cast<std::uint16_t>(v);
                    // Samples of 16 bits lie in the host's byte order; copying them needs no
                    // alignment of the byte buffer.
                    std::memcpy(page.pixels.data() + 2 * at, &s, 2);
                } else {
                    page.pixels[at] = static_cast<std::uint8_t>(v);
                }
            }
    return page;
}

FormatError WritePages(FileFormat format, const std::string& path, const std::vector<Page>& pages,
                       const WriteOptions& options, std::uint32_t rowsPerCall)
{
    // O_TRUNC empties an existing file, so a test can write to one path again and again.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return MakeError(FormatErrorKind::CannotOpen, path, "cannot create");
    // The first page's info goes in here, which is why StartPage is called from the second page
    // on. If creation fails its error is taken over, and the checks of error below keep the writer
    // from being touched.
    auto created = CreateImageWriter(format, fd, path, pages.at(0).info, options);
    FormatError error = created.error;
    for (std::size_t p = 0; !error && p < pages.size(); ++p) {
        ImageWriter& writer = *created.writer;
        if (p > 0 && !writer.StartPage(pages[p].info)) {
            error = writer.Error();
            break;
        }
        const std::size_t rowBytes = pages[p].info.RowBytes();
        // rowsPerCall must be at least 1, or y never advances. The last run is cut to what is
        // left: 23 rows in runs of 5 go as 5, 5, 5, 5, 3.
        for (std::uint32_t y = 0; y < pages[p].info.height && !error; y += rowsPerCall) {
            const std::uint32_t n = std::min(rowsPerCall, pages[p].info.height - y);
            if (!writer.WriteRows(pages[p].pixels.data() + y * rowBytes, n))
                error = writer.Error();
        }
    }
    if (!error && !created.writer->Finish())
        error = created.writer->Error();
    // The writer was given fd, so it is destroyed while the descriptor is still open; this
    // function then closes fd itself.
    created.writer.reset();
    close(fd);
    return error;
}

ReadBack ReadPages(const std::string& path, const ReaderLimits& limits, std::uint32_t rowsPerCall)
{
    ReadBack back;
    auto opened = OpenImageReader(path, limits);
    if (!opened.reader) {
        back.error = opened.error;
        return back;
    }
    ImageReader& reader = *opened.reader;
    back.pageCount = reader.PageCount();
    do {
        Page page;
        page.info = reader.Info();
        page.pixels.resize(page.info.RowBytes() * page.info.height);
        const std::size_t rowBytes = page.info.RowBytes();
        for (std::uint32_t y = 0; y < page.info.height; y += rowsPerCall) {
            const std::uint32_t n = std::min(rowsPerCall, page.info.height - y);
            // A page that fails part way is dropped, while the pages before it stay in back.pages.
            if (!reader.ReadRows(page.pixels.data() + y * rowBytes, n)) {
                back.error = reader.Error();
                return back;
            }
        }
        back.pages.push_back(std::move(page));
    } while (reader.NextPage());
    // The loop ends when NextPage gives false; taking the error here tells a failure from the
    // plain end of the file.
    back.error = reader.Error();
    return back;
}

namespace {

// Writes v as four bytes from at on, highest first when big: 432 (0x1B0) gives 00 00 01 B0, and B0
// 01 00 00 otherwise. The caller must have sized b already.
void Put32(Bytes& b, std::size_t at, std::uint32_t v, bool big = true)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (big ? 24 - 8 * i : 8 * i));
}

void Put16(Bytes& b, std::size_t at, std::uint16_t v, bool big)
{
    b[at] = static_cast<std::uint8_t>(big ? v >> 8 : v);
    b[at + 1] = static_cast<std::uint8_t>(big ? v : v >> 8);
}

}  // namespace

Bytes SampleIcc(bool grey)
{
    // ICC.1 header: size, CMM, version 2.1, class 'mntr', colour space,
    // PCS 'XYZ ', date, 'acsp', ..., illuminant D50 at 68; then two tags:
    // the media white point ('wtpt', an XYZ value at 156) and 256 bytes of
    // private data ('tsst' at 176) that do not compress, since libpng reads
    // an iCCP chunk of fewer than 92 bytes as too short. 432 bytes.
    Bytes icc(432, 0);
    Put32(icc, 0, 432);
    std::memcpy(&icc[4], "none", 4);
    Put32(icc, 8, 0x02100000);
    std::memcpy(&icc[12], "mntr", 4);
    std::memcpy(&icc[16], grey ? "GRAY" : "RGB ", 4);
    std::memcpy(&icc[20], "XYZ ", 4);
    Put16(icc, 24, 2026, true);
    Put16(icc, 26, 12, true);
    Put16(icc, 28, 16, true);
    std::memcpy(&icc[36], "acsp", 4);
    Put32(icc, 68, 0x0000F6D6);  // X 0.9642
    Put32(icc, 72, 0x00010000);  // Y 1.0
    Put32(icc, 76, 0x0000D32D);  // Z 0.8249
    std::memcpy(&icc[80], "test", 4);
    // The tag count, then 12 bytes per tag (name, offset, size): 128 + 4 + 2 * 12 = 156, where the
    // first tag's data begins. Its 20 bytes end at 176, and 176 + 256 = 432. Another tag would
    // shift these offsets and the size stored at 0.
    Put32(icc, 128, 2);
    std::memcpy(&icc[132], "wtpt", 4);
    Put32(icc, 136, 156);
    Put32(icc, 140, 20);
    std::memcpy(&icc[144], "tsst", 4);
    Put32(icc, 148, 176);
    Put32(icc, 152, 256);
    std::memcpy(&icc[156], "XYZ ", 4);
    Put32(icc, 164, 0x0000F6D6);
    Put32(icc, 168, 0x00010000);
    Put32(icc, 172, 0x0000D32D);
    std::uint32_t state = 12345;
    for (std::size_t i = 176; i < 432; ++i) {
        state = state * 1103515245u + 12345u;
        icc[i] = static_cast<std::uint8_t>(state >> 16);
    }
    return icc;
}

Bytes SampleExif(bool big)
{
    // Header; first directory at 8 with one entry, ExifIFD (34665, LONG)
    // pointing to 26; the EXIF directory at 26 with DateTimeOriginal
    // (36867, ASCII, 20 bytes at 56) and ExposureTime (33434, RATIONAL, 1/125
    // at 76). 84 bytes.
    Bytes e(84, 0);
    std::memcpy(e.data(), big ? "MM\0*" : "II*\0", 4);
    Put32(e, 4, 8, big);
    // Each directory is a 2-byte count, 12 bytes per entry and a 4-byte link to the next one: 8 +
    // 2 + 12 + 4 = 26, and 26 + 2 + 24 + 4 = 56.
    Put16(e, 8, 1, big);
    Put16(e, 10, 34665, big);
    Put16(e, 12, 4, big);
    Put32(e, 14, 1, big);
    Put32(e, 18, 26, big);
    Put32(e, 22, 0, big);
    Put16(e, 26, 2, big);
    Put16(e, 28, 36867, big);
    Put16(e, 30, 2, big);
    Put32(e, 32, 20, big);
    // Twenty bytes do not fit the entry's 4-byte value field, so it holds their offset instead.
    Put32(e, 36, 56, big);
    Put16(e, 40, 33434, big);
    Put16(e, 42, 5, big);
    Put32(e, 44, 1, big);
    Put32(e, 48, 76, big);
    Put32(e, 52, 0, big);
    std::memcpy(&e[56], "2026:12:16 10:00:00", 20);
    Put32(e, 76, 1, big);
    Put32(e, 80, 125, big);
    return e;
}

Bytes SampleXmp()
{
    const std::string xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/tiff\"/>"
                            "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    return Bytes(xmp.begin(), xmp.end());
}

// Each dataset opens with 0x1C, the record, the dataset number and a two-byte length, high byte
// first; the lengths 12 and 10 must match the texts that follow.
Bytes SampleIptc()
{
    // Record 2 datasets: ObjectName (5) "Harbour scan", Caption (120) "A test page".
    Bytes b = {0x1C, 0x02, 0x05, 0x00, 12};
    for (char c : std::string("Harbour scan"))
        b.push_back(static_cast<std::uint8_t>(c));
    for (std::uint8_t v : {0x1C, 0x02, 0x78, 0x00, 10})
        b.push_back(v);
    for (char c : std::string("Test page."))
        b.push_back(static_cast<std::uint8_t>(c));
    return b;  // 5 + 12 + 5 + 10 = 32 bytes
}

double MeanAbsoluteError(const Bytes& a, const Bytes& b)
{
    // Empty input or sizes that differ give a huge value, so a check for a small error fails
    // instead of passing with nothing compared.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int OpenDescriptorCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        // The entries . and .. and the descriptor opendir holds are counted too, the same three on
        // each call, so compare two counts rather than read one alone.
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

}  // namespace formats::test
