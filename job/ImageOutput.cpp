// Writing the output image in its format.
#include "job/ImageOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "files/FileIo.h"

namespace {

// Rows of a reversed page read back at once.
constexpr std::int64_t RowsPerBlock = 64;

// An unnamed file for rows that must wait for the end of their page.
int OpenSpool()
{
    const char* folder = std::getenv("TMPDIR");
    // O_TMPFILE makes a file with no name in the folder, so there is nothing to delete later: its
    // space is freed once the descriptor closes, even if the process dies. A TMPDIR set to the
    // empty string counts as unset.
    int fd = open(folder != nullptr && *folder != '\0' ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (folder == nullptr || *folder == '\0'))
        fd = open("/var/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // On failure this is -1, with errno still that of the last open, which Create passes on as the
    // system error.
    return fd;
}

// A 16-bit sample as the nearest 8-bit one.
std::uint8_t Narrow(std::uint16_t v)
{
    // 257 is 65535 / 255, so full scale maps to full scale, and adding 128, half of 257, rounds to
    // nearest: 128 gives 256 / 257 = 0, 129 gives 257 / 257 = 1, and 65535 gives 65663 / 257 =
    // 255.
    return static_cast<std::uint8_t>((v + 128u) / 257u);
}

}  // namespace

ImageOutput::ImageOutput(std::function<void(const std::string&)> report) : report_(std::move(report))
{
}

ImageOutput::~ImageOutput()
{
    // JobHoldings has usually called Abandon already; the second call finds spool_ at -1 and does
    // not close it again.
    Abandon();
}

// Sets the sizes and pixel kinds WriteRows relies on for the current page. It reads layout_, so
// Create must store that first, and StartPage calls it again because pages can differ in size and
// kind.
void ImageOutput::Describe(const ImageInput& input)
{
    pixels_ = static_cast<std::size_t>(input.Width());
    rowBytes_ = input.RowBytes(layout_);
    asideBytes_ = input.AsideBytes();
    if (input.IsBmp()) {
        // A BMP input is described as plain 8-bit, 3-channel pixels, so the writers of other
        // formats can take it like any other page.
        page_ = formats::ImageInfo();
        page_.format = formats::FileFormat::Bmp;
        page_.width = static_cast<std::uint32_t>(input.Width());
        page_.height = static_cast<std::uint32_t>(input.Rows());
        page_.channels = 3;
        page_.bitsPerSample = 8;
        kind_ = {3, false, 1};
    } else {
        page_ = input.Info();
        kind_ = formats::PixelKindOf(page_);
    }
    // What a BMP output is given: the walk's rows as they are when they are
    // blue, green, red bytes already.
    bmpKind_ = layout_ == WalkLayout::Classic ? formats::PixelKind{3, false, 1}
                                              : formats::PixelKind{kind_.colourChannels, false, kind_.bytesPerSample};
}

bool ImageOutput::Create(formats::FileFormat format, const std::string& path, const files::OutputOptions& options,
                         const ImageInput& input, WalkLayout layout, const formats::WriteOptions& writeOptions)
{
    format_ = format;
    layout_ = layout;
    Describe(input);
    if (format == formats::FileFormat::Bmp) {
        bmp_ = std::make_unique<BmpWriter>(report_);
        // A BMP's rows go out in the order they came, bottom-up or top-down as
        // the input stored them; another format's are top-down.
        const bool topDown = input.IsBmp() ? input.BmpHeight() < 0 : true;
        const std::int32_t width = input.IsBmp() ? input.BmpWidth() : input.Width();
        const BmpError error = bmp_->Create(width, 24, path, topDown, options);
        if (error == BmpError::OutputExists)
            Fail(JobProblem::OutputExists, EEXIST);
        else if (error != BmpError::None)
            Fail(JobProblem::OutputUnwritable, bmp_->SystemError());
        return error == BmpError::None;
    }
    if (const files::OutputError error = file_.Open(path, options); error != files::OutputError::None) {
        FailOutput(error, file_.SystemError());
        return false;
    }
    // The writer works on file_'s descriptor, so file_ has to be open before it is made and must
    // outlive it.
    formats::CreatedWriter created = formats::CreateImageWriter(format, file_.Descriptor(), path, page_, writeOptions);
    if (!created.writer) {
        report_(created.error.message);
        Fail(JobProblem::OutputUnwritable, 0);
        file_.Abandon();
        return false;
    }
    writer_ = std::move(created.writer);
    // Only this path reverses rows: the writers here take the top row first, while a bottom-up BMP
    // delivers its last row first. A BMP output returned above, keeping the stored order.
    reversed_ = input.BottomUp();
    if (reversed_) {
        spool_ = OpenSpool();
        if (spool_ < 0) {
            Fail(JobProblem::OutputUnwritable, errno);
            return false;
        }
    }
    return true;
}

// Returns count or 0, never a part of it; on a failure Problem holds the reason. Rows must arrive
// in walk order, as neither path is told a row number.
std::int64_t ImageOutput::WriteRows(const std::uint8_t* rows, const std::uint8_t* aside, std::int64_t count)
{
    if (count <= 0)
        return 0;
    const std::size_t pixels = pixels_ * static_cast<std::size_t>(count);
    if (bmp_) {
        const std::uint8_t* bgr = rows;
        if (bmpKind_.colourChannels != 3 || bmpKind_.bytesPerSample != 1) {
            // Grey, or 16-bit samples, as 24-bit blue, green, red.
            native_.resize(pixels * 3);
            for (std::size_t p = 0; p < pixels; ++p)
                for (int c = 0; c < 3; ++c) {
                    // Grey repeats one sample for all three colours: pixel 5 reads index 5 each
                    // time, whereas in colour it reads 15, 16 and 17. The index counts samples,
                    // not bytes, hence the cast to 16-bit below.
                    const std::size_t from = p * static_cast<std::size_t>(bmpKind_.colourChannels) +
                                             (bmpKind_.colourChannels == 3 ? static_cast<std::size_t>(c) : 0);
                    native_[3 * p + static_cast<std::size_t>(c)] =
                        bmpKind_.bytesPerSample == 1 ? rows[from]
                                                     : Narrow(reinterpret_cast<const std::uint16_t*>(rows)[from]);
                }
            bgr = native_.data();
        }
        if (bmp_->WriteRows(bgr, static_cast<int>(count)) != BmpError::None) {
            Fail(JobProblem::OutputUnwritable, bmp_->SystemError());
            return 0;
        }
        bmp_->StartWriteback();
        return count;
    }
    native_.resize(page_.RowBytes() * static_cast<std::size_t>(count));
    if (layout_ == WalkLayout::Classic)
        formats::ClassicToNative(kind_, rows, aside, pixels, native_.data());
    else
        formats::MeasuredToNative(kind_, rows, aside, pixels, native_.data());
    if (reversed_) {
        const std::size_t bytes = native_.size();
        // Rows are appended behind those already spooled: with 64 rows of 3000 bytes held, the
        // next go to offset 192000. A short write counts as a failure.
        if (pwrite(spool_, native_.data(), bytes, static_cast<off_t>(spooled_ * page_.RowBytes())) !=
            static_cast<ssize_t>(bytes)) {
            Fail(JobProblem::OutputUnwritable, errno);
            return 0;
        }
        spooled_ += count;
        return count;
    }
    if (!writer_->WriteRows(native_.data(), static_cast<std::uint32_t>(count))) {
        report_(writer_->Error().message);
        Fail(JobProblem::OutputUnwritable, 0);
        return 0;
    }
    file_.StartWriteback();
    return count;
}

// The page's rows, held back in the order they came, go out last first.
bool ImageOutput::FlushReversed()
{
    if (!reversed_)
        return true;
    const std::size_t rowBytes = page_.RowBytes();
    std::vector<std::uint8_t> block(rowBytes * RowsPerBlock);
    // Walks the spool backwards in blocks, and each block backwards by row. With 150 rows it reads
    // rows 86 to 149, then 22 to 85, then 0 to 21, so the last row spooled is written first.
    for (std::int64_t end = spooled_; end > 0;) {
        const std::int64_t count = std::min(end, RowsPerBlock);
        const std::int64_t first = end - count;
        const std::size_t bytes = rowBytes * static_cast<std::size_t>(count);
        if (pread(spool_, block.data(), bytes, static_cast<off_t>(first) * static_cast<off_t>(rowBytes)) !=
            static_cast<ssize_t>(bytes)) {
            Fail(JobProblem::OutputUnwritable, errno);
            return false;
        }
        for (std::int64_t r = count - 1; r >= 0; --r)
            if (!writer_->WriteRows(block.data() + static_cast<std::size_t>(r) * rowBytes, 1)) {
                report_(writer_->Error().message);
                Fail(JobProblem::OutputUnwritable, 0);
                return false;
            }
        end = first;
    }
    // The next page's rows start again at offset 0.
    spooled_ = 0;
    return ftruncate(spool_, 0) == 0;
}

bool ImageOutput::TakesPages() const
{
    return format_ == formats::FileFormat::Tiff;
}

bool ImageOutput::StartPage(const ImageInput& input)
{
    // The held rows belong to the old page, so they must go out before Describe replaces page_,
    // whose row size the flush uses, and before the writer moves on.
    if (!writer_ || !FlushReversed())
        return false;
    Describe(input);
    reversed_ = input.BottomUp();
    if (!writer_->StartPage(page_)) {
        report_(writer_->Error().message);
        Fail(JobProblem::OutputUnwritable, 0);
        return false;
    }
    return true;
}

bool ImageOutput::Finish()
{
    if (bmp_) {
        const BmpError error = bmp_->Finish();
        if (error == BmpError::OutputExists)
            Fail(JobProblem::OutputExists, EEXIST);
        else if (error != BmpError::None)
            Fail(JobProblem::OutputUnwritable, bmp_->SystemError());
        return error == BmpError::None;
    }
    // A reversed page reaches the writer only here or in StartPage, so the flush must precede the
    // writer's Finish.
    if (!FlushReversed())
        return false;
    if (!writer_->Finish()) {
        report_(writer_->Error().message);
        Fail(JobProblem::OutputUnwritable, 0);
        return false;
    }
    // The writer is let go while its descriptor is still open; Commit comes last, once the content
    // is complete.
    writer_.reset();
    if (const files::OutputError error = file_.Commit(); error != files::OutputError::None) {
        FailOutput(error, file_.SystemError());
        return false;
    }
    return true;
}

void ImageOutput::Abandon()
{
    if (bmp_)
        bmp_->Abandon();
    writer_.reset();
    file_.Abandon();
    // Setting spool_ to -1 makes repeated calls harmless, so a descriptor number reused elsewhere
    // is not closed by mistake.
    if (spool_ >= 0) {
        close(spool_);
        spool_ = -1;
    }
}

void ImageOutput::Fail(JobProblem problem, int systemError)
{
    problem_ = problem;
    systemError_ = systemError;
}

void ImageOutput::FailOutput(files::OutputError error, int systemError)
{
    // A taken name stays distinct because RunSteps answers it with ShowOutputExists rather than
    // the plain write warning.
    Fail(error == files::OutputError::AlreadyExists ? JobProblem::OutputExists : JobProblem::OutputUnwritable,
         systemError);
}
