// Decoding on the loader's thread: rows a few at a time into the picture's
// memory, in the layout the filters take.
#include "studio/PictureLoader.h"

#include <QFile>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "bmp/BmpReader.h"
#include "filter/ScreenMeasure.h"
#include "formats/FileFormat.h"
#include "formats/ImageReader.h"
#include "formats/RowAdapters.h"

namespace {

// Load starts a thread that runs Decode, which picks a reader by the detected format, takes memory
// for the picture and its overview, then reads, publishes and summarises the rows in chunks. The
// screen is measured once the last row is in. Results travel back as closures through Post, which
// runs them on the loader's own thread and drops those of an older generation. Decode polls
// stopping_ between chunks, and Stop joins the thread before Load starts the next.
constexpr int ChunkRows = 64;
constexpr auto ProgressEvery = std::chrono::milliseconds(40);

// The job's own warning for a BMP of another depth.
constexpr const char* BitCountWarning = "You need a 24 bits/pixel image !";

// Yields 0 for an unknown resolution and for one without a unit. Only the horizontal figure
// counts: 100 dots per centimetre become 254.
double DotsPerInch(const formats::Resolution& resolution)
{
    if (!resolution.Known())
        return 0;
    switch (resolution.unit) {
    case formats::ResolutionUnit::Inch: return resolution.x;
    case formats::ResolutionUnit::Centimetre: return resolution.x * 2.54;
    case formats::ResolutionUnit::None: break;
    }
    return 0;
}

// Where the rows come from: one of the two kinds of reader.
class RowReader {
public:
    virtual ~RowReader() = default;
    // count stored rows into the picture's layout, one after another.
    virtual bool Read(std::uint8_t* rows, int count) = 0;
    virtual std::string Error() const = 0;
};

// Borrows the reader and the report text, both locals of Decode declared before its RowReader
// pointer, so they outlive this object. The reporter set in Decode fills the text, a later line
// replacing an earlier one.
class BmpRows : public RowReader {
public:
    explicit BmpRows(BmpReader& reader, std::string& report) : reader_(reader), report_(report) {}
    bool Read(std::uint8_t* rows, int count) override { return reader_.ReadRows(rows, count) == BmpError::None; }
    std::string Error() const override { return report_; }

private:
    BmpReader& reader_;
    std::string& report_;
};

class FormatRows : public RowReader {
public:
    explicit FormatRows(std::unique_ptr<formats::ImageReader> reader)
        : reader_(std::move(reader)), kind_(formats::PixelKindOf(reader_->Info()))
    {
    }
    bool Read(std::uint8_t* rows, int count) override
    {
        const std::size_t pixels = static_cast<std::size_t>(count) * reader_->Info().width;
        native_.resize(pixels * kind_.NativeBytesPerPixel());
        aside_.resize(pixels * kind_.AsideBytesPerPixel());
        if (!reader_->ReadRows(native_.data(), static_cast<std::uint32_t>(count)))
            return false;
        // The alpha or other extra sample is not shown: it goes aside.
        formats::NativeToMeasured(kind_, native_.data(), pixels, rows, aside_.data());
        return true;
    }
    std::string Error() const override { return reader_->Error().message; }

private:
    // Must stay declared before kind_: members are initialised in this order, and kind_ is
    // computed from reader_->Info().
    std::unique_ptr<formats::ImageReader> reader_;
    formats::PixelKind kind_;
    std::vector<std::uint8_t> native_, aside_;
};

}  // namespace

ScreenEstimate MeasurePicture(const Picture& picture)
{
    const PictureShape& shape = picture.Shape();
    ScreenSampler sampler(shape.width, shape.height, shape.channels, shape.bottomUp);
    for (std::int64_t y = 0; y < shape.height; ++y) {
        if (!sampler.WantsRow(static_cast<int>(y)))
            continue;
        // The pointer's type selects the PutRow overload for 16-bit or 8-bit samples.
        if (shape.bytesPerSample == 2)
            sampler.PutRow(static_cast<int>(y), reinterpret_cast<const std::uint16_t*>(picture.Row(y)));
        else
            sampler.PutRow(static_cast<int>(y), picture.Row(y));
    }
    return sampler.Estimate();
}

PictureLoader::PictureLoader(QObject* parent) : QObject(parent)
{
}

PictureLoader::~PictureLoader()
{
    Stop();
}

// Must not be called from Decode, which would be joining itself. The wait lasts until Decode next
// looks at stopping_; once the last chunk is read, it lasts through the measuring too.
void PictureLoader::Stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    // Lowered only after the join: sooner, the old thread could miss it; left raised, it would end
    // the next decoding at its first chunk.
    stopping_ = false;
    // Whatever the old decoding still had queued for this thread is dropped.
    ++generation_;
}

void PictureLoader::Load(const QString& path)
{
    Stop();
    // The lambda copies the number Stop has just raised, here on the calling thread.
    thread_ = std::thread([this, path, generation = generation_] { Decode(path, generation); });
}

// Called on the decoding thread, but generation_ is compared inside the queued closure, so on the
// loader's thread. After a second Load generation_ is 2, and a closure carrying 1 does nothing.
void PictureLoader::Post(int generation, std::function<void()> signal)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, signal = std::move(signal)] {
            if (generation == generation_)
                signal();
        },
        Qt::QueuedConnection);
}

void PictureLoader::Decode(const QString& path, int generation)
{
    const std::string file = QFile::encodeName(path).toStdString();
    const auto fail = [&](const std::string& message) {
        Post(generation, [this, text = QString::fromStdString(message)] { emit Failed(text); });
    };

    BmpReader bmp(nullptr);
    std::string bmpReport;
    bmp.SetReporter([&bmpReport](const std::string& line) { bmpReport = line; });
    std::unique_ptr<RowReader> reader;
    PictureShape shape;
    PictureSource source{file, {}, 0};
    const formats::Detection detection = formats::DetectFileFormat(file);
    if (detection.format == formats::FileFormat::Bmp) {
        if (bmp.Open(file) != BmpError::None)
            return fail("Cannot read " + file + ": " + bmpReport);
        if (bmp.BitCount() != 24)
            return fail(BitCountWarning);
        // A positive BMP height means the bottom row is stored first, a negative one the top row:
        // -600 gives 600 rows with bottomUp false.
        shape = {bmp.Width(), std::abs(bmp.Height()), 3, 1, bmp.Height() > 0};
        if (!bmp.HoldsRows(shape.height))
            return fail("Cannot read " + file + ": the file holds fewer rows than its header says");
        source.format = "bmp";
        reader = std::make_unique<BmpRows>(bmp, bmpReport);
    } else if (detection.format) {
        formats::OpenedReader opened = formats::OpenImageReader(file);
        if (!opened.reader)
            return fail(opened.error.message);
        const formats::ImageInfo& info = opened.reader->Info();
        const formats::PixelKind kind = formats::PixelKindOf(info);
        shape = {static_cast<std::int32_t>(info.width), static_cast<std::int32_t>(info.height), kind.colourChannels,
                 kind.bytesPerSample, false};
        source.format = std::string(formats::FormatName(*detection.format));
        for (char& c : source.format)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        source.dpi = DotsPerInch(info.resolution);
        reader = std::make_unique<FormatRows>(std::move(opened.reader));
    } else if (!detection.kind.empty()) {
        return fail(file + ": a " + std::string(detection.kind) + " file, which Tessaro does not read");
    } else {
        return fail(file + ": not a picture Tessaro reads (BMP, TIFF, PNG or JPEG)");
    }

    std::shared_ptr<Picture> picture;
    std::shared_ptr<Overview> overview;
    try {
        // Both are taken before Opened is posted, so running out of memory here ends in Failed
        // with no Opened before it.
        picture = std::make_shared<Picture>(shape, source);
        overview = std::make_shared<Overview>(shape);
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory for " + file + " (" + std::to_string(shape.width) + " x " +
                    std::to_string(shape.height) + " pixels)");
    }
    // Queued ahead of the first chunk, so receivers have the picture before its first RowsArrived.
    // The shared pointers keep both objects alive for whichever side lets go last.
    Post(generation, [this, picture, overview] { emit Opened(picture, overview); });

    auto lastPost = std::chrono::steady_clock::now();
    for (std::int64_t y = 0; y < shape.height; y += ChunkRows) {
        if (stopping_)
            return;
        // The last chunk is cut to what is left: 150 rows come as 64, 64 and 22.
        const int count = static_cast<int>(std::min<std::int64_t>(ChunkRows, shape.height - y));
        if (!reader->Read(picture->MutableRow(y), count)) {
            overview->Flush();
            return fail(reader->Error().empty() ? "Cannot read " + file : reader->Error());
        }
        // Only after the rows are written, since the preview compares RowsReady with the rows a
        // scan tile needs.
        picture->Publish(y + count);
        overview->AddRows(y, count, picture->Row(y));
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPost >= ProgressEvery) {
            lastPost = now;
            Post(generation, [this, ready = y + count] { emit RowsArrived(ready); });
        }
    }
    overview->Flush();
    const ScreenEstimate estimate = MeasurePicture(*picture);
    // The interval may have held back the last chunk's RowsArrived, so the full count goes out
    // just before Finished.
    Post(generation, [this, ready = std::int64_t{shape.height}, estimate] {
        emit RowsArrived(ready);
        emit Finished(estimate);
    });
}
