// Opening an input by its content, and its rows in a filter's layout.
#include "job/ImageInput.h"

#include <algorithm>
#include <sys/stat.h>

#include "formats/FileFormat.h"

namespace {

// Rows read from a reader at once: a failure is known to this many rows.
constexpr std::uint32_t RowsPerRead = 64;

// Sorts the BMP module's errors into the job's coarser problems. An error without a case of its
// own counts as an unreadable input.
JobProblem ProblemOf(BmpError error)
{
    switch (error) {
    case BmpError::None: return JobProblem::None;
    case BmpError::CannotOpen:
    case BmpError::ReadFailed: return JobProblem::InputUnreadable;
    case BmpError::FileHeaderTruncated:
    case BmpError::InfoSizeTruncated:
    case BmpError::InfoHeaderTruncated:
    case BmpError::RowsTruncated: return JobProblem::InputTruncated;
    case BmpError::NotBmp: return JobProblem::NotAnImage;
    case BmpError::UnsupportedInfoHeader:
    case BmpError::UnsupportedBitCount:
    case BmpError::UnsupportedCompression: return JobProblem::UnsupportedKind;
    case BmpError::SizeNotRepresentable: return JobProblem::SizeNotSupported;
    default: return JobProblem::InputUnreadable;
    }
}

// Words for the kinds of BMP that are refused as unsupported; other errors give an empty text,
// since their problem says enough.
const char* BmpKindOf(BmpError error)
{
    switch (error) {
    case BmpError::UnsupportedInfoHeader: return "a BMP whose header is older than Windows 3 (OS/2)";
    case BmpError::UnsupportedBitCount: return "a BMP with a bit count other than 8 or 24";
    case BmpError::UnsupportedCompression: return "a compressed BMP";
    default: return "";
    }
}

// The switch has no default; the return after it catches a value outside the enumeration.
JobProblem ProblemOf(formats::FormatErrorKind kind)
{
    switch (kind) {
    case formats::FormatErrorKind::None: return JobProblem::None;
    case formats::FormatErrorKind::CannotOpen: return JobProblem::InputUnreadable;
    case formats::FormatErrorKind::NotThisFormat: return JobProblem::NotAnImage;
    case formats::FormatErrorKind::Unsupported: return JobProblem::UnsupportedKind;
    case formats::FormatErrorKind::Truncated: return JobProblem::InputTruncated;
    case formats::FormatErrorKind::Corrupt: return JobProblem::InputCorrupt;
    case formats::FormatErrorKind::TooLarge: return JobProblem::TooLarge;
    }
    return JobProblem::InputUnreadable;
}

}  // namespace

// report is kept for the BMP reader, which Open hands it to; the other readers give their errors
// back as values, which Fail takes in.
ImageInput::ImageInput(std::function<void(const std::string&)> report) : report_(std::move(report))
{
}

ImageInput::~ImageInput() = default;

// After a success exactly one of bmp_ and reader_ is set on a fresh object, and the other methods
// choose their way by which one it is. After a failure neither is, and problem_ and detail_ tell
// why.
bool ImageInput::Open(const std::string& path)
{
    path_ = path;
    const formats::Detection detected = formats::DetectFileFormat(path);
    // Content that was not recognised counts as no reader format and so takes the BMP branch as
    // well.
    const bool readerFormat = detected.format && *detected.format != formats::FileFormat::Bmp;
    if (readerFormat) {
        formats::OpenedReader opened = formats::OpenImageReader(path);
        if (!opened.reader) {
            Fail(opened.error);
            return false;
        }
        reader_ = std::move(opened.reader);
    } else {
        // Anything that is not TIFF, PNG or JPEG is the BMP module's to
        // refuse, with its own words ("... is not a BMP file: 18759").
        bmp_ = std::make_unique<BmpReader>(report_);
        if (const BmpError error = bmp_->Open(path); error != BmpError::None) {
            problem_ = ProblemOf(error);
            // The system error has to be fetched here, before the reader that holds it is dropped
            // below.
            systemError_ = bmp_->SystemError();
            detail_ = BmpKindOf(error);
            // The content was recognised as something that is not one of the formats; its name is
            // kept for the caller's message.
            if (!detected.format && !detected.kind.empty())
                kindName_ = std::string(detected.kind);
            bmp_.reset();
            return false;
        }
    }
    struct stat st {};
    // Noted for a BMP too, so that IsSameFile can still answer after Close has dropped the reader.
    if (stat(path.c_str(), &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    TakePage();
    return true;
}

// The reader's message names the file and the problem; the problem alone is
// the detail, which the caller puts in words of its own.
void ImageInput::Fail(const formats::FormatError& error)
{
    // For path "a.png" and message "a.png: bad header" the detail becomes "bad header". A message
    // that does not start with the path is kept whole.
    problem_ = ProblemOf(error.kind);
    const std::string prefix = path_ + ": ";
    detail_ =
        error.message.compare(0, prefix.size(), prefix) == 0 ? error.message.substr(prefix.size()) : error.message;
}

// Sets size, row order and pixel kind for the current page; Open calls it for the first page and
// NextPage for each later one.
void ImageInput::TakePage()
{
    if (bmp_) {
        info_ = formats::ImageInfo();
        info_.format = formats::FileFormat::Bmp;
        info_.width = static_cast<std::uint32_t>(std::max(bmp_->Width(), 0));
        // A BMP's height is signed and 64 bits wide here, so the number of rows is kept in rows_
        // and not in info_.
        info_.height = 0;
        info_.channels = 3;
        info_.bitsPerSample = 8;
        const std::int64_t height = bmp_->Height();
        // The sign gives the order of the rows: a height of 100 means 100 rows stored bottom up,
        // -100 means 100 rows stored top down.
        rows_ = height < 0 ? -height : height;
        bottomUp_ = height > 0;
        kind_ = {3, false, 1};
        return;
    }
    info_ = reader_->Info();
    rows_ = info_.height;
    bottomUp_ = false;
    kind_ = formats::PixelKindOf(info_);
}

int ImageInput::PageCount() const
{
    // A BMP has a single page.
    return reader_ ? reader_->PageCount() : 1;
}

bool ImageInput::NextPage()
{
    // False means either that there are no more pages or that the next one failed; only a failure
    // sets problem_. The current page's description stays as it was in both cases.
    if (!reader_ || !reader_->NextPage()) {
        if (reader_ && reader_->Error())
            Fail(reader_->Error());
        return false;
    }
    TakePage();
    return true;
}

// Rows are packed without padding, so a caller's buffer needs this many bytes times the number of
// rows.
std::size_t ImageInput::RowBytes(WalkLayout layout) const
{
    const std::size_t pixels = info_.width;
    return layout == WalkLayout::Classic ? pixels * formats::PixelKind::ClassicBytesPerPixel
                                         : pixels * kind_.MeasuredBytesPerPixel();
}

// Returns how many rows were delivered, which is fewer than count only after a failure, with
// problem_ then set. aside may be null for a reader's rows, and a BMP leaves it untouched.
std::int64_t ImageInput::ReadRows(WalkLayout layout, std::uint8_t* rows, std::uint8_t* aside, std::int64_t count)
{
    if (bmp_) {
        // A BMP's rows are the filters' layout already: blue, green, red bytes.
        int delivered = 0;
        if (bmp_->ReadRows(rows, static_cast<int>(count), &delivered) != BmpError::None) {
            problem_ = JobProblem::InputUnreadable;
            systemError_ = bmp_->SystemError();
        }
        return delivered;
    }
    const std::size_t pixels = info_.width;
    const std::size_t rowBytes = RowBytes(layout);
    const std::size_t asideBytes = AsideBytes();
    // The buffer is kept between calls and only grows, so later reads and smaller pages need no
    // new memory.
    native_.resize(std::max<std::size_t>(native_.size(), info_.RowBytes() * RowsPerRead));
    std::int64_t done = 0;
    while (done < count) {
        // A request for 150 rows is read as 64, 64 and 22.
        const auto piece = static_cast<std::uint32_t>(std::min<std::int64_t>(count - done, RowsPerRead));
        if (!reader_->ReadRows(native_.data(), piece)) {
            // A piece that fails is dropped whole: if the second of those pieces fails, 64 rows
            // are returned.
            Fail(reader_->Error());
            break;
        }
        std::uint8_t* const to = rows + static_cast<std::size_t>(done) * rowBytes;
        std::uint8_t* const toAside = aside == nullptr ? nullptr : aside + static_cast<std::size_t>(done) * asideBytes;
        if (layout == WalkLayout::Classic)
            formats::NativeToClassic(kind_, native_.data(), pixels * piece, to, toAside);
        else
            formats::NativeToMeasured(kind_, native_.data(), pixels * piece, to, toAside);
        done += piece;
    }
    return done;
}

bool ImageInput::SkipRows(std::int64_t count)
{
    if (bmp_) {
        if (bmp_->SkipRows(count) == BmpError::None)
            return true;
        problem_ = JobProblem::InputUnreadable;
        systemError_ = bmp_->SystemError();
        return false;
    }
    // Past the page's end the reader says what is wrong.
    const auto rows =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, std::int64_t{reader_->RowsLeft()} + 1));
    // The count was clamped to one row more than are left: with 10 left, 50 becomes 11, which is
    // enough to make the reader fail. A negative count becomes 0.
    if (!reader_->SkipRows(rows)) {
        Fail(reader_->Error());
        return false;
    }
    return true;
}

// Compares device and inode rather than names, so another path to the input, through a link for
// example, is recognised. A path that does not exist is not the same file.
bool ImageInput::IsSameFile(const std::string& path) const
{
    if (bmp_)
        return bmp_->IsSameFile(path);
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

// Only the readers go; the page's description and any problem stay. Rows cannot be read or skipped
// after this.
void ImageInput::Close()
{
    bmp_.reset();
    reader_.reset();
}
