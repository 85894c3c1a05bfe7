// Writing JPEG files with libjpeg-turbo: baseline, 4:4:4, the quality asked
// for, JFIF density, and the EXIF, XMP, ICC and IPTC markers.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <vector>

#include "formats/OutputBuffer.h"
#include "formats/PhotoshopResources.h"
#include "formats/PerFormat.h"

namespace formats {

namespace {

// Encodes rows as a JPEG, with libjpeg filling OutputBuffer's space directly. Open prepares the
// metadata and scratch row, and StartGuarded sets the parameters and writes the header and
// markers. WriteRows may then be called repeatedly until the page's height is reached, and Finish
// completes the file. A libjpeg or write failure jumps back to the guarded method in progress, and
// the first error recorded makes later WriteRows and Finish calls fail.
constexpr std::size_t MaxMarkerData = 65533;                  // a marker's length field counts itself
constexpr char ExifHeader[] = "Exif\0";                       // 6 bytes with the string's own NUL
constexpr char XmpHeader[] = "http://ns.adobe.com/xap/1.0/";  // 29 bytes with its NUL
constexpr char PhotoshopHeader[] = "Photoshop 3.0";           // 14 bytes with its NUL

struct JpegHooks {
    // Must stay first, since WriterOf casts cinfo->err back to the enclosing JpegHooks.
    jpeg_error_mgr error;
    jpeg_destination_mgr destination;
    std::jmp_buf jump;
    class JpegWriter* writer;
};

class JpegWriter final : public ImageWriter {
public:
    JpegWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions& options)
        : name_(name), page_(page), options_(options), out_(fd)
    {
    }
    ~JpegWriter() override
    {
        if (created_)
            jpeg_destroy_compress(&cinfo_);
    }

    bool Open();
    bool WriteRows(const void* rows, std::uint32_t count) override;
    bool StartPage(const ImageInfo&) override { return Fail("a JPEG file holds one page"); }
    bool Finish() override;

private:
    bool StartGuarded();
    bool WriteGuarded(const std::uint8_t* rows, std::uint32_t count);
    bool FinishGuarded();
    void Marker(int code, const char* header, std::size_t headerBytes, const std::vector<std::uint8_t>& data);
    bool Fail(const std::string& problem)
    {
        // The first error is kept; later calls still return false but do not replace it.
        if (!error_)
            error_ = MakeError(FormatErrorKind::CannotOpen, name_,
                               jpegError_.empty() ? problem : problem + ": " + jpegError_);
        return false;
    }

    static void OnError(j_common_ptr cinfo);
    static void OnMessage(j_common_ptr, int) {}
    static void InitDestination(j_compress_ptr cinfo);
    static boolean EmptyBuffer(j_compress_ptr cinfo);
    static void TermDestination(j_compress_ptr cinfo);

    std::string name_;
    ImageInfo page_;
    WriteOptions options_;
    // Holds the descriptor without closing it, so that remains the caller's task.
    OutputBuffer out_;
    jpeg_compress_struct cinfo_{};
    JpegHooks hooks_{};
    bool created_ = false;
    std::string jpegError_;
    std::uint32_t rowsWritten_ = 0;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> photoshop_;
};

JpegWriter* WriterOf(j_common_ptr cinfo)
{
    return reinterpret_cast<JpegHooks*>(cinfo->err)->writer;
}

void JpegWriter::OnError(j_common_ptr cinfo)
{
    JpegWriter* self = WriterOf(cinfo);
    if (self->jpegError_.empty()) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        self->jpegError_ = text;
    }
    std::longjmp(self->hooks_.jump, 1);
}

void JpegWriter::InitDestination(j_compress_ptr cinfo)
{
    JpegWriter* self = WriterOf(reinterpret_cast<j_common_ptr>(cinfo));
    // Offers the whole space again, so this serves both the start and each emptied buffer.
    cinfo->dest->next_output_byte = self->out_.Data();
    cinfo->dest->free_in_buffer = self->out_.Space();
}

boolean JpegWriter::EmptyBuffer(j_compress_ptr cinfo)
{
    JpegWriter* self = WriterOf(reinterpret_cast<j_common_ptr>(cinfo));
    // libjpeg calls this with the buffer full and expects all of it to be written, whatever
    // free_in_buffer says.
    if (!self->out_.Write(self->out_.Data(), self->out_.Space())) {
        self->jpegError_ = "cannot write the file";
        std::longjmp(self->hooks_.jump, 1);
    }
    InitDestination(cinfo);
    return TRUE;
}

void JpegWriter::TermDestination(j_compress_ptr cinfo)
{
    JpegWriter* self = WriterOf(reinterpret_cast<j_common_ptr>(cinfo));
    // Only the filled part goes out: with 262144 bytes of space and 262000 free, that is 144
    // bytes. The flush is needed because Write may merely gather such a small piece.
    const std::size_t used = self->out_.Space() - cinfo->dest->free_in_buffer;
    if (!self->out_.Write(self->out_.Data(), used) || !self->out_.Flush()) {
        self->jpegError_ = "cannot write the file";
        std::longjmp(self->hooks_.jump, 1);
    }
}

bool JpegWriter::Open()
{
    hooks_.writer = this;
    cinfo_.err = jpeg_std_error(&hooks_.error);
    hooks_.error.error_exit = OnError;
    hooks_.error.emit_message = OnMessage;
    hooks_.destination.init_destination = InitDestination;
    hooks_.destination.empty_output_buffer = EmptyBuffer;
    hooks_.destination.term_destination = TermDestination;
    // An existing Photoshop block is written as it stands and the separate IPTC data is left out;
    // IPTC is wrapped in a new block only when there is none.
    photoshop_ = page_.metadata.photoshop.empty() && !page_.metadata.iptc.empty()
                     ? PhotoshopWithIptc(page_.metadata.iptc)
                     : page_.metadata.photoshop;
    // Sized here, outside the guarded code, for one row of 8-bit colour samples: 4000 RGB pixels
    // take 12000 bytes.
    row_.resize(std::size_t{page_.width} * page_.ColourChannels());
    if (!StartGuarded())
        return Fail("cannot start the file");
    return true;
}

void JpegWriter::Marker(int code, const char* header, std::size_t headerBytes, const std::vector<std::uint8_t>& data)
{
    // Data that does not fit in a single marker is dropped without an error. For EXIF the limit is
    // 65533 - 6 = 65527 bytes.
    if (data.empty() || data.size() > MaxMarkerData - headerBytes)
        return;
    // The declared length must equal the bytes written below, header included; libjpeg adds the
    // two bytes of the length field itself.
    jpeg_write_m_header(&cinfo_, code, static_cast<unsigned>(headerBytes + data.size()));
    for (std::size_t i = 0; i < headerBytes; ++i)
        jpeg_write_m_byte(&cinfo_, static_cast<unsigned char>(header[i]));
    for (std::uint8_t byte : data)
        jpeg_write_m_byte(&cinfo_, byte);
}

// No object with a destructor lives here: libjpeg leaves by longjmp.
bool JpegWriter::StartGuarded()
{
    if (setjmp(hooks_.jump))
        return false;
    jpeg_create_compress(&cinfo_);
    created_ = true;
    // Set after creation, which clears the struct apart from err and client_data.
    cinfo_.dest = &hooks_.destination;
    cinfo_.image_width = page_.width;
    cinfo_.image_height = page_.height;
    const bool grey = page_.ColourChannels() == 1;
    cinfo_.input_components = grey ? 1 : 3;
    cinfo_.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Derives the file's colour space from in_color_space, so that comes before, while quality and
    // sampling come after or would be overwritten.
    jpeg_set_defaults(&cinfo_);
    // TRUE keeps quantisation values within the 8 bits that baseline allows, even at the lowest
    // qualities.
    jpeg_set_quality(&cinfo_, std::clamp(options_.jpegQuality, 1, 100), TRUE);
    cinfo_.dct_method = JDCT_ISLOW;
    for (int c = 0; c < cinfo_.num_components; ++c)
        cinfo_.comp_info[c].h_samp_factor = cinfo_.comp_info[c].v_samp_factor = 1;  // 4:4:4
    const Resolution& r = page_.resolution;
    cinfo_.write_JFIF_header = TRUE;
    if (r.Known()) {
        // JFIF holds whole numbers: a fractional count per centimetre (a
        // PNG's 600 dpi is 236.22) is kept more closely in dots per inch.
        const bool wholeCentimetres =
            r.unit == ResolutionUnit::Centimetre && r.x == std::floor(r.x) && r.y == std::floor(r.y);
        // At 236.22 per centimetre, 236.22 * 2.54 = 599.9988 rounds to 600 per inch. A whole 100
        // per centimetre keeps its unit and a scale of 1.
        const double scale = r.unit == ResolutionUnit::Centimetre && !wholeCentimetres ? 2.54 : 1;
        cinfo_.density_unit = r.unit == ResolutionUnit::None ? 0 : wholeCentimetres ? 2 : 1;
        // The field has 16 bits, and the lower bound keeps a tiny density from rounding to zero.
        cinfo_.X_density = static_cast<UINT16>(std::clamp<long>(std::lround(r.x * scale), 1, 65535));
        cinfo_.Y_density = static_cast<UINT16>(std::clamp<long>(std::lround(r.y * scale), 1, 65535));
    }
    // Markers can be written only between this call and the first scanline.
    jpeg_start_compress(&cinfo_, TRUE);
    const Metadata& meta = page_.metadata;
    Marker(JPEG_APP0 + 1, ExifHeader, 6, meta.exif);
    Marker(JPEG_APP0 + 1, XmpHeader, sizeof XmpHeader, meta.xmp);
    // This call splits a long profile over several APP2 markers, so it needs no size limit like
    // Marker's.
    if (!meta.icc.empty())
        jpeg_write_icc_profile(&cinfo_, meta.icc.data(), static_cast<unsigned>(meta.icc.size()));
    Marker(JPEG_APP0 + 13, PhotoshopHeader, sizeof PhotoshopHeader, photoshop_);
    return true;
}

bool JpegWriter::WriteGuarded(const std::uint8_t* rows, std::uint32_t count)
{
    if (setjmp(hooks_.jump))
        return false;
    const std::size_t inRow = page_.RowBytes();
    const int colours = page_.ColourChannels();
    const std::size_t b = page_.BytesPerSample();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* row = rows + i * inRow;
        JSAMPROW scanline = const_cast<std::uint8_t*>(row);
        // 8-bit rows without extra channels go to libjpeg directly; 16-bit samples or an extra
        // channel such as alpha need the scratch row.
        if (b == 2 || page_.channels != colours) {
            // Colour samples only, 8 bits each.
            for (std::uint32_t x = 0; x < page_.width; ++x) {
                // The step covers all channels, but only the colours are copied. In 16-bit RGBA,
                // pixel 2 starts at byte 2 * 4 * 2 = 16.
                const std::uint8_t* pixel = row + x * page_.channels * b;
                if (b == 2)
                    SamplesTo8Bit(pixel, colours, row_.data() + x * colours);
                else
                    std::memcpy(row_.data() + x * colours, pixel, colours);
            }
            scanline = row_.data();
        }
        jpeg_write_scanlines(&cinfo_, &scanline, 1);
    }
    return true;
}

bool JpegWriter::WriteRows(const void* rows, std::uint32_t count)
{
    if (error_)
        return false;
    // Subtracting cannot wrap, because rowsWritten_ never exceeds the height, whereas adding a
    // huge count could. With 96 of 100 rows written, 5 more are refused.
    if (count > page_.height - rowsWritten_)
        return Fail("more rows than the page holds");
    if (!WriteGuarded(static_cast<const std::uint8_t*>(rows), count))
        return Fail("cannot write the rows");
    rowsWritten_ += count;
    return true;
}

bool JpegWriter::FinishGuarded()
{
    if (setjmp(hooks_.jump))
        return false;
    // Writes out the remaining data and calls TermDestination, which flushes the buffer.
    jpeg_finish_compress(&cinfo_);
    return true;
}

bool JpegWriter::Finish()
{
    if (error_)
        return false;
    // libjpeg treats missing scanlines as an error, so a short image is reported here with its row
    // count instead.
    if (rowsWritten_ != page_.height)
        return Fail("the image ended after " + std::to_string(rowsWritten_) + " of its rows");
    if (!FinishGuarded())
        return Fail("cannot complete the file");
    return true;
}

}  // namespace

CreatedWriter CreateJpegWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions& options)
{
    return Started<JpegWriter, CreatedWriter>(fd, name, page, options);
}

}  // namespace formats
