// Reading TIFF pages with libtiff: scanlines for pages in strips, a row of
// tiles at a time for tiled pages, a strip at a time for separate planes
// and for the kinds only libtiff's RGBA interface decodes (old-style JPEG,
// uncompressed YCbCr).
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/ExifIfd.h"
#include "formats/PerFormat.h"
#include "formats/TiffSupport.h"

namespace formats {

namespace {

// ASCII tags that are copied from TIFF to TIFF.
constexpr std::uint32_t TextTags[] = {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,     TIFFTAG_MODEL,
                                      TIFFTAG_PAGENAME,     TIFFTAG_SOFTWARE,         TIFFTAG_DATETIME, TIFFTAG_ARTIST,
                                      TIFFTAG_HOSTCOMPUTER, TIFFTAG_COPYRIGHT};

// True when text holds at least one of the parts. The match is case-sensitive and literal, so the
// lists passed in must spell libtiff's wording exactly.
bool Contains(const std::string& text, std::initializer_list<const char*> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const char* p) { return text.find(p) != std::string::npos; });
}

// Where the page's samples come from.
enum class ReadPath {
    Scanlines,  // contiguous samples in strips, one decoded row at a time
    Tiles,      // a row of tiles at a time
    Planes,     // separate planes in strips: a strip of every plane at a time
    Rgba,       // libtiff's RGBA interface, a strip at a time
};

// Reads a TIFF page by page through one libtiff handle. Open counts the pages, then SetUpPage
// checks a page, fills info_ and picks one of four read paths; DoNextPage moves on and runs
// SetUpPage again, so state tied to a page belongs there. DoReadRows gets stored rows from libtiff
// directly (Scanlines) or out of chunk_, which LoadChunk fills, and ConvertRow turns them into the
// delivered form. A failing step records error_ through Fail and returns false.
class TiffReader final : public ImageReader {
public:
    TiffReader(const std::string& path, InputFile&& file, const ReaderLimits& limits)
        : file_(std::move(file)), limits_(limits)
    {
        name_ = path;
    }
    ~TiffReader() override
    {
        // tif_ is null when opening failed. TIFFClose also closes the descriptor that Open took
        // out of file_, and it runs while messages_, whose address libtiff holds, is still alive.
        if (tif_)
            TIFFClose(tif_);
    }

    bool Open();

private:
    bool DoReadRows(std::uint8_t* buffer, std::uint32_t count) override;
    bool DoNextPage() override;
    // Strips and tiles are found by their offsets; within a strip
    // ReachScanline decodes what is needed.
    bool ReadsAnyRowNext() const override { return true; }

    bool CountPages();
    bool SetUpPage();
    bool CheckKind();
    bool ReadMetadata();
    bool LoadChunk(std::uint32_t row);
    bool ReachScanline(std::uint32_t row);
    void ConvertRow(const std::uint8_t* from, std::uint8_t* to) const;

    // Returns false so that a check can end with return Fail(...), leaving the reason in error_.
    bool Fail(FormatErrorKind kind, const std::string& problem)
    {
        error_ = MakeError(kind, name_, problem);
        return false;
    }
    // A libtiff call failed: its own message says what, the strip's extent
    // whether the file was cut short.
    bool FailRead(std::uint32_t strile);

    InputFile file_;
    ReaderLimits limits_;
    // libtiff keeps the address of this member while tif_ is open, so the reader must not move in
    // memory.
    TiffMessages messages_;
    TIFF* tif_ = nullptr;
    // Zero-based index of the current page, as TIFFSetDirectory counts them.
    int page_ = 0;

    // The page as stored.
    std::uint16_t samples_ = 1;
    std::uint16_t bits_ = 8;
    std::uint16_t photometric_ = PHOTOMETRIC_MINISBLACK;
    ReadPath path_ = ReadPath::Scanlines;
    std::size_t fileRowBytes_ = 0;       // one row as decoded, samples interleaved
    // Set for palette pages only. It takes 3 << bits_ bytes: 6, 12, 48 or 768 for 1, 2, 4 or 8
    // bits.
    std::vector<std::uint8_t> palette_;  // RGB triples, one per index

    std::vector<std::uint8_t> row_;    // one decoded row (scanlines)
    // ReachScanline uses it only when it falls between the first row of the wanted strip and the
    // wanted row.
    std::uint32_t nextScanline_ = 0;   // the row libtiff would decode next within its strip
    bool rowAsIs_ = false;             // a decoded row is the delivered row
    std::vector<std::uint8_t> chunk_;  // decoded rows of a strip or tile row
    std::vector<std::uint8_t> piece_;  // one tile or plane strip, as libtiff hands it over
    std::uint32_t chunkFirst_ = 0;
    // Rows held in chunk_, which can be fewer than chunkHeight_ at the foot of the page. 0 means
    // nothing is loaded, which makes the first read call LoadChunk.
    std::uint32_t chunkRows_ = 0;
    std::uint32_t chunkHeight_ = 0;  // rows per strip or tile
};

// Sorts a failed read into truncated, too large or corrupt. The order matters: a strip that lies
// outside the file is truncated whatever libtiff said, and only then does the wording decide.
// strile is the index of the strip or tile whose data was wanted.
bool TiffReader::FailRead(std::uint32_t strile)
{
    // Some decoders say what went wrong in a warning only.
    std::string problem = !messages_.error.empty()     ? messages_.error
                          : !messages_.warning.empty() ? messages_.warning
                                                       : "libtiff cannot decode the image data";
    int err = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif_, strile, &err);
    const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tif_, strile, &err);
    // The offset is tested first so that the subtraction cannot wrap below zero. In a file of 1000
    // bytes a strip at 900 with 200 bytes runs past the end, as 200 > 1000 - 900; one at 1200 is
    // caught by the first test.
    const bool pastEnd = err == 0 && (offset > static_cast<std::uint64_t>(file_.Size()) ||
                                      bytes > static_cast<std::uint64_t>(file_.Size()) - offset);
    if (pastEnd || Contains(problem, {"Read error", "Cannot read", "Can not read", "Not enough data", "Seek error"}))
        return Fail(FormatErrorKind::Truncated, "truncated: " + problem);
    if (Contains(problem, {"exceeds", "too large", "Out of memory", "Failed to allocate"}))
        return Fail(FormatErrorKind::TooLarge, "too large: " + problem);
    return Fail(FormatErrorKind::Corrupt, "corrupt TIFF data: " + problem);
}

bool TiffReader::Open()
{
    const std::uint64_t size = static_cast<std::uint64_t>(file_.Size());
    // From Release on, the descriptor belongs to OpenTiffHandle, which closes it if the open
    // fails; otherwise TIFFClose does so later. In the mode, r is for reading and m turns memory
    // mapping off. maxBlockBytes caps what libtiff may allocate at once.
    tif_ = OpenTiffHandle(file_.Release(), name_, "rm", messages_, limits_.maxBlockBytes);
    if (!tif_) {
        const std::string problem = messages_.error.empty() ? "libtiff cannot open it" : messages_.error;
        // A file under 16 bytes counts as cut short whatever the message says; a longer one only
        // when the message speaks of a failed read.
        if (size < 16 || Contains(problem, {"Cannot read", "Can not read", "Read error"}))
            return Fail(FormatErrorKind::Truncated, "truncated TIFF: " + problem);
        return Fail(FormatErrorKind::Corrupt, "corrupt TIFF: " + problem);
    }
    return CountPages() && SetUpPage();
}

// Walks the chain of pages once. libtiff stops at a directory it has seen
// before, so a chain that loops gives every real page once.
bool TiffReader::CountPages()
{
    int pages = 0;
    totalRowBytes_ = 0;
    do {
        // The limit is tested before the page is measured: a chain of exactly maxPages passes, and
        // one more directory fails.
        if (++pages > limits_.maxPages)
            return Fail(FormatErrorKind::TooLarge, "more than " + std::to_string(limits_.maxPages) + " pages");
        // Width and height stay 0 when their tags are missing, so such a page adds nothing to the
        // total; SetUpPage refuses it when its turn comes.
        std::uint32_t w = 0, h = 0;
        std::uint16_t spp = 1, bps = 1, photometric = 0;
        TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
        // Adds up the delivered size, not the stored one: palette pages grow to three channels,
        // others count at most four, and more than 8 bits take two bytes. A 100 x 50 page of
        // 16-bit RGB adds 100 * 50 * 3 * 2 = 30000 bytes, a 1-bit grey page of that size 5000.
        const std::uint64_t channels = photometric == PHOTOMETRIC_PALETTE ? 3 : std::min<std::uint16_t>(spp, 4);
        totalRowBytes_ += std::uint64_t{w} * h * channels * (bps > 8 ? 2 : 1);
    } while (TIFFReadDirectory(tif_));
    pageCount_ = pages;
    // Messages from the walk are dropped, or FailRead could later give them as the cause of an
    // unrelated failure. The walk leaves libtiff on the last directory, hence the way back to the
    // first.
    messages_.error.clear();
    messages_.warning.clear();
    if (!TIFFSetDirectory(tif_, 0))
        return Fail(FormatErrorKind::Corrupt, "corrupt TIFF: cannot go back to the first page");
    return true;
}

// Returns false both after the last page and on failure, but only a failure sets error_. page_
// advances once the directory has been read. The message counts pages from 1, so a failure while
// page_ is 0 names page 2.
bool TiffReader::DoNextPage()
{
    if (page_ + 1 >= pageCount_)
        return false;
    messages_.error.clear();
    if (!TIFFSetDirectory(tif_, static_cast<tdir_t>(page_ + 1)))
        return Fail(FormatErrorKind::Corrupt,
                    "corrupt TIFF: cannot read page " + std::to_string(page_ + 2) + ": " + messages_.error);
    ++page_;
    return SetUpPage();
}

// Refuses what is not a grey, RGB or palette image of 1 to 16 bits of
// unsigned samples, naming what it is.
bool TiffReader::CheckKind()
{
    // YCbCr passes here because SetUpPage has it turned into RGB, by libjpeg or by libtiff's RGBA
    // interface.
    switch (photometric_) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_YCBCR: break;
    case PHOTOMETRIC_SEPARATED:
        return Fail(FormatErrorKind::Unsupported,
                    "a CMYK image, which Tessaro does not filter: convert it to RGB first");
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        return Fail(FormatErrorKind::Unsupported, "a Lab colour image, which Tessaro does not filter");
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        return Fail(FormatErrorKind::Unsupported, "a LogLuv high-dynamic-range image, which Tessaro does not filter");
    case PHOTOMETRIC_MASK: return Fail(FormatErrorKind::Unsupported, "a transparency mask, not a picture");
    case PHOTOMETRIC_CFA:
    case 34892:  // LinearRaw
        return Fail(FormatErrorKind::Unsupported, "camera raw data, which Tessaro does not filter");
    default:
        return Fail(FormatErrorKind::Unsupported,
                    "photometric interpretation " + std::to_string(photometric_) + ", which Tessaro does not filter");
    }

    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        return Fail(FormatErrorKind::Unsupported, "floating-point samples, which Tessaro does not filter");
    // Samples declared as VOID, that is of undefined format, are read as unsigned integers.
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
        return Fail(FormatErrorKind::Unsupported, "signed or complex samples, which Tessaro does not filter");

    const bool grey = photometric_ == PHOTOMETRIC_MINISBLACK || photometric_ == PHOTOMETRIC_MINISWHITE;
    const bool palette = photometric_ == PHOTOMETRIC_PALETTE;
    const int colours = grey || palette ? 1 : 3;
    // One sample beyond the colours is allowed, as alpha or an unspecified extra: grey takes 1 or
    // 2 samples, RGB and YCbCr 3 or 4. A palette page with 2 gets through this test and is refused
    // by the next.
    if (samples_ < colours || samples_ > colours + 1)
        return Fail(FormatErrorKind::Unsupported, std::to_string(samples_) + " samples a pixel with photometric " +
                                                      std::to_string(photometric_) + ", which Tessaro does not filter");
    if (palette && samples_ != 1)
        return Fail(FormatErrorKind::Unsupported, "a palette image with extra samples");
    // Below 8 bits only 1, 2 and 4 are taken, and only for grey and palette pages, whose packed
    // samples ConvertRow can unpack. 16 bits is refused for palettes because ConvertRow looks
    // their indices up as single bytes.
    const bool lowBits = (grey || palette) && (bits_ == 1 || bits_ == 2 || bits_ == 4);
    if (!lowBits && bits_ != 8 && !(bits_ == 16 && !palette))
        return Fail(FormatErrorKind::Unsupported,
                    std::to_string(bits_) + "-bit samples, which Tessaro does not filter");
    return true;
}

// Prepares the page that libtiff's current directory describes. The checks go from the cheap to
// the derived: the size, the kind, the codec, then the read path and the bytes one chunk takes, so
// that nothing large is allocated for a page that is refused. Pages of one file may differ in
// size, depth and layout, so nothing may be carried over from the page before.
bool TiffReader::SetUpPage()
{
    messages_.error.clear();
    messages_.warning.clear();
    ImageInfo info;
    info.format = FileFormat::Tiff;
    TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &info.width);
    TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &info.height);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples_);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits_);
    // A page without the tag is taken as RGB from three samples up and as grey below that. On a
    // later page the member still holds the previous page's value here, so it must be overwritten.
    if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric_))
        photometric_ = samples_ >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
    TiffLayout& layout = info.tiff;
    layout.compression = compression;
    layout.photometric = photometric_;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &layout.planar);
    // Only the codecs that difference their samples know the tag.
    if (!TIFFGetField(tif_, TIFFTAG_PREDICTOR, &layout.predictor) || layout.predictor == 0)
        layout.predictor = PREDICTOR_NONE;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ORIENTATION, &layout.orientation);
    const bool tiled = TIFFIsTiled(tif_);
    if (tiled) {
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &layout.tileWidth);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &layout.tileHeight);
    } else {
        TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &layout.rowsPerStrip);
        // When the tag is missing, libtiff gives 4294967295 rows per strip, meaning one strip for
        // the whole page. Cut to the page height, the value can serve as a row count and for
        // buffer sizes.
        layout.rowsPerStrip = std::min(layout.rowsPerStrip, info.height);
    }

    if (info.width == 0 || info.height == 0)
        return Fail(FormatErrorKind::Corrupt, "corrupt TIFF: the page has no pixels");
    // The product is taken in 64 bits: 70000 x 70000 is 4900000000 pixels, which in 32 bits would
    // wrap to 605032704 and could slip under maxPixels.
    if (info.width > limits_.maxWidth || info.height > limits_.maxHeight ||
        std::uint64_t{info.width} * info.height > limits_.maxPixels)
        return Fail(FormatErrorKind::TooLarge,
                    "too large: " + std::to_string(info.width) + " x " + std::to_string(info.height) + " pixels");
    if (!CheckKind())
        return false;
    // libtiff can know a scheme by name and still be built without its codec. Asking here gives a
    // clear message instead of a failed first read.
    if (!TIFFIsCODECConfigured(compression))
        return Fail(FormatErrorKind::Unsupported,
                    "compressed with " + CompressionName(compression) + ", which this build of libtiff cannot decode");

    const bool separate = layout.planar == PLANARCONFIG_SEPARATE && samples_ > 1;
    const bool oldJpeg = compression == COMPRESSION_OJPEG;
    // This has to come before the sizes below are asked for: in this mode libtiff counts full RGB
    // rows, not subsampled YCbCr data. The setting is not stored in the file, so it is made again
    // for each page.
    if (photometric_ == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
        // libjpeg turns YCbCr into RGB as it decodes.
        TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    const bool rgba = oldJpeg || (photometric_ == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG);
    // The first match wins. The RGBA path also takes tiled pages, and Tiles also takes separate
    // planes, which LoadChunk then merges; Planes is left with separate planes in strips.
    if (rgba) {
        // TIFFRGBAImageOK writes its reason into a buffer of 1024 characters, the size libtiff
        // asks for.
        char why[1024] = "";
        if (bits_ != 8 || !TIFFRGBAImageOK(tif_, why))
            return Fail(FormatErrorKind::Unsupported, std::string("a YCbCr or old-style JPEG page that libtiff cannot "
                                                                  "turn into RGB") +
                                                          (why[0] ? std::string(": ") + why : std::string()));
        path_ = ReadPath::Rgba;
    } else if (tiled) {
        path_ = ReadPath::Tiles;
    } else if (separate) {
        path_ = ReadPath::Planes;
    } else {
        path_ = ReadPath::Scanlines;
    }
    // LoadChunk places samples by whole bytes, and bits_ / 8 would be 0 for smaller ones. Packed
    // samples are therefore read on the Scanlines path only.
    if ((path_ == ReadPath::Tiles || path_ == ReadPath::Planes) && bits_ < 8)
        return Fail(FormatErrorKind::Unsupported, std::to_string(bits_) + "-bit samples in tiles or planes");

    // What the rows are made of once converted.
    const bool grey = photometric_ == PHOTOMETRIC_MINISBLACK || photometric_ == PHOTOMETRIC_MINISWHITE;
    const bool palette = photometric_ == PHOTOMETRIC_PALETTE;
    info.sourceBitsPerSample = bits_;
    info.fromPalette = palette;
    // Packed grey is widened to 8 bits and palette colours are 8-bit, so only 16-bit pages are
    // delivered as 16.
    info.bitsPerSample = bits_ == 16 ? 16 : 8;
    if (rgba) {
        // The alpha that the RGBA interface supplies is not delivered, so these pages have three
        // channels whatever was stored.
        info.channels = 3;
    } else if (palette) {
        info.channels = 3;
    } else {
        info.channels = samples_;
        if (samples_ > (grey ? 1 : 3)) {
            std::uint16_t count = 0;
            std::uint16_t* kinds = nullptr;
            // Stays so when the tag is missing or names neither kind of alpha. Only the first
            // entry counts, as CheckKind admits one extra sample at most.
            info.extra = ExtraSample::Unspecified;
            if (TIFFGetField(tif_, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count >= 1) {
                if (kinds[0] == EXTRASAMPLE_ASSOCALPHA)
                    info.extra = ExtraSample::AssociatedAlpha;
                else if (kinds[0] == EXTRASAMPLE_UNASSALPHA)
                    info.extra = ExtraSample::UnassociatedAlpha;
            }
        }
    }

    if (palette) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif_, TIFFTAG_COLORMAP, &red, &green, &blue))
            return Fail(FormatErrorKind::Corrupt, "corrupt TIFF: a palette image without its palette");
        // Each of libtiff's three arrays has this many entries, so an index of bits_ bits cannot
        // fall outside palette_.
        const std::size_t entries = std::size_t{1} << bits_;
        // Some writers store 8-bit values in the 16-bit colour map.
        bool eightBit = true;
        // A single entry of 256 or more settles it for the whole map: the values are then 16-bit
        // and lose their low byte, so 51400 becomes 51400 >> 8 = 200. In an 8-bit map 200 stays
        // 200, where shifting would give 0.
        for (std::size_t i = 0; i < entries; ++i)
            eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
        palette_.resize(entries * 3);
        for (std::size_t i = 0; i < entries; ++i) {
            const auto to8 = [&](std::uint16_t v) { return static_cast<std::uint8_t>(eightBit ? v : v >> 8); };
            palette_[3 * i] = to8(red[i]);
            palette_[3 * i + 1] = to8(green[i]);
            palette_[3 * i + 2] = to8(blue[i]);
        }
    }

    // ReadMetadata adds to info_ in place, so the new page must be in it first. info has been
    // moved from and must not be read below this line.
    info_ = std::move(info);
    if (!ReadMetadata())
        return false;

    // The decoded rows, and the chunk of them that one read brings.
    const std::uint64_t sampleBytes = bits_ >= 8 ? bits_ / 8 : 0;
    // RGBA rows take four bytes a pixel, and packed samples are rounded up to whole bytes: 10
    // pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    fileRowBytes_ = rgba ? std::size_t{info_.width} * 4
                         : (bits_ < 8 ? (std::size_t{info_.width} * bits_ + 7) / 8
                                      : std::size_t{info_.width} * samples_ * sampleBytes);
    // Scanlines pages load no chunk, and their height of 1 just passes the test below. On the
    // other paths a height of 0 would make LoadChunk divide by zero.
    chunkHeight_ = tiled ? info_.tiff.tileHeight : (path_ == ReadPath::Scanlines ? 1 : info_.tiff.rowsPerStrip);
    if (chunkHeight_ == 0)
        return Fail(FormatErrorKind::Corrupt, "corrupt TIFF: tiles or strips of no rows");
    const std::uint64_t tileWidth = tiled ? info_.tiff.tileWidth : info_.width;
    if (tileWidth == 0)
        return Fail(FormatErrorKind::Corrupt, "corrupt TIFF: tiles of no columns");
    // Tiles at the right edge are stored in full width, so the count is rounded up: 1000 columns
    // in tiles of 256 need (1000 + 255) / 256 = 4. With tiles 256 high, such a row of tiles takes
    // 256 * 4 * 256 * 3 = 786432 bytes as 8-bit RGB.
    const std::uint64_t tilesAcross = (info_.width + tileWidth - 1) / tileWidth;
    const std::uint64_t chunkBytes =
        std::uint64_t{chunkHeight_} * tilesAcross * tileWidth * (rgba ? 4 : samples_ * sampleBytes);
    if (path_ != ReadPath::Scanlines && chunkBytes > limits_.maxBlockBytes)
        return Fail(FormatErrorKind::TooLarge,
                    "too large: one strip or row of tiles would take " + std::to_string(chunkBytes >> 20) + " MB");
    chunk_.clear();
    // Gives back the memory of the last page's chunk, which clear alone would keep.
    chunk_.shrink_to_fit();
    // The Scanlines path needs row_ even when rows go straight to the caller, because
    // ReachScanline decodes passed-over rows into it. It must hold at least TIFFScanlineSize64
    // bytes, which is what libtiff writes.
    row_.assign(path_ == ReadPath::Scanlines ? std::max<std::size_t>(fileRowBytes_, TIFFScanlineSize64(tif_)) : 0, 0);
    nextScanline_ = 0;
    // A row may go straight to the caller only if ConvertRow would not change it and libtiff
    // writes exactly as many bytes as the delivered row has; a longer one would run past the
    // caller's buffer.
    rowAsIs_ = path_ == ReadPath::Scanlines && bits_ >= 8 && !info_.fromPalette &&
               photometric_ != PHOTOMETRIC_MINISWHITE &&
               static_cast<std::uint64_t>(TIFFScanlineSize64(tif_)) == info_.RowBytes();
    // Row numbers start again on each page, so without this reset rows of the previous page could
    // pass for rows of this one.
    chunkRows_ = 0;
    chunkFirst_ = 0;
    return true;
}

// Copies resolution, metadata blocks and texts into info_. A missing tag leaves its field as it
// was and is no error; only EXIF data that runs past the end of the file makes this return false.
bool TiffReader::ReadMetadata()
{
    ImageInfo& info = info_;
    float x = 0, y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    // One axis alone, or a value of 0, counts as no resolution.
    if (TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0) {
        TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
        info.resolution = {x, y,
                           unit == RESUNIT_CENTIMETER ? ResolutionUnit::Centimetre
                           : unit == RESUNIT_NONE     ? ResolutionUnit::None
                                                      : ResolutionUnit::Inch};
    }
    // Copies the data, since it belongs to libtiff and goes when the directory changes. The count
    // is in elements, not bytes: a LONG tag with a count of 10 holds 10 * 4 = 40 bytes. An absent
    // tag leaves the vector alone.
    const auto block = [&](std::uint32_t tag, std::vector<std::uint8_t>& to) {
        std::uint32_t count = 0;
        void* data = nullptr;
        const TIFFField* field = TIFFFieldWithTag(tif_, tag);
        if (field && TIFFGetField(tif_, tag, &count, &data) && data) {
            const std::size_t bytes = std::size_t{count} * std::max(1, TIFFFieldSetGetSize(field));
            to.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + bytes);
        }
    };
    block(TIFFTAG_ICCPROFILE, info.metadata.icc);
    block(TIFFTAG_XMLPACKET, info.metadata.xmp);
    block(TIFFTAG_RICHTIFFIPTC, info.metadata.iptc);
    block(TIFFTAG_PHOTOSHOP, info.metadata.photoshop);
    for (std::uint32_t tag : TextTags) {
        char* text = nullptr;
        if (TIFFGetField(tif_, tag, &text) && text)
            info.tiff.texts.push_back({tag, text});
    }
    // libtiff hands both offsets over as 64-bit values, for classic files too, so the variables
    // must have that width. 0 means the tag is absent.
    std::uint64_t exifOffset = 0, gpsOffset = 0;
    TIFFGetField(tif_, TIFFTAG_EXIFIFD, &exifOffset);
    TIFFGetField(tif_, TIFFTAG_GPSIFD, &gpsOffset);
    // EXIF is taken from classic files only; a BigTIFF page is delivered without it.
    if ((exifOffset || gpsOffset) && !TIFFIsBigTIFF(tif_)) {
        bool pastEnd = false;
        info.metadata.exif =
            ExifFromTiffFile(TIFFFileno(tif_), static_cast<std::uint64_t>(file_.Size()), TIFFIsBigEndian(tif_),
                             exifOffset, gpsOffset, limits_.maxBlockBytes, pastEnd);
        if (pastEnd)
            return Fail(FormatErrorKind::Truncated, "truncated TIFF: the EXIF data runs past the end of the file");
    }
    return true;
}

// Brings the strip or row of tiles holding row into chunk_.
bool TiffReader::LoadChunk(std::uint32_t row)
{
    // Rounds down to the start of the strip or tile row: with a height of 16, row 37 gives first
    // 32, and on a page of 40 rows only 40 - 32 = 8 rows are kept.
    const std::uint32_t first = row / chunkHeight_ * chunkHeight_;
    const std::uint32_t rows = std::min(chunkHeight_, info_.height - first);
    const std::size_t chunkRowBytes =
        path_ == ReadPath::Rgba ? fileRowBytes_ : std::size_t{info_.width} * samples_ * (bits_ / 8);
    chunk_.resize(std::size_t{rows} * chunkRowBytes);
    const std::size_t sampleBytes = bits_ / 8;

    if (path_ == ReadPath::Rgba) {
        // Strips and tiles come bottom-up, their last row first.
        const bool tiled = info_.tiff.tileWidth > 0;
        const std::uint32_t pieceWidth = tiled ? info_.tiff.tileWidth : info_.width;
        // Sized for the full height even at the foot of the page, because TIFFReadRGBATile fills a
        // whole tile.
        std::vector<std::uint32_t> raster(std::size_t{pieceWidth} * chunkHeight_);
        for (std::uint32_t x0 = 0; x0 < info_.width; x0 += pieceWidth) {
            const bool read = tiled ? TIFFReadRGBATile(tif_, x0, first, raster.data())
                                    : TIFFReadRGBAStrip(tif_, first, raster.data());
            if (!read)
                return FailRead(tiled ? TIFFComputeTile(tif_, x0, first, 0, 0) : TIFFComputeStrip(tif_, first, 0));
            const std::uint32_t cols = std::min(pieceWidth, info_.width - x0);
            // Row r of the piece lies at raster row stored - 1 - r. A tile at the foot of the page
            // is laid out over its full height, a last strip over its real rows: with a height of
            // 16 and 8 rows left, the top row is raster row 15 for a tile and 7 for a strip.
            const std::uint32_t stored = tiled ? chunkHeight_ : rows;
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint32_t* from = raster.data() + std::size_t{stored - 1 - r} * pieceWidth;
                std::uint8_t* to = chunk_.data() + r * chunkRowBytes + std::size_t{x0} * 4;
                for (std::uint32_t x = 0; x < cols; ++x) {
                    // The macros take the colours out of a packed 32-bit value, so chunk_ gets its
                    // bytes in the order R, G, B, A on machines of either byte order.
                    to[4 * x] = TIFFGetR(from[x]);
                    to[4 * x + 1] = TIFFGetG(from[x]);
                    to[4 * x + 2] = TIFFGetB(from[x]);
                    to[4 * x + 3] = TIFFGetA(from[x]);
                }
            }
        }
    } else if (path_ == ReadPath::Planes) {
        const tmsize_t planeStripBytes = TIFFStripSize(tif_);
        piece_.resize(static_cast<std::size_t>(planeStripBytes));
        for (std::uint16_t s = 0; s < samples_; ++s) {
            const std::uint32_t strip = TIFFComputeStrip(tif_, first, s);
            if (TIFFReadEncodedStrip(tif_, strip, piece_.data(), planeStripBytes) < 0)
                return FailRead(strip);
            // Spreads one plane over the interleaved rows. In 16-bit RGB, green (s = 1) of pixel 2
            // lands at byte (2 * 3 + 1) * 2 = 14 of its row.
            for (std::uint32_t r = 0; r < rows; ++r)
                for (std::uint32_t x = 0; x < info_.width; ++x)
                    std::memcpy(chunk_.data() + r * chunkRowBytes + (std::size_t{x} * samples_ + s) * sampleBytes,
                                piece_.data() + (std::size_t{r} * info_.width + x) * sampleBytes, sampleBytes);
        }
    } else {
        const std::uint32_t tw = info_.tiff.tileWidth;
        const bool separate = info_.tiff.planar == PLANARCONFIG_SEPARATE && samples_ > 1;
        const tmsize_t tileBytes = TIFFTileSize(tif_);
        piece_.resize(static_cast<std::size_t>(tileBytes));
        const std::size_t pixelBytes = samples_ * sampleBytes;
        for (std::uint32_t x0 = 0; x0 < info_.width; x0 += tw) {
            const std::uint32_t cols = std::min(tw, info_.width - x0);
            // Tiles with interleaved samples are read once, those with separate planes once for
            // each sample.
            for (std::uint16_t s = 0; s < (separate ? samples_ : 1); ++s) {
                if (TIFFReadTile(tif_, piece_.data(), x0, first, 0, s) < 0)
                    return FailRead(TIFFComputeTile(tif_, x0, first, 0, s));
                // Rows in the tile are tw pixels apart even where only cols of them lie on the
                // page: with 1000 columns and tiles of 256, the last tile gives 1000 - 768 = 232.
                for (std::uint32_t r = 0; r < rows; ++r) {
                    std::uint8_t* to = chunk_.data() + r * chunkRowBytes + x0 * pixelBytes;
                    if (!separate) {
                        std::memcpy(to, piece_.data() + std::size_t{r} * tw * pixelBytes, cols * pixelBytes);
                        continue;
                    }
                    for (std::uint32_t x = 0; x < cols; ++x)
                        std::memcpy(to + x * pixelBytes + s * sampleBytes,
                                    piece_.data() + (std::size_t{r} * tw + x) * sampleBytes, sampleBytes);
                }
            }
        }
    }
    chunkFirst_ = first;
    chunkRows_ = rows;
    return true;
}

// One decoded row to the row the reader delivers.
void TiffReader::ConvertRow(const std::uint8_t* from, std::uint8_t* to) const
{
    const std::uint32_t width = info_.width;
    // Returns before the palette and inversion steps, since libtiff has already applied the
    // photometric interpretation to these pixels. Only the alpha byte is dropped.
    if (path_ == ReadPath::Rgba) {
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(to + 3 * x, from + 4 * x, 3);
        return;
    }
    const bool invert = photometric_ == PHOTOMETRIC_MINISWHITE;
    if (bits_ < 8) {
        const unsigned mask = (1u << bits_) - 1;
        const unsigned scale = 255 / mask;  // 255, 85 or 17: the full 8-bit range
        for (std::uint32_t x = 0; x < width; ++x) {
            // Samples are packed from the high bit of each byte down. With 4 bits, x = 1 starts at
            // bit 4, so the shift is 8 - 4 - 4 = 0 and v is the low half of byte 0. As 1, 2 and 4
            // divide 8, no sample crosses a byte.
            const std::size_t bit = std::size_t{x} * bits_;
            unsigned v = (from[bit / 8] >> (8 - bits_ - bit % 8)) & mask;
            if (info_.fromPalette) {
                std::memcpy(to + 3 * x, &palette_[3 * v], 3);
                continue;
            }
            // Inverted before it is scaled: a 2-bit 1 becomes 3 - 1 = 2, and then 2 * 85 = 170.
            if (invert)
                v = mask - v;
            to[x] = static_cast<std::uint8_t>(v * scale);
        }
        return;
    }
    if (info_.fromPalette) {
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(to + 3 * x, &palette_[3 * from[x]], 3);
        return;
    }
    // What is left already has the delivered layout, so the row is copied whole and any inversion
    // is done in place.
    std::memcpy(to, from, info_.RowBytes());
    if (!invert)
        return;
    // White is zero: turn the grey around, not the extra sample.
    const std::size_t step = info_.channels;
    if (bits_ == 16) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Goes through memcpy because the byte buffer need not be aligned for 16-bit access.
            std::uint16_t v;
            std::memcpy(&v, to + 2 * x * step, 2);
            v = static_cast<std::uint16_t>(65535 - v);
            std::memcpy(to + 2 * x * step, &v, 2);
        }
    } else {
        for (std::uint32_t x = 0; x < width; ++x)
            to[x * step] = static_cast<std::uint8_t>(255 - to[x * step]);
    }
}

// libtiff goes to the first row of any strip by the strip's offset, and
// further into an uncompressed one by counting, but most codecs cannot jump
// within a strip: after rows were passed over, the rows of the strip before
// this one are decoded (into row_) and let go.
bool TiffReader::ReachScanline(std::uint32_t row)
{
    if (info_.tiff.compression == COMPRESSION_NONE)
        return true;
    // SetUpPage does not refuse a strip height of 0 on this path, so it is raised to 1 before the
    // division.
    const std::uint32_t stripRows = std::max<std::uint32_t>(info_.tiff.rowsPerStrip, 1);
    const std::uint32_t stripStart = row / stripRows * stripRows;
    // Decoding goes on from nextScanline_ if that lies in the same strip and not beyond row, and
    // starts at the strip's first row otherwise. With strips of 16 rows and nextScanline_ at 5,
    // row 9 first decodes 5 to 8, row 20 decodes 16 to 19, and going back to row 2 decodes 0 and
    // 1.
    std::uint32_t next = nextScanline_ > stripStart && nextScanline_ <= row ? nextScanline_ : stripStart;
    for (; next < row; ++next)
        if (TIFFReadScanline(tif_, row_.data(), next, 0) < 0)
            return false;
    return true;
}

// Fills buffer with count delivered rows, starting at rowsRead_, which is read here but not
// advanced. Each row is located by its number alone, so rows passed over between two calls need no
// special step.
bool TiffReader::DoReadRows(std::uint8_t* buffer, std::uint32_t count)
{
    const std::size_t rowBytes = info_.RowBytes();
    for (std::uint32_t i = 0; i < count; ++i, buffer += rowBytes) {
        const std::uint32_t row = rowsRead_ + i;
        if (path_ == ReadPath::Scanlines) {
            // Rows that need no conversion are decoded straight into place.
            std::uint8_t* to = rowAsIs_ ? buffer : row_.data();
            if (!ReachScanline(row) || TIFFReadScanline(tif_, to, row, 0) < 0)
                return FailRead(TIFFComputeStrip(tif_, row, 0));
            // Set only after the decode has succeeded, so that ReachScanline can go on from here.
            nextScanline_ = row + 1;
            if (!rowAsIs_)
                ConvertRow(row_.data(), buffer);
            continue;
        }
        // Neighbouring rows share one load: with chunks of 256 rows, a page read in order calls
        // LoadChunk at rows 0, 256, 512 and so on.
        if (row < chunkFirst_ || row >= chunkFirst_ + chunkRows_) {
            if (!LoadChunk(row))
                return false;
        }
        const std::size_t chunkRowBytes = chunk_.size() / chunkRows_;
        ConvertRow(chunk_.data() + (row - chunkFirst_) * chunkRowBytes, buffer);
    }
    return true;
}

}  // namespace

OpenedReader OpenTiffReader(const std::string& path, InputFile&& file, const ReaderLimits& limits)
{
    return Started<TiffReader, OpenedReader>(path, std::move(file), limits);
}

}  // namespace formats
