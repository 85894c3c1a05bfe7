// The reader interface's common part, and opening a file by its content.
#include "formats/ImageReader.h"

#include <algorithm>
#include <vector>

#include "formats/InputFile.h"
#include "formats/PerFormat.h"

namespace formats {

// Keeps the row position and error state common to the readers, and opens a file with the reader
// its content calls for. ReadRows and SkipRows both pass through CanTakeRows before the format's
// own virtual methods run. Once error_ is set, reading, skipping and changing page all fail.
bool ImageReader::CanTakeRows(std::uint32_t count)
{
    if (error_)
        return false;
    if (count > RowsLeft()) {
        error_ = MakeError(FormatErrorKind::Corrupt, name_, "rows asked for past the end of the page");
        return false;
    }
    return true;
}

bool ImageReader::ReadRows(void* buffer, std::uint32_t count)
{
    if (!CanTakeRows(count))
        return false;
    if (count == 0)
        return true;
    if (!DoReadRows(static_cast<std::uint8_t*>(buffer), count))
        return false;
    // Counted only after success, so RowsLeft() never includes a failed read as done.
    rowsRead_ += count;
    return true;
}

bool ImageReader::SkipRows(std::uint32_t count)
{
    if (!CanTakeRows(count))
        return false;
    // Here a skip only moves the position; the next DoReadRows has to start from rowsRead_.
    if (ReadsAnyRowNext()) {
        rowsRead_ += count;
        return true;
    }
    constexpr std::uint32_t RowsAtOnce = 64;
    // Scratch space stays at 64 rows or fewer however long the skip: 150 rows go as 64, 64 and 22.
    std::vector<std::uint8_t> scratch(info_.RowBytes() * std::min(count, RowsAtOnce));
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t piece = std::min(count - done, RowsAtOnce);
        // ReadRows advances rowsRead_ itself, so adding to it here would count the rows twice.
        if (!ReadRows(scratch.data(), piece))
            return false;
        done += piece;
    }
    return true;
}

bool ImageReader::NextPage()
{
    if (error_)
        return false;
    if (!DoNextPage())
        return false;
    // Reset only once the page has changed; after a refusal the current page keeps its position.
    rowsRead_ = 0;
    return true;
}

OpenedReader OpenImageReader(const std::string& path, const ReaderLimits& limits)
{
    InputFile file;
    if (!file.Open(path))
        return {nullptr, MakeError(FormatErrorKind::CannotOpen, path, "cannot open the file for reading")};
    std::uint8_t head[DetectionBytes];
    const auto got = file.ReadAt(0, head, sizeof head);
    if (got < 0)
        return {nullptr, MakeError(FormatErrorKind::CannotOpen, path, "cannot read the file")};
    const Detection detected = DetectFormat(std::span<const std::uint8_t>(head, static_cast<std::size_t>(got)));
    if (!detected.format) {
        if (!detected.kind.empty())
            return {nullptr, MakeError(FormatErrorKind::Unsupported, path,
                                       "a " + std::string(detected.kind) +
                                           " file, which Tessaro does not read (it reads TIFF, PNG, JPEG and BMP)")};
        return {nullptr, MakeError(FormatErrorKind::NotThisFormat, path,
                                   "not an image file Tessaro knows (it reads TIFF, PNG, JPEG and BMP)")};
    }
    switch (*detected.format) {
    // The file opened for detection is handed on to the reader, so the path is not opened again
    // here.
    case FileFormat::Tiff: return OpenTiffReader(path, std::move(file), limits);
    case FileFormat::Png: return OpenPngReader(path, std::move(file), limits);
    case FileFormat::Jpeg: return OpenJpegReader(path, std::move(file), limits);
    case FileFormat::Bmp: break;
    }
    return {nullptr, MakeError(FormatErrorKind::NotThisFormat, path, "a BMP file, read by the BMP module")};
}

}  // namespace formats
