// Reading JPEG files with libjpeg-turbo, a few scanlines at a time.
// Progressive files keep their coefficients for the whole image in memory
// while they decode (libjpeg's way); that is held to maxBufferedBytes.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

#include "formats/PhotoshopResources.h"
#include "formats/PerFormat.h"

namespace formats {

namespace {

// Decodes a JPEG by feeding libjpeg from InputFile's buffer and handing out rows on request. Open
// installs the callbacks, StartGuarded reads the header, applies the limits and starts decoding,
// and TakeMarkers then collects the metadata; DoReadRows delivers pixels through ReadGuarded. When
// libjpeg fails inside a guarded method, OnError notes the text and kind and jumps back to that
// method's setjmp. FailFromJpeg turns those notes into the reader's error once the guarded frame
// has returned.
constexpr int MaxScans = 1000;                                // a progressive file with more is taken as hostile
constexpr char ExifHeader[] = "Exif\0";                       // and one more NUL: 6 bytes
constexpr char XmpHeader[] = "http://ns.adobe.com/xap/1.0/";  // and its NUL: 29 bytes
constexpr char PhotoshopHeader[] = "Photoshop 3.0";           // and its NUL: 14 bytes

// The error manager, the source and the progress monitor, with a way back
// to the reader.
struct JpegHooks {
    // Must stay the first member: cinfo->err points here, and ReaderOf casts that address back to
    // the whole JpegHooks.
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    class JpegReader* reader;
};

class JpegReader final : public ImageReader {
public:
    JpegReader(const std::string& path, InputFile&& file, const ReaderLimits& limits)
        : file_(std::move(file)), limits_(limits)
    {
        name_ = path;
    }
    ~JpegReader() override
    {
        // Stays false when creation itself failed, as there is then nothing for libjpeg to
        // destroy.
        if (created_)
            jpeg_destroy_decompress(&cinfo_);
    }

    bool Open();

private:
    bool DoReadRows(std::uint8_t* buffer, std::uint32_t count) override;
    bool StartGuarded();
    bool ReadGuarded(std::uint8_t* buffer, std::uint32_t count);
    void TakeMarkers();
    bool FailFromJpeg();
    bool Fail(FormatErrorKind kind, const std::string& problem)
    {
        error_ = MakeError(kind, name_, problem);
        return false;
    }

    static void OnError(j_common_ptr cinfo);
    static void OnMessage(j_common_ptr cinfo, int level);
    static void OnProgress(j_common_ptr cinfo);
    static void InitSource(j_decompress_ptr) {}
    static boolean FillInput(j_decompress_ptr cinfo);
    static void SkipInput(j_decompress_ptr cinfo, long bytes);
    static void TermSource(j_decompress_ptr) {}

    InputFile file_;
    ReaderLimits limits_;
    jpeg_decompress_struct cinfo_{};
    JpegHooks hooks_{};
    bool created_ = false;
    FormatErrorKind failKind_ = FormatErrorKind::Corrupt;
    std::string jpegError_;
};

JpegReader* ReaderOf(j_common_ptr cinfo)
{
    return reinterpret_cast<JpegHooks*>(cinfo->err)->reader;
}

void JpegReader::OnError(j_common_ptr cinfo)
{
    JpegReader* self = ReaderOf(cinfo);
    // Keeps the first message and its kind, so text already set by an earlier failure is not
    // replaced.
    if (self->jpegError_.empty()) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        self->jpegError_ = text;
        const int code = cinfo->err->msg_code;
        if (code == JERR_NO_IMAGE)
            self->failKind_ = FormatErrorKind::Truncated;
        else if (code == JERR_OUT_OF_MEMORY || code == JERR_IMAGE_TOO_BIG || code == JERR_WIDTH_OVERFLOW ||
                 code == JERR_VIRTUAL_BUG)
            self->failKind_ = FormatErrorKind::TooLarge;
        else if (code == JERR_BAD_PRECISION || code == JERR_CONVERSION_NOTIMPL || code == JERR_NOT_COMPILED ||
                 code == JERR_ARITH_NOTIMPL)
            self->failKind_ = FormatErrorKind::Unsupported;
    }
    // libjpeg requires that error_exit never returns; the jump lands in whichever guarded method
    // last called setjmp.
    std::longjmp(self->hooks_.jump, 1);
}

// A file cut short, or entropy-coded data that libjpeg can only guess past,
// is an error here: libjpeg would go on and fill the rest with grey.
void JpegReader::OnMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings, the others are trace messages. Warnings not named below are
    // ignored and decoding goes on.
    if (level >= 0)
        return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF) {
        // Set before error_exit because OnError has no case for this warning code and leaves the
        // kind as it finds it.
        ReaderOf(cinfo)->failKind_ = FormatErrorKind::Truncated;
        (*cinfo->err->error_exit)(cinfo);
    }
    if (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC || code == JWRN_NOT_SEQUENTIAL ||
        code == JWRN_BOGUS_PROGRESSION || code == JWRN_HUFF_BAD_CODE)
        (*cinfo->err->error_exit)(cinfo);
}

void JpegReader::OnProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // Every scan can cost a pass over the whole image, so a small file could ask for a great deal
    // of work. Scan 1000 is still accepted and scan 1001 stops the decode, with failKind_ left at
    // Corrupt.
    if (d->is_decompressor && d->input_scan_number > MaxScans) {
        ReaderOf(cinfo)->jpegError_ = "more than " + std::to_string(MaxScans) + " scans";
        std::longjmp(ReaderOf(cinfo)->hooks_.jump, 1);
    }
}

boolean JpegReader::FillInput(j_decompress_ptr cinfo)
{
    JpegReader* self = ReaderOf(reinterpret_cast<j_common_ptr>(cinfo));
    // libjpeg reads straight from InputFile's buffer, without a copy. That holds because it asks
    // for more only after using up the previous block.
    const auto [bytes, size] = self->file_.NextBlock();
    if (size == 0) {
        // As libjpeg's own sources do: warn, then end the data with EOI.
        static const JOCTET end[2] = {0xFF, JPEG_EOI};
        // The warning passes through OnMessage, which marks the file as truncated and jumps out.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        cinfo->src->next_input_byte = end;
        cinfo->src->bytes_in_buffer = 2;
        return TRUE;
    }
    cinfo->src->next_input_byte = bytes;
    cinfo->src->bytes_in_buffer = size;
    return TRUE;
}

void JpegReader::SkipInput(j_decompress_ptr cinfo, long bytes)
{
    while (bytes > 0) {
        // With 20000 bytes buffered and 100000 to skip, the first round leaves 80000, a full
        // 65536-byte block leaves 14464, and the block after that is advanced by 14464. A zero or
        // negative count does nothing.
        if (static_cast<long>(cinfo->src->bytes_in_buffer) >= bytes) {
            cinfo->src->next_input_byte += bytes;
            cinfo->src->bytes_in_buffer -= static_cast<std::size_t>(bytes);
            return;
        }
        bytes -= static_cast<long>(cinfo->src->bytes_in_buffer);
        cinfo->src->bytes_in_buffer = 0;
        FillInput(cinfo);
    }
}

bool JpegReader::FailFromJpeg()
{
    if (failKind_ == FormatErrorKind::Truncated)
        return Fail(failKind_, "truncated JPEG: the file ends before its image data does");
    if (failKind_ == FormatErrorKind::Unsupported)
        return Fail(failKind_, "a JPEG kind Tessaro does not read: " + jpegError_);
    if (failKind_ == FormatErrorKind::TooLarge)
        return Fail(failKind_, "too large: " + jpegError_);
    return Fail(failKind_, "corrupt JPEG: " + jpegError_);
}

// No object with a destructor lives here: libjpeg leaves by longjmp.
bool JpegReader::StartGuarded()
{
    // setjmp returns 0 on the first pass and 1 when OnError or OnProgress jumps back.
    if (setjmp(hooks_.jump))
        return false;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    cinfo_.mem->max_memory_to_use = static_cast<long>(limits_.maxBufferedBytes);
    // Creation clears the struct apart from err and client_data, so the source, the progress
    // monitor and the memory limit can be set only after it.
    cinfo_.src = &hooks_.source;
    cinfo_.progress = &hooks_.progress;
    // Must come before jpeg_read_header, which otherwise skips these markers. 0xFFFF is long
    // enough to keep any marker whole.
    jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo_, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&cinfo_, JPEG_APP0 + 13, 0xFFFF);
    jpeg_read_header(&cinfo_, TRUE);
    // This refusal and the size check below return with jpegError_ empty, which is how Open tells
    // them from a failure inside libjpeg.
    if (cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK) {
        failKind_ = FormatErrorKind::Unsupported;
        return false;
    }
    // The header has given the dimensions, but the large working buffers are allocated only in
    // jpeg_start_decompress, so an oversized image is turned away first.
    if (cinfo_.image_width > limits_.maxWidth || cinfo_.image_height > limits_.maxHeight ||
        std::uint64_t{cinfo_.image_width} * cinfo_.image_height > limits_.maxPixels) {
        failKind_ = FormatErrorKind::TooLarge;
        return false;
    }
    // Grey stays at one component; everything else that gets this far is converted to RGB, so rows
    // have one or three channels.
    cinfo_.out_color_space = cinfo_.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    cinfo_.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo_);
    return true;
}

bool JpegReader::Open()
{
    hooks_.reader = this;
    // jpeg_std_error fills in every handler, so the two replacements must follow it, and err must
    // be set before the decompressor is created.
    cinfo_.err = jpeg_std_error(&hooks_.error);
    hooks_.error.error_exit = OnError;
    hooks_.error.emit_message = OnMessage;
    hooks_.source.init_source = InitSource;
    hooks_.source.fill_input_buffer = FillInput;
    hooks_.source.skip_input_data = SkipInput;
    hooks_.source.resync_to_restart = jpeg_resync_to_restart;
    hooks_.source.term_source = TermSource;
    hooks_.progress.progress_monitor = OnProgress;
    if (!StartGuarded()) {
        // created_ guards the read of cinfo_, and the empty jpegError_ shows that StartGuarded
        // refused the colour space itself.
        if (created_ && (cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK) &&
            jpegError_.empty())
            return Fail(FormatErrorKind::Unsupported,
                        "a CMYK JPEG, which Tessaro does not filter: convert it to RGB first");
        if (jpegError_.empty() && failKind_ == FormatErrorKind::TooLarge)
            return Fail(FormatErrorKind::TooLarge, "too large: " + std::to_string(cinfo_.image_width) + " x " +
                                                       std::to_string(cinfo_.image_height) + " pixels");
        return FailFromJpeg();
    }
    info_.format = FileFormat::Jpeg;
    // The output fields are valid only after jpeg_start_decompress.
    info_.width = cinfo_.output_width;
    info_.height = cinfo_.output_height;
    info_.channels = cinfo_.output_components;
    info_.bitsPerSample = 8;
    info_.sourceBitsPerSample = 8;
    info_.jpeg.progressive = cinfo_.progressive_mode;
    info_.jpeg.jfif = cinfo_.saw_JFIF_marker;
    // A zero density carries no usable resolution and is passed over. Unit 0 means the two numbers
    // give only the pixel aspect ratio.
    if (cinfo_.saw_JFIF_marker && cinfo_.X_density > 0 && cinfo_.Y_density > 0)
        info_.resolution = {double(cinfo_.X_density), double(cinfo_.Y_density),
                            cinfo_.density_unit == 1   ? ResolutionUnit::Inch
                            : cinfo_.density_unit == 2 ? ResolutionUnit::Centimetre
                                                       : ResolutionUnit::None};
    // Has to run before jpeg_finish_decompress, which releases the saved markers.
    TakeMarkers();
    totalRowBytes_ = std::uint64_t{info_.height} * info_.RowBytes();
    return true;
}

void JpegReader::TakeMarkers()
{
    Metadata& meta = info_.metadata;
    // The list is in file order, and the empty() tests let the first marker with content win. APP1
    // carries both EXIF and XMP, so the header decides: a 1000-byte EXIF marker stores 994 bytes
    // after its 6-byte header.
    for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m; m = m->next) {
        const auto has = [&](const char* header, std::size_t size) {
            return m->data_length >= size && std::memcmp(m->data, header, size) == 0;
        };
        if (m->marker == JPEG_APP0 + 1 && meta.exif.empty() && has(ExifHeader, 6))
            meta.exif.assign(m->data + 6, m->data + m->data_length);
        else if (m->marker == JPEG_APP0 + 1 && meta.xmp.empty() && has(XmpHeader, sizeof XmpHeader))
            meta.xmp.assign(m->data + sizeof XmpHeader, m->data + m->data_length);
        else if (m->marker == JPEG_APP0 + 13 && meta.photoshop.empty() && has(PhotoshopHeader, sizeof PhotoshopHeader))
            meta.photoshop.assign(m->data + sizeof PhotoshopHeader, m->data + m->data_length);
    }
    meta.iptc = IptcFromPhotoshop(meta.photoshop);
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    // jpeg_read_icc_profile reports a malformed chunk sequence as a warning only.
    if (jpeg_read_icc_profile(&cinfo_, &icc, &iccLength) && icc) {
        // The profile is joined from its APP2 chunks into malloc memory that the caller owns,
        // hence the copy and the free.
        meta.icc.assign(icc, icc + iccLength);
        std::free(icc);
    }
}

bool JpegReader::ReadGuarded(std::uint8_t* buffer, std::uint32_t count)
{
    if (setjmp(hooks_.jump))
        return false;
    const std::size_t rowBytes = info_.RowBytes();
    for (std::uint32_t done = 0; done < count;) {
        JSAMPROW row = buffer + done * rowBytes;
        // One row is asked for at a time, and the returned count moves the target on by that many
        // rows.
        done += jpeg_read_scanlines(&cinfo_, &row, 1);
    }
    // rowsRead_ counts the rows before this batch: at height 100, with 96 read and 4 asked for,
    // this finishes the file. Finishing reads on to the end-of-image marker, so a failure there
    // also fails this call.
    if (rowsRead_ + count == info_.height)
        jpeg_finish_decompress(&cinfo_);
    return true;
}

bool JpegReader::DoReadRows(std::uint8_t* buffer, std::uint32_t count)
{
    // The error strings are built only after ReadGuarded has returned, so no jump can pass over
    // them.
    return ReadGuarded(buffer, count) || FailFromJpeg();
}

}  // namespace

OpenedReader OpenJpegReader(const std::string& path, InputFile&& file, const ReaderLimits& limits)
{
    return Started<JpegReader, OpenedReader>(path, std::move(file), limits);
}

}  // namespace formats
