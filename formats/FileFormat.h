// Which kind of image file a path holds, told by its first bytes; the
// formats an output can be written in, told by an output name's extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace formats {

// The formats Tessaro reads and writes. BMP files are read and written by
// the BMP module; this layer only recognises them.
enum class FileFormat { Bmp, Tiff, Png, Jpeg };

// What the first bytes of a file say it is. `format` is set for the four
// formats above; `kind` names what was recognised ("TIFF", "BigTIFF", "GIF",
// "WebP", ...) and is empty when nothing was.
struct Detection {
    std::optional<FileFormat> format;
    std::string_view kind;
};

// Enough of a file's start for DetectFormat to tell every kind it knows.
inline constexpr std::size_t DetectionBytes = 16;

// Tells the format by content only; fewer bytes than DetectionBytes are
// fine (a file that short is told as far as its bytes allow).
Detection DetectFormat(std::span<const std::uint8_t> firstBytes);

// Reads the first bytes of a regular file and tells its format. Nothing is
// recognised when the file cannot be read.
Detection DetectFileFormat(const std::string& path);

// The format an output name asks for: .tif/.tiff, .png, .jpg/.jpeg, .bmp in
// any case; nothing for another or no extension.
std::optional<FileFormat> FormatFromExtension(std::string_view path);

// The extension a new file of this format gets, with its dot (".tif").
std::string_view DefaultExtension(FileFormat format);

// The format's usual name ("TIFF", "PNG", "JPEG", "BMP").
std::string_view FormatName(FileFormat format);

}  // namespace formats
