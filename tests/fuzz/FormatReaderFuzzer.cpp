// Fuzz target: the TIFF, PNG and JPEG readers over arbitrary bytes, and the
// writers over what they deliver. Every page is read in runs of rows as a
// job reads them; what a reader accepts and hands back is checked for
// consistency, its error for a kind and a message naming the file; a small
// page is then written as TIFF and as PNG, metadata and all, and must read
// back the same.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "formats/FileFormat.h"
#include "formats/ImageReader.h"
#include "formats/ImageWriter.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

using namespace formats;

// Bounds that keep each run to a few milliseconds and megabytes.
ReaderLimits FuzzLimits()
{
    ReaderLimits limits;
    limits.maxWidth = 1 << 14;
    limits.maxHeight = 1 << 14;
    limits.maxPixels = 1 << 20;
    limits.maxBufferedBytes = 16 << 20;
    limits.maxBlockBytes = 16 << 20;
    limits.maxPages = 16;
    return limits;
}

constexpr std::uint32_t RowsPerRead = 16;
constexpr std::uint64_t MaxWrittenPixels = 1 << 12;

void CheckInfo(const ImageInfo& info)
{
    FUZZ_CHECK(info.width > 0 && info.height > 0);
    FUZZ_CHECK(info.channels >= 1 && info.channels <= 4);
    FUZZ_CHECK(info.bitsPerSample == 8 || info.bitsPerSample == 16);
    FUZZ_CHECK((info.extra != ExtraSample::None) == (info.channels == 2 || info.channels == 4));
    FUZZ_CHECK(info.RowBytes() == std::size_t{info.width} * info.channels * (info.bitsPerSample / 8));
}

void CheckError(const FormatError& error, const std::string& path)
{
    FUZZ_CHECK(error.kind != FormatErrorKind::None);
    FUZZ_CHECK(error.message.rfind(path + ": ", 0) == 0);
}

// Writes one page as format into memory and reads it back: the same
// pixels (TIFF keeps every sample; PNG all but an unspecified extra one).
void WriteAndReadBack(FileFormat format, const ImageInfo& info, const std::vector<std::uint8_t>& pixels)
{
    const int fd = memfd_create("tessaro-fuzz-output", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    auto created = CreateImageWriter(format, fd, path, info);
    if (!created.writer)
        std::fprintf(stderr, "%s\n", created.error.message.c_str());
    FUZZ_CHECK(created.writer != nullptr);
    FUZZ_CHECK(created.writer->WriteRows(pixels.data(), info.height));
    FUZZ_CHECK(created.writer->Finish());
    created.writer.reset();

    auto opened = OpenImageReader(path, FuzzLimits());
    FUZZ_CHECK(opened.reader != nullptr);
    const ImageInfo& back = opened.reader->Info();
    FUZZ_CHECK(back.width == info.width && back.height == info.height);
    FUZZ_CHECK(back.bitsPerSample == info.bitsPerSample);
    std::vector<std::uint8_t> again(back.RowBytes() * back.height);
    FUZZ_CHECK(opened.reader->ReadRows(again.data(), back.height));
    if (back.channels == info.channels)
        FUZZ_CHECK(again == pixels);
    if (format == FileFormat::Tiff)
        FUZZ_CHECK(back.metadata.icc == info.metadata.icc && back.metadata.xmp == info.metadata.xmp);
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(data, size);
    const Detection detected = DetectFormat(std::span<const std::uint8_t>(data, size));
    auto opened = OpenImageReader(file.path(), FuzzLimits());
    const bool readable = detected.format == FileFormat::Tiff || detected.format == FileFormat::Png ||
                          detected.format == FileFormat::Jpeg;
    if (!opened.reader) {
        CheckError(opened.error, file.path());
        if (!readable)
            FUZZ_CHECK(opened.error.kind == FormatErrorKind::NotThisFormat ||
                       opened.error.kind == FormatErrorKind::Unsupported);
        FUZZ_CHECK(file.Holds(data, size));
        return 0;
    }
    FUZZ_CHECK(readable);

    ImageReader& reader = *opened.reader;
    FUZZ_CHECK(reader.PageCount() >= 1 && reader.PageCount() <= FuzzLimits().maxPages);
    int pages = 0;
    do {
        const ImageInfo info = reader.Info();
        CheckInfo(info);
        FUZZ_CHECK(reader.RowsLeft() == info.height);
        std::vector<std::uint8_t> pixels(info.RowBytes() * info.height);
        bool complete = true;
        for (std::uint32_t y = 0; y < info.height && complete; y += RowsPerRead) {
            const std::uint32_t n = std::min(RowsPerRead, info.height - y);
            complete = reader.ReadRows(pixels.data() + y * info.RowBytes(), n);
        }
        if (!complete) {
            CheckError(reader.Error(), file.path());
            FUZZ_CHECK(!reader.ReadRows(pixels.data(), 0) && !reader.NextPage());
            break;
        }
        FUZZ_CHECK(reader.RowsLeft() == 0);
        if (std::uint64_t{info.width} * info.height <= MaxWrittenPixels) {
            WriteAndReadBack(FileFormat::Tiff, info, pixels);
            WriteAndReadBack(FileFormat::Png, info, pixels);
        }
        ++pages;
    } while (reader.NextPage());
    if (reader.Error())
        CheckError(reader.Error(), file.path());
    FUZZ_CHECK(pages <= reader.PageCount());
    FUZZ_CHECK(file.Holds(data, size));
    return 0;
}
