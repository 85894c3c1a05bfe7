// Writing PNG files with libpng: 8 or 16 bits, grey or RGB with or without
// alpha, the resolution, ICC profile, EXIF, XMP, text and colour chunks.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

#include "formats/OutputBuffer.h"
#include "formats/PerFormat.h"

namespace formats {

namespace {

constexpr char XmpKey[] = "XML:com.adobe.xmp";

// A keyword libpng writes: 1 to 79 printable Latin-1 characters, no
// leading, trailing or double space. A file read may hold others.
bool ValidKeyword(const std::string& key)
{
    if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ' ||
        key.find("  ") != std::string::npos)
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        // Where char is signed, the Latin-1 letter 0xE9 would be -23 and fail both ranges; as
        // unsigned it is 233 and passes. Codes 127 to 160 are refused.
        const auto u = static_cast<unsigned char>(c);
        return (u >= 32 && u <= 126) || u >= 161;
    });
}

// Open creates the libpng structs and writes what goes ahead of the pixels, WriteRows then takes
// the rows from top to bottom, and Finish ends the file once they are all in. libpng reports
// errors by longjmp, so the writing calls sit in the Guarded methods: these set the jump target
// and return false when it is hit, and their callers turn that into error_. Once error_ is set,
// WriteRows and Finish return false without touching libpng again.
class PngWriter final : public ImageWriter {
public:
    PngWriter(int fd, const std::string& name, const ImageInfo& page) : name_(name), page_(page), out_(fd) {}
    // libpng skips null pointers here, so this also works when Open failed halfway. It writes
    // nothing: the closing IEND chunk comes from Finish alone.
    ~PngWriter() override { png_destroy_write_struct(&png_, &pinfo_); }

    bool Open();
    bool WriteRows(const void* rows, std::uint32_t count) override;
    bool StartPage(const ImageInfo&) override { return Fail("a PNG file holds one page"); }
    bool Finish() override;

private:
    bool StartGuarded();
    bool WriteGuarded(const std::uint8_t* rows, std::uint32_t count);
    bool FinishGuarded();
    // Keeps the first failure, since later ones tend to follow from it, and adds libpng's reason
    // if there is one. When out_ refuses bytes during a row, the problem reads "cannot write the
    // rows: cannot write the file".
    bool Fail(const std::string& problem)
    {
        if (!error_)
            error_ =
                MakeError(FormatErrorKind::CannotOpen, name_, pngError_.empty() ? problem : problem + ": " + pngError_);
        return false;
    }

    static void OnWrite(png_structp png, png_bytep data, std::size_t length);
    static void OnFlush(png_structp) {}
    [[noreturn]] static void OnError(png_structp png, png_const_charp message);
    static void OnWarning(png_structp, png_const_charp) {}

    std::string name_;
    // A copy, and it must stay unchanged until the header is written: texts_ and chunks_ hold
    // pointers into its strings and data.
    ImageInfo page_;
    OutputBuffer out_;
    png_structp png_ = nullptr;
    png_infop pinfo_ = nullptr;
    std::string pngError_;
    // Samples a pixel in the file, 1 to 4. This is below page_.channels when the page has an extra
    // sample that is not alpha.
    int outChannels_ = 3;
    std::uint32_t rowsWritten_ = 0;
    // One row in the file's layout, refilled for each row written, so the caller's const rows are
    // never altered.
    std::vector<std::uint8_t> row_;
    // Kept alive until the header is written.
    std::vector<png_text> texts_;
    std::vector<png_unknown_chunk> chunks_;
    std::string xmpText_;
};

void PngWriter::OnWrite(png_structp png, png_bytep data, std::size_t length)
{
    auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
    // The callback returns nothing, so a failed write can only be reported through png_error,
    // which ends in OnError and does not come back here.
    if (!self->out_.Write(data, length))
        png_error(png, "cannot write the file");
}

void PngWriter::OnError(png_structp png, png_const_charp message)
{
    auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
    if (self->pngError_.empty())
        self->pngError_ = message;
    // libpng requires that an error handler does not return. The jump lands in the setjmp of the
    // Guarded method now running and skips the destructors of the frames between.
    png_longjmp(png, 1);
}

bool PngWriter::Open()
{
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (!png_ || !(pinfo_ = png_create_info_struct(png_)))
        return Fail("out of memory");
    // Grey gives 1, or 2 with alpha; RGB gives 3, or 4 with alpha. StartGuarded uses the number as
    // an index into its colour types.
    outChannels_ = page_.ColourChannels() + (page_.HasAlpha() ? 1 : 0);

    const Metadata& meta = page_.metadata;
    for (const PngText& t : page_.png.texts) {
        if (!ValidKeyword(t.key))
            continue;
        png_text text{};
        text.compression = t.compression;
        text.key = const_cast<char*>(t.key.c_str());
        text.text = const_cast<char*>(t.text.c_str());
        // From this value up the text is an iTXt chunk, which alone has a language and a
        // translated keyword and keeps its length in a field of its own; lower values are tEXt and
        // zTXt.
        if (t.compression >= PNG_ITXT_COMPRESSION_NONE) {
            text.itxt_length = t.text.size();
            text.lang = const_cast<char*>(t.language.c_str());
            text.lang_key = const_cast<char*>(t.translatedKey.c_str());
        } else {
            text.text_length = t.text.size();
        }
        texts_.push_back(text);
    }
    std::string xmp(meta.xmp.begin(), meta.xmp.end());
    if (!meta.xmp.empty()) {
        png_text text{};
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<char*>(XmpKey);
        text.text = reinterpret_cast<char*>(const_cast<std::uint8_t*>(meta.xmp.data()));
        text.itxt_length = meta.xmp.size();
        text.lang = const_cast<char*>("");
        text.lang_key = const_cast<char*>("");
        texts_.push_back(text);
    }
    // The XMP packet is text: it must end where its bytes do.
    xmpText_ = std::move(xmp);
    // The XMP entry was pushed last, so back() is that entry. It is pointed at the string because
    // a std::string ends in a zero byte, which the byte vector does not.
    if (!meta.xmp.empty())
        texts_.back().text = xmpText_.data();
    for (const PngChunk& c : page_.png.chunks) {
        png_unknown_chunk chunk{};
        std::memcpy(chunk.name, c.type.data(), 4);
        chunk.data = const_cast<png_bytep>(c.data.data());
        chunk.size = c.data.size();
        // Places the chunks straight after IHDR, ahead of any palette or image data, where PNG
        // requires gAMA, cHRM and sRGB to be.
        chunk.location = PNG_HAVE_IHDR;
        chunks_.push_back(chunk);
    }
    if (!StartGuarded())
        return Fail("cannot start the file");
    return true;
}

// No object with a destructor lives here: libpng leaves by longjmp.
bool PngWriter::StartGuarded()
{
    // Returns 0 when called and 1 when OnError jumps back. Each Guarded method needs its own,
    // because a jump into a function that has already returned is undefined.
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_set_write_fn(png_, this, OnWrite, OnFlush);
    // A profile that libpng finds fault with is left out, not fatal.
    png_set_benign_errors(png_, 1);
    // Indexed by outChannels_; entry 0 only fills the place of a count that does not occur.
    const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                         PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_IHDR(png_, pinfo_, page_.width, page_.height, page_.bitsPerSample, types[outChannels_], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const Resolution& r = page_.resolution;
    if (r.Known()) {
        // PNG stores whole pixels per metre: 300 per inch is 300 / 0.0254 = 11811.02, written as
        // 11811. Without a unit the numbers go in unscaled and give only the pixel's aspect ratio.
        const double perMetre = r.unit == ResolutionUnit::Inch         ? 1 / 0.0254
                                : r.unit == ResolutionUnit::Centimetre ? 100
                                                                       : 1;
        png_set_pHYs(png_, pinfo_, static_cast<png_uint_32>(std::lround(r.x * perMetre)),
                     static_cast<png_uint_32>(std::lround(r.y * perMetre)),
                     r.unit == ResolutionUnit::None ? PNG_RESOLUTION_UNKNOWN : PNG_RESOLUTION_METER);
    }
    const Metadata& meta = page_.metadata;
    if (!meta.icc.empty())
        png_set_iCCP(png_, pinfo_, "ICC profile", PNG_COMPRESSION_TYPE_BASE, meta.icc.data(),
                     static_cast<png_uint_32>(meta.icc.size()));
    if (!meta.exif.empty())
        png_set_eXIf_1(png_, pinfo_, static_cast<png_uint_32>(meta.exif.size()),
                       const_cast<png_bytep>(meta.exif.data()));
    if (!texts_.empty())
        png_set_text(png_, pinfo_, texts_.data(), static_cast<int>(texts_.size()));
    if (!chunks_.empty()) {
        // By default libpng writes only those unknown chunks whose names mark them as safe to
        // copy, by a lowercase last letter. gAMA, cHRM and sRGB end in a capital and would be
        // dropped.
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png_, pinfo_, chunks_.data(), static_cast<int>(chunks_.size()));
    }
    png_write_info(png_, pinfo_);
    // PNG stores 16-bit samples high byte first, while the rows are native-endian. The probe's
    // first byte is 1 on a little-endian machine, and only there are the bytes swapped.
    if (page_.bitsPerSample == 16) {
        const std::uint16_t probe = 1;
        if (*reinterpret_cast<const std::uint8_t*>(&probe) == 1)
            png_set_swap(png_);
    }
    return true;
}

bool PngWriter::WriteGuarded(const std::uint8_t* rows, std::uint32_t count)
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    const std::size_t inRow = page_.RowBytes();
    const std::size_t b = page_.BytesPerSample();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* row = rows + i * inRow;
        // For 8-bit RGB with a non-alpha extra sample, channels is 4 and outChannels_ is 3: pixel
        // x is read at 4x and written at 3x, which leaves out the fourth byte.
        if (outChannels_ != page_.channels) {
            // An extra sample that is not alpha has no place in a PNG.
            for (std::uint32_t x = 0; x < page_.width; ++x)
                std::memcpy(row_.data() + x * outChannels_ * b, row + x * page_.channels * b, outChannels_ * b);
        } else {
            std::memcpy(row_.data(), row, inRow);  // libpng swaps 16-bit samples in place
        }
        png_write_row(png_, row_.data());
    }
    return true;
}

bool PngWriter::WriteRows(const void* rows, std::uint32_t count)
{
    if (error_)
        return false;
    // Subtracting cannot wrap, as rowsWritten_ never passes the height, whereas adding count to it
    // could. With 90 of 100 rows written, 10 more are taken and 11 are refused.
    if (count > page_.height - rowsWritten_)
        return Fail("more rows than the page holds");
    // Sized for the input row, which is at least as long as the row written.
    row_.resize(page_.RowBytes());
    if (!WriteGuarded(static_cast<const std::uint8_t*>(rows), count))
        return Fail("cannot write the rows");
    rowsWritten_ += count;
    return true;
}

bool PngWriter::FinishGuarded()
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    // Every chunk went ahead of the image data; libpng 1.6.39 would write
    // eXIf a second time here if it were given the info.
    png_write_end(png_, nullptr);
    return true;
}

bool PngWriter::Finish()
{
    if (error_)
        return false;
    // Checked first because libpng cannot properly end an image that lacks rows.
    if (rowsWritten_ != page_.height)
        return Fail("the image ended after " + std::to_string(rowsWritten_) + " of its rows");
    // The flush comes after IEND, so that the last bytes libpng handed to OnWrite leave the buffer
    // too. Its failure counts as a failed file.
    if (!FinishGuarded() || !out_.Flush())
        return Fail("cannot complete the file");
    return true;
}

}  // namespace

CreatedWriter CreatePngWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions&)
{
    return Started<PngWriter, CreatedWriter>(fd, name, page);
}

}  // namespace formats
