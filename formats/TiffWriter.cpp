// Writing TIFF files with libtiff: the input's compression, strips or tiles,
// resolution and metadata; several pages; BigTIFF when the output may pass
// 4 GiB.
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "formats/ExifIfd.h"
#include "formats/PerFormat.h"
#include "formats/TiffSupport.h"

namespace formats {

namespace {

// libtiff's raw buffer for one strip: encoded data goes to the file each
// time it fills, so a page in a single strip takes no more memory than this.
constexpr tmsize_t WriteBufferBytes = 1 << 20;

// What an output of 4 GiB or more needs BigTIFF for, with room for LZW's
// worst case (codes up to 1.5 times the bytes they stand for) and metadata.
constexpr std::uint64_t ClassicLimit = (std::uint64_t{4} << 30) - (std::uint64_t{64} << 20);

// Says whether a page may keep its input's compression. JPEG is not listed because SetUpPage
// decides on it separately; a scheme that is not listed, or not built into libtiff, is replaced by
// Deflate there.
bool Writable(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA: return TIFFIsCODECConfigured(compression);
    default: return false;
    }
}

// Writes pages through one libtiff handle. Open settles classic or BigTIFF and the byte order for
// the whole file and sets up the first page; WriteRows takes rows from top to bottom, StartPage
// ends one page and begins the next, and Finish must come last. On a page in strips the rows go
// straight to libtiff, on a tiled one they gather in tileRows_ until FlushTileRow writes them.
// Once error_ is set, these calls return false.
class TiffWriter final : public ImageWriter {
public:
    TiffWriter(int fd, const std::string& name, const ImageInfo& firstPage, const WriteOptions& options)
        : fd_(fd), name_(name), options_(options), page_(firstPage)
    {
    }
    ~TiffWriter() override
    {
        // Still open only when Finish was not called or failed before its close. This closes the
        // duplicate descriptor, not fd_.
        if (tif_)
            TIFFClose(tif_);
    }

    bool Open();
    bool WriteRows(const void* rows, std::uint32_t count) override;
    bool StartPage(const ImageInfo& page) override;
    bool Finish() override;

private:
    bool SetUpPage(const ImageInfo& page);
    bool EndPage();
    bool FlushTileRow();
    bool Fail(const std::string& problem)
    {
        const std::string why = messages_.error.empty() ? problem : problem + ": " + messages_.error;
        error_ = MakeError(FormatErrorKind::CannotOpen, name_, why);
        return false;
    }

    // Not closed by this class; Finish uses it for the EXIF data after libtiff has closed its own
    // duplicate.
    int fd_;
    std::string name_;
    WriteOptions options_;
    TiffMessages messages_;
    TIFF* tif_ = nullptr;
    bool bigTiff_ = false;
    bool finished_ = false;
    ImageInfo page_;
    int pageIndex_ = 0;
    std::uint32_t rowsWritten_ = 0;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> exifPages_;  // page, EXIF block
    // Empty on a page in strips, which is how WriteRows tells the two layouts apart.
    std::vector<std::uint8_t> tileRows_;                                // a row of tiles being gathered
    std::vector<std::uint8_t> tile_;
    std::vector<std::uint8_t> row_;  // a copy of the caller's row when libtiff would change it
    bool rowIsChanged_ = false;
};

bool TiffWriter::Open()
{
    const ImageInfo& page = page_;
    // Without a total (0), the first page alone is counted.
    const std::uint64_t total =
        options_.totalRowBytes ? options_.totalRowBytes : page.height * std::uint64_t{page.RowBytes()};
    // Auto reckons with 1.5 times the row bytes, dividing first so that the product does not
    // overflow. ClassicLimit is 4096 - 64 = 4032 MiB, so without EXIF 2688 MiB of rows still make
    // a classic file (2688 * 1.5 = 4032), while 3000 MiB make a BigTIFF.
    bigTiff_ = options_.bigTiff == BigTiff::Always ||
               (options_.bigTiff == BigTiff::Auto && total / 2 * 3 + page.metadata.exif.size() > ClassicLimit);
    // The byte order of the EXIF block, so that its directories copy as they are.
    std::string mode = "w";
    if (bigTiff_)
        mode += '8';
    // The mode ends up as "wl" for a little-endian classic file or "w8b" for a big-endian BigTIFF.
    mode += ExifIsBigEndian(page.metadata.exif) ? 'b' : 'l';
    // TIFFClose closes the descriptor it was given, and fd_ is needed after that, hence the
    // duplicate.
    const int own = dup(fd_);
    if (own < 0)
        return Fail("cannot write the file");
    tif_ = OpenTiffHandle(own, name_, mode.c_str(), messages_, std::uint64_t{1} << 31);
    if (!tif_)
        return Fail("libtiff cannot start the file");
    // Passes a copy because page refers to page_, which SetUpPage assigns to.
    return SetUpPage(ImageInfo(page));
}

// Fills a new directory. TIFFWriteDirectory leaves an empty one behind, so each page sets its tags
// again. The compression must come before the predictor and JPEG tags, which libtiff knows only
// once the codec is chosen, and size, depth and channels before the default strip size is asked
// for. Results of TIFFSetField are not tested one by one; the look at messages_.error near the end
// catches reported errors.
bool TiffWriter::SetUpPage(const ImageInfo& page)
{
    page_ = page;
    rowsWritten_ = 0;
    const TiffLayout& in = page.tiff;
    const bool fromTiff = page.format == FileFormat::Tiff;
    const bool grey = page.ColourChannels() == 1;
    TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(page.bitsPerSample));
    TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(page.channels));
    TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (page.extra != ExtraSample::None) {
        const std::uint16_t kind = page.extra == ExtraSample::AssociatedAlpha     ? EXTRASAMPLE_ASSOCALPHA
                                   : page.extra == ExtraSample::UnassociatedAlpha ? EXTRASAMPLE_UNASSALPHA
                                                                                  : EXTRASAMPLE_UNSPECIFIED;
        TIFFSetField(tif_, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }

    // As the input was, where libtiff can write it; JPEG only when asked,
    // anything else as Deflate.
    std::uint16_t compression = COMPRESSION_ADOBE_DEFLATE;
    std::uint16_t predictor = PREDICTOR_HORIZONTAL;
    const bool jpeg = fromTiff && in.compression == COMPRESSION_JPEG && options_.tiffJpeg && page.bitsPerSample == 8 &&
                      page.extra == ExtraSample::None;
    if (jpeg) {
        compression = COMPRESSION_JPEG;
        predictor = PREDICTOR_NONE;
    } else if (fromTiff && Writable(in.compression)) {
        // Both Deflate codes stand for the same encoding; the Adobe one is written for either.
        compression = in.compression == COMPRESSION_DEFLATE ? COMPRESSION_ADOBE_DEFLATE : in.compression;
        predictor = in.predictor == PREDICTOR_HORIZONTAL ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE;
    }
    TIFFSetField(tif_, TIFFTAG_COMPRESSION, compression);
    if (jpeg) {
        TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_YCBCR);
        TIFFSetField(tif_, TIFFTAG_JPEGQUALITY, options_.jpegQuality);
        if (!grey) {
            // Without subsampling a JPEG block row is 8 lines high, which the strip height below
            // relies on. The rows handed over are RGB, and the colour mode makes the codec convert
            // them.
            TIFFSetField(tif_, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
            TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
    } else {
        TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        if (compression != COMPRESSION_NONE && compression != COMPRESSION_PACKBITS)
            TIFFSetField(tif_, TIFFTAG_PREDICTOR, predictor);
    }

    // TIFF wants tile sides in multiples of 16; with other sizes the page goes into strips.
    const bool tiled =
        fromTiff && in.tileWidth > 0 && in.tileHeight > 0 && in.tileWidth % 16 == 0 && in.tileHeight % 16 == 0;
    if (tiled) {
        TIFFSetField(tif_, TIFFTAG_TILEWIDTH, in.tileWidth);
        TIFFSetField(tif_, TIFFTAG_TILELENGTH, in.tileHeight);
    } else {
        std::uint32_t rows = fromTiff && in.rowsPerStrip > 0 ? in.rowsPerStrip : TIFFDefaultStripSize(tif_, 0);
        // JPEG strips before the last must hold whole blocks of 8 lines: 20 rows become 24, and 3
        // become 8. The cut to the page height below may break the multiple, as it then leaves a
        // single strip.
        if (jpeg)
            rows = std::max<std::uint32_t>(8, (rows + 7) / 8 * 8);
        TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, std::min(rows, std::max<std::uint32_t>(page.height, 1)));
    }

    if (page.resolution.Known()) {
        TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(page.resolution.x));
        TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(page.resolution.y));
        TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT,
                     page.resolution.unit == ResolutionUnit::Inch         ? RESUNIT_INCH
                     : page.resolution.unit == ResolutionUnit::Centimetre ? RESUNIT_CENTIMETER
                                                                          : RESUNIT_NONE);
    }
    if (fromTiff && in.orientation != ORIENTATION_TOPLEFT)
        TIFFSetField(tif_, TIFFTAG_ORIENTATION, in.orientation);
    const Metadata& meta = page.metadata;
    if (!meta.icc.empty())
        TIFFSetField(tif_, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(meta.icc.size()), meta.icc.data());
    if (!meta.xmp.empty())
        TIFFSetField(tif_, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(meta.xmp.size()), meta.xmp.data());
    if (!meta.photoshop.empty())
        TIFFSetField(tif_, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(meta.photoshop.size()), meta.photoshop.data());
    if (!meta.iptc.empty()) {
        // The tag counts 32-bit words where libtiff takes it as LONG.
        const TIFFField* field = TIFFFieldWithTag(tif_, TIFFTAG_RICHTIFFIPTC);
        const int unit = field ? std::max(1, TIFFFieldSetGetSize(field)) : 1;
        std::vector<std::uint8_t> padded = meta.iptc;
        // Rounds up to whole units with zeros: 10 bytes at a unit of 4 become 12, and the count
        // passed is 3. libtiff copies the data, so padded may go out of scope.
        padded.resize((padded.size() + unit - 1) / unit * unit, 0);
        TIFFSetField(tif_, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(padded.size() / unit), padded.data());
    }
    if (fromTiff)
        for (const TiffText& text : in.texts)
            TIFFSetField(tif_, text.tag, text.value.c_str());
    // The file has one byte order, fixed by the first page. A block in the other order is left
    // out, since its directories could not be copied as they are.
    if (!meta.exif.empty() && ExifIsBigEndian(meta.exif) == (TIFFIsBigEndian(tif_) != 0)) {
        // Pointers filled in once the file is written.
        const std::vector<std::uint8_t>& exif = meta.exif;
        const ExifDirectories directories = ExifDirectoriesOf(exif);
        if (directories.exif || directories.gps)
            exifPages_.emplace_back(pageIndex_, exif);
        if (directories.exif)
            TIFFSetField(tif_, TIFFTAG_EXIFIFD, std::uint64_t{0});
        if (directories.gps)
            TIFFSetField(tif_, TIFFTAG_GPSIFD, std::uint64_t{0});
    }
    // Read back instead of using predictor, because a codec without the tag does not take it: the
    // lookup then fails and predictorSet stays PREDICTOR_NONE.
    std::uint16_t predictorSet = PREDICTOR_NONE;
    TIFFGetField(tif_, TIFFTAG_PREDICTOR, &predictorSet);
    rowIsChanged_ = predictorSet != PREDICTOR_NONE || (TIFFIsByteSwapped(tif_) && page.bitsPerSample == 16) ||
                    compression == COMPRESSION_JPEG;
    if (!TIFFWriteBufferSetup(tif_, nullptr, WriteBufferBytes) || !messages_.error.empty())
        return Fail("cannot set up the page");
    if (tiled) {
        // Zeros pad what lies right of the page and below it. The width is rounded up to whole
        // tiles: 1000 pixels in tiles of 256 make rows of 1024.
        tileRows_.assign(std::size_t{in.tileHeight} * ((page.width + in.tileWidth - 1) / in.tileWidth) * in.tileWidth *
                             page.BytesPerPixel(),
                         0);
        tile_.resize(static_cast<std::size_t>(TIFFTileSize(tif_)));
    } else {
        // Needed when a page in strips follows a tiled one, or WriteRows would go on gathering
        // tiles.
        tileRows_.clear();
    }
    return true;
}

bool TiffWriter::FlushTileRow()
{
    const std::uint32_t tw = page_.tiff.tileWidth, th = page_.tiff.tileHeight;
    // rowsWritten_ already counts the row just stored, hence the - 1. With tiles 256 high, 256
    // rows give first 0, and a page ending at 600 gives 599 / 256 * 256 = 512.
    const std::uint32_t first = (rowsWritten_ - 1) / th * th;
    const std::size_t pixelBytes = page_.BytesPerPixel();
    const std::size_t rowBytes = tileRows_.size() / th;
    for (std::uint32_t x0 = 0; x0 < page_.width; x0 += tw) {
        // tile_ is filled afresh for each tile, so libtiff may change it in place while encoding.
        for (std::uint32_t r = 0; r < th; ++r)
            std::memcpy(tile_.data() + std::size_t{r} * tw * pixelBytes,
                        tileRows_.data() + r * rowBytes + x0 * pixelBytes, tw * pixelBytes);
        if (TIFFWriteTile(tif_, tile_.data(), x0, first, 0, 0) < 0)
            return Fail("cannot write a tile");
    }
    // Otherwise a partly filled last row of tiles would show rows from further up below the end of
    // the page.
    std::fill(tileRows_.begin(), tileRows_.end(), 0);
    return true;
}

bool TiffWriter::WriteRows(const void* rows, std::uint32_t count)
{
    if (error_)
        return false;
    const std::size_t rowBytes = page_.RowBytes();
    auto* row = static_cast<const std::uint8_t*>(rows);
    // rowsWritten_ cannot pass the height, because this test comes before any row is taken, so the
    // subtraction does not wrap.
    if (count > page_.height - rowsWritten_)
        return Fail("more rows than the page holds");
    for (std::uint32_t i = 0; i < count; ++i, row += rowBytes) {
        if (tileRows_.empty()) {
            // libtiff differences and byte-swaps samples in the row it is
            // given: a copy then, the caller's row otherwise.
            std::uint8_t* given = const_cast<std::uint8_t*>(row);
            if (rowIsChanged_) {
                row_.assign(row, row + rowBytes);
                given = row_.data();
            }
            if (TIFFWriteScanline(tif_, given, rowsWritten_, 0) < 0)
                return Fail("cannot write row " + std::to_string(rowsWritten_));
            ++rowsWritten_;
            continue;
        }
        const std::uint32_t th = page_.tiff.tileHeight;
        std::memcpy(tileRows_.data() + (rowsWritten_ % th) * (tileRows_.size() / th), row, rowBytes);
        ++rowsWritten_;
        // A row of tiles goes out when it is full or the page's last row has come, so EndPage has
        // no tiles left to write.
        if ((rowsWritten_ % th == 0 || rowsWritten_ == page_.height) && !FlushTileRow())
            return false;
    }
    return true;
}

// Refuses a page with missing rows before its directory is written. pageIndex_ moves on only after
// that, so it is right for the EXIF entry the next SetUpPage may add.
bool TiffWriter::EndPage()
{
    if (rowsWritten_ != page_.height)
        return Fail("the page ended after " + std::to_string(rowsWritten_) + " of its " + std::to_string(page_.height) +
                    " rows");
    if (!TIFFWriteDirectory(tif_))
        return Fail("cannot write the page's directory");
    ++pageIndex_;
    return true;
}

bool TiffWriter::StartPage(const ImageInfo& page)
{
    if (error_)
        return false;
    return EndPage() && SetUpPage(page);
}

bool TiffWriter::Finish()
{
    // A second call does no work and only reports whether an error is recorded.
    if (error_ || finished_)
        return !error_;
    finished_ = true;
    if (!EndPage())
        return false;
    // Flushed separately because TIFFClose returns no result. The close must come before the EXIF
    // step, which works on the completed file through fd_, and clearing tif_ keeps the destructor
    // from closing the handle twice.
    const bool flushed = TIFFFlush(tif_) != 0 && messages_.error.empty();
    TIFFClose(tif_);
    tif_ = nullptr;
    if (!flushed)
        return Fail("cannot complete the file");
    for (const auto& [page, exif] : exifPages_)
        if (!AppendExifToTiffFile(fd_, bigTiff_, page, exif))
            return Fail("cannot write the EXIF data");
    return true;
}

}  // namespace

CreatedWriter CreateTiffWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions& options)
{
    return Started<TiffWriter, CreatedWriter>(fd, name, page, options);
}

}  // namespace formats
