// Reading PNG files with libpng, a row at a time. Interlaced (Adam7) files
// cannot be: their rows arrive over seven passes, so those alone are
// decoded whole into a buffer first, within ReaderLimits::maxBufferedBytes.
#include <cctype>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

#include "formats/PerFormat.h"

namespace formats {

namespace {

// Deflate turns at most 1032 bytes into one byte of output: a file shorter
// than its declared pixels allow cannot hold them, whatever it claims.
constexpr std::uint64_t DeflateMaxRatio = 1032;
constexpr char XmpKey[] = "XML:com.adobe.xmp";

class PngReader final : public ImageReader {
public:
    PngReader(const std::string& path, InputFile&& file, const ReaderLimits& limits)
        : file_(std::move(file)), limits_(limits)
    {
        name_ = path;
    }
    ~PngReader() override { png_destroy_read_struct(&png_, &pinfo_, nullptr); }

    bool Open();

private:
    bool DoReadRows(std::uint8_t* buffer, std::uint32_t count) override;

    bool ReadHeader();
    void TakeMetadata();
    bool ReadRowsGuarded(std::uint8_t* buffer, std::uint32_t count);
    bool FailFromPng();
    bool Fail(FormatErrorKind kind, const std::string& problem)
    {
        error_ = MakeError(kind, name_, problem);
        return false;
    }

    static void OnRead(png_structp png, png_bytep data, std::size_t length);
    [[noreturn]] static void OnError(png_structp png, png_const_charp message);
    static void OnWarning(png_structp, png_const_charp) {}

    InputFile file_;
    ReaderLimits limits_;
    png_structp png_ = nullptr;
    png_infop pinfo_ = nullptr;
    std::string pngError_;
    bool cutShort_ = false;  // the file ended where libpng wanted more
    std::string chunkProblem_;
    std::uint64_t position_ = 0;       // bytes handed to libpng
    std::uint64_t nextChunk_ = 8;      // where the next chunk header starts, after the signature
    std::vector<std::uint8_t> image_;  // an interlaced image, whole
    std::vector<png_bytep> rowPointers_;
    bool decoded_ = false;
};

// Every chunk's declared length is checked against the file's size as its
// header goes by, before libpng sees it: libpng would otherwise allocate
// (and clear) as much as a chunk declares before finding the file too short.
void PngReader::OnRead(png_structp png, png_bytep data, std::size_t length)
{
    auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
    const std::uint64_t at = self->position_;
    if (self->file_.Read(data, length) != length) {
        self->cutShort_ = !self->file_.Failed();
        png_error(png, self->cutShort_ ? "the file ends early" : "cannot read the file");
    }
    self->position_ += length;
    if (at == self->nextChunk_ && length >= 8) {
        const std::uint64_t declared = std::uint64_t{data[0]} << 24 | data[1] << 16 | data[2] << 8 | data[3];
        const std::uint64_t end = at + 12 + declared;  // length, type, data, CRC
        if (end > static_cast<std::uint64_t>(self->file_.Size())) {
            self->cutShort_ = true;
            std::string type;
            for (int i = 4; i < 8; ++i)
                type += std::isalpha(data[i]) ? static_cast<char>(data[i]) : '?';
            self->chunkProblem_ =
                "its " + type + " chunk declares " + std::to_string(declared) + " bytes, more than the file holds";
            png_error(png, self->chunkProblem_.c_str());
        }
        self->nextChunk_ = end;
    }
}

void PngReader::OnError(png_structp png, png_const_charp message)
{
    auto* self = static_cast<PngReader*>(png_get_error_ptr(png));
    if (self->pngError_.empty())
        self->pngError_ = message;
    png_longjmp(png, 1);
}

bool PngReader::FailFromPng()
{
    const std::string& why = pngError_;
    if (cutShort_)
        return Fail(FormatErrorKind::Truncated, "truncated PNG: " + why);
    if (why.find("exceeds user limit") != std::string::npos || why.find("too large") != std::string::npos ||
        why.find("Insufficient memory") != std::string::npos || why.find("out of memory") != std::string::npos)
        return Fail(FormatErrorKind::TooLarge, "too large: " + why);
    return Fail(FormatErrorKind::Corrupt, "corrupt PNG: " + why);
}

bool PngReader::Open()
{
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (!png_ || !(pinfo_ = png_create_info_struct(png_)))
        return Fail(FormatErrorKind::TooLarge, "out of memory");
    if (!ReadHeader())
        return FailFromPng();
    TakeMetadata();

    const png_uint_32 width = png_get_image_width(png_, pinfo_);
    const png_uint_32 height = png_get_image_height(png_, pinfo_);
    const int depth = png_get_bit_depth(png_, pinfo_);
    const int stored = png_get_channels(png_, pinfo_);
    const std::uint64_t storedBytes = std::uint64_t{height} * (1 + (std::uint64_t{width} * stored * depth + 7) / 8);
    if (width > limits_.maxWidth || height > limits_.maxHeight || std::uint64_t{width} * height > limits_.maxPixels)
        return Fail(FormatErrorKind::TooLarge,
                    "too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (storedBytes / DeflateMaxRatio > static_cast<std::uint64_t>(file_.Size()))
        return Fail(FormatErrorKind::Truncated, "truncated PNG: the file is far too short for " +
                                                    std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (png_get_rowbytes(png_, pinfo_) != info_.RowBytes())
        return Fail(FormatErrorKind::Corrupt, "corrupt PNG: unexpected row size");
    if (info_.png.interlaced) {
        const std::uint64_t bytes = std::uint64_t{height} * info_.RowBytes();
        if (bytes > limits_.maxBufferedBytes)
            return Fail(FormatErrorKind::TooLarge, "too large: an interlaced PNG is decoded whole, and this one "
                                                   "would take " +
                                                       std::to_string(bytes >> 20) +
                                                       " MB; save it without interlacing");
    }
    totalRowBytes_ = std::uint64_t{height} * info_.RowBytes();
    return true;
}

// Reads up to the image data and sets the transformations. No object with a
// destructor lives here: libpng leaves by longjmp on an error.
bool PngReader::ReadHeader()
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_set_read_fn(png_, this, OnRead);
    // The size limits are checked once the header is read: libpng would
    // only call a file past them invalid.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png_, static_cast<png_alloc_size_t>(limits_.maxBlockBytes));
    png_set_chunk_cache_max(png_, 1000);
    // Unknown chunks that are safe to copy are kept, and the colour chunks
    // are kept as they are rather than applied.
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
    static const png_byte kept[] = "gAMA\0cHRM\0sRGB";
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS, kept, 3);
    png_read_info(png_, pinfo_);

    const int type = png_get_color_type(png_, pinfo_);
    const int depth = png_get_bit_depth(png_, pinfo_);
    info_.format = FileFormat::Png;
    info_.width = png_get_image_width(png_, pinfo_);
    info_.height = png_get_image_height(png_, pinfo_);
    info_.sourceBitsPerSample = depth;
    info_.fromPalette = type == PNG_COLOR_TYPE_PALETTE;
    info_.png.interlaced = png_get_interlace_type(png_, pinfo_) != PNG_INTERLACE_NONE;
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png_);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png_);
    // A tRNS chunk becomes an alpha channel: the transparency it gives stays.
    if (png_get_valid(png_, pinfo_, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png_);
    if (depth == 16) {
        const std::uint16_t probe = 1;
        if (*reinterpret_cast<const std::uint8_t*>(&probe) == 1)
            png_set_swap(png_);
    }
    if (info_.png.interlaced)
        png_set_interlace_handling(png_);
    png_read_update_info(png_, pinfo_);
    info_.channels = png_get_channels(png_, pinfo_);
    info_.bitsPerSample = png_get_bit_depth(png_, pinfo_);
    info_.extra = info_.channels == 2 || info_.channels == 4 ? ExtraSample::UnassociatedAlpha : ExtraSample::None;
    return true;
}

void PngReader::TakeMetadata()
{
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png_, pinfo_, &x, &y, &unit) && x > 0 && y > 0)
        info_.resolution = unit == PNG_RESOLUTION_METER ? Resolution{x / 100.0, y / 100.0, ResolutionUnit::Centimetre}
                                                        : Resolution{double(x), double(y), ResolutionUnit::None};
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png_, pinfo_, &name, &compression, &profile, &length) && profile)
        info_.metadata.icc.assign(profile, profile + length);
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png_, pinfo_, &exifLength, &exif) && exif)
        info_.metadata.exif.assign(exif, exif + exifLength);
    png_textp texts = nullptr;
    const int textCount = png_get_text(png_, pinfo_, &texts, nullptr);
    for (int i = 0; i < textCount; ++i) {
        const png_text& t = texts[i];
        const std::size_t length = t.compression >= PNG_ITXT_COMPRESSION_NONE ? t.itxt_length : t.text_length;
        if (std::strcmp(t.key, XmpKey) == 0 && t.text) {
            info_.metadata.xmp.assign(t.text, t.text + length);
            continue;
        }
        info_.png.texts.push_back({t.key, t.text ? std::string(t.text, length) : std::string(), t.lang ? t.lang : "",
                                   t.lang_key ? t.lang_key : "", t.compression});
    }
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = png_get_unknown_chunks(png_, pinfo_, &chunks);
    for (int i = 0; i < chunkCount; ++i) {
        PngChunk chunk;
        std::memcpy(chunk.type.data(), chunks[i].name, 4);
        chunk.data.assign(chunks[i].data, chunks[i].data + chunks[i].size);
        info_.png.chunks.push_back(std::move(chunk));
    }
}

// No object with a destructor lives here either.
bool PngReader::ReadRowsGuarded(std::uint8_t* buffer, std::uint32_t count)
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    const std::size_t rowBytes = info_.RowBytes();
    if (info_.png.interlaced) {
        if (!decoded_) {
            png_read_image(png_, rowPointers_.data());
            decoded_ = true;
        }
        std::memcpy(buffer, image_.data() + rowsRead_ * rowBytes, count * rowBytes);
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            png_read_row(png_, buffer + i * rowBytes, nullptr);
    }
    // The end of the image data holds its last checks (Adler-32, CRC).
    if (rowsRead_ + count == info_.height)
        png_read_end(png_, nullptr);
    return true;
}

bool PngReader::DoReadRows(std::uint8_t* buffer, std::uint32_t count)
{
    if (info_.png.interlaced && !decoded_ && image_.empty()) {
        image_.resize(std::size_t{info_.height} * info_.RowBytes());
        rowPointers_.resize(info_.height);
        for (std::uint32_t r = 0; r < info_.height; ++r)
            rowPointers_[r] = image_.data() + r * info_.RowBytes();
    }
    return ReadRowsGuarded(buffer, count) || FailFromPng();
}

}  // namespace

OpenedReader OpenPngReader(const std::string& path, InputFile&& file, const ReaderLimits& limits)
{
    return Started<PngReader, OpenedReader>(path, std::move(file), limits);
}

}  // namespace formats
