// The strip walk in chunks: one file thread reads chunk c+1 while another
// writes chunk c-1 and the lanes filter chunk c, each chunk in its own pair
// of buffers.
#include "job/StripWalker.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "job/FileThread.h"
#include "job/LaneThreads.h"
#include "job/RowBlock.h"
#include "job/StripGeometry.h"

namespace {

// How many strips a chunk holds: enough that a read or write moves about
// chunkBytes, and at least one strip per lane (where lanes share strips).
std::int64_t StripsPerChunk(const StripPlan& plan, std::size_t rowBytes, const WalkOptions& options, int lanes)
{
    const std::size_t stripBytes = std::max<std::size_t>(rowBytes * static_cast<std::size_t>(plan.TypicalNewRows()), 1);
    const auto forBytes = static_cast<std::int64_t>((options.chunkBytes + stripBytes - 1) / stripBytes);
    return std::max<std::int64_t>({forBytes, options.byColumns ? 1 : lanes, 1});
}

// Strips a lane takes at a time: at least TakeBytes of new rows.
std::int64_t StripsPerTake(const StripPlan& plan, std::size_t rowBytes)
{
    constexpr std::size_t TakeBytes = 32 * 1024;
    const std::size_t stripBytes = std::max<std::size_t>(rowBytes * static_cast<std::size_t>(plan.TypicalNewRows()), 1);
    return static_cast<std::int64_t>(std::max<std::size_t>(TakeBytes / stripBytes, 1));
}

// Lanes worth starting: no more than the image has takes of strips, so a
// short image on a many-core machine does not hold a filter per idle core.
int UsefulLanes(const StripPlan& plan, std::size_t rowBytes, const WalkOptions& options)
{
    if (rowBytes == 0)
        return 1;
    if (options.byColumns)
        return std::max(options.lanes, 1);
    const std::int64_t perTake = StripsPerTake(plan, rowBytes);
    const std::int64_t takes = (plan.Count() + perTake - 1) / perTake;
    return static_cast<int>(std::clamp<std::int64_t>(takes, 1, std::max(options.lanes, 1)));
}

std::size_t BufferBytes(std::size_t rowBytes, std::int64_t rows)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(rowBytes, static_cast<std::size_t>(rows), &bytes))
        throw std::bad_alloc();
    return bytes;
}

// The rows of a chunk's buffer, and the bytes beside them, as one.
struct ChunkBuffer {
    RowBlock rows;
    RowBlock aside;
};

}  // namespace

class StripWalker::Impl {
public:
    Impl(const StripPlan& plan, std::size_t rowBytes, std::int64_t rows, const WalkOptions& options)
        : strips_(plan), rowBytes_(rowBytes), asideBytes_(options.asideBytes), rows_(std::max<std::int64_t>(rows, 0)),
          lanes_(UsefulLanes(plan, rowBytes, options)),
          chunks_(plan, StripsPerChunk(plan, rowBytes, options, lanes_.Lanes())),
          stripsPerTake_(StripsPerTake(plan, rowBytes)), byColumns_(options.byColumns)
    {
        if (rowBytes_ == 0 || chunks_.Count() == 0)
            return;
        const std::int64_t bufferRows = chunks_.MaxRows();
        const auto allocate = [&](ChunkBuffer& buffer) {
            buffer.rows = RowBlock(BufferBytes(rowBytes_, bufferRows));
            if (asideBytes_ > 0)
                buffer.aside = RowBlock(BufferBytes(asideBytes_, bufferRows));
        };
        allocate(input_[0]);
        allocate(output_[0]);
        // A second pair lets the file work overlap the filtering; without
        // one (a single chunk, or no memory for it) each step waits its turn.
        overlap_ = options.fileThread && chunks_.Count() > 1;
        if (overlap_) {
            try {
                allocate(input_[1]);
                allocate(output_[1]);
            } catch (const std::bad_alloc&) {
                input_[1] = ChunkBuffer();
                output_[1] = ChunkBuffer();
                overlap_ = false;
            }
        }
    }

    int Lanes() const { return lanes_.Lanes(); }

    WalkEnd Run(RowSource& source, RowSink& sink, const StripFunction& filter, const ProgressFunction& progress,
                const StopFunction& stopping);

private:
    std::uint8_t* Row(const ChunkBuffer& buffer, std::int64_t row) const
    {
        return buffer.rows.data() + static_cast<std::size_t>(row) * rowBytes_;
    }
    std::uint8_t* Aside(const ChunkBuffer& buffer, std::int64_t row) const
    {
        return asideBytes_ == 0 ? nullptr : buffer.aside.data() + static_cast<std::size_t>(row) * asideBytes_;
    }
    const ChunkBuffer& Input(std::int64_t c) const { return input_[overlap_ ? c % 2 : 0]; }
    const ChunkBuffer& Output(std::int64_t c) const { return output_[overlap_ ? c % 2 : 0]; }

    // Image rows a chunk reads from the file: those past what the chunk
    // before read, up to the image's end.
    std::int64_t FirstToRead(const Chunk& chunk) const { return std::max<std::int64_t>(chunk.firstRow, readEnd_); }
    std::int64_t RowsToRead(const Chunk& chunk) const
    {
        return std::max<std::int64_t>(0, std::min(chunk.endRow, rows_) - FirstToRead(chunk));
    }

    // Puts chunk c's rows shared with the chunk before, and the zero rows
    // ahead of the image, in place; then starts reading its new rows.
    int StartRead(FileThread& reads, RowSource& source, std::int64_t c);
    // Copies what the chunk produced as read, and every produced row's aside bytes.
    void CopyAsRead(const Chunk& chunk, std::int64_t endStrip, const ChunkBuffer& input,
                    const ChunkBuffer& output) const;

    const StripPlan& strips_;
    std::size_t rowBytes_;
    std::size_t asideBytes_;
    std::int64_t rows_;
    LaneThreads lanes_;
    ChunkPlan chunks_;
    std::int64_t stripsPerTake_;
    bool byColumns_;
    ChunkBuffer input_[2];
    ChunkBuffer output_[2];
    bool overlap_ = false;
    std::int64_t readEnd_ = 0;        // one past the last image row asked of the source
    std::int64_t lastReadFirst_ = 0;  // the rows the read last started asks for
    std::int64_t lastReadCount_ = 0;
};

int StripWalker::Impl::StartRead(FileThread& reads, RowSource& source, std::int64_t c)
{
    const Chunk chunk = chunks_.At(c);
    const ChunkBuffer& buffer = Input(c);
    // Rows ahead of the image read as zero; rows the chunk before read come from its buffer.
    const std::int64_t first = FirstToRead(chunk);
    std::int64_t row = chunk.firstRow;
    for (; row < std::min<std::int64_t>(0, first); ++row) {
        std::memset(Row(buffer, row - chunk.firstRow), 0, rowBytes_);
        if (asideBytes_ > 0)
            std::memset(Aside(buffer, row - chunk.firstRow), 0, asideBytes_);
    }
    if (row < first && c > 0) {
        const Chunk before = chunks_.At(c - 1);
        const ChunkBuffer& from = Input(c - 1);
        const std::int64_t shared = first - row;
        std::memmove(Row(buffer, row - chunk.firstRow), Row(from, row - before.firstRow),
                     static_cast<std::size_t>(shared) * rowBytes_);
        if (asideBytes_ > 0)
            std::memmove(Aside(buffer, row - chunk.firstRow), Aside(from, row - before.firstRow),
                         static_cast<std::size_t>(shared) * asideBytes_);
    }
    std::uint8_t* const rows = Row(buffer, first - chunk.firstRow);
    std::uint8_t* const aside = Aside(buffer, first - chunk.firstRow);
    const std::int64_t count = RowsToRead(chunk);
    lastReadFirst_ = first;
    lastReadCount_ = count;
    readEnd_ = std::max(readEnd_, first + count);
    return reads.Start([&source, rows, aside, count] { return count == 0 ? 0 : source.ReadRows(rows, aside, count); });
}

void StripWalker::Impl::CopyAsRead(const Chunk& chunk, std::int64_t endStrip, const ChunkBuffer& input,
                                   const ChunkBuffer& output) const
{
    for (std::int64_t k = chunk.firstStrip; k < endStrip; ++k) {
        const StripSpan span = strips_.At(k);
        const std::int64_t at = span.firstRow - chunk.firstRow;
        if (span.asReadFrom > 0) {
            const std::int64_t from = at + span.asReadFrom;
            const std::int64_t count = span.firstOut - span.firstRow + span.outRows - span.asReadFrom;
            std::memcpy(Row(output, from), Row(input, from), static_cast<std::size_t>(count) * rowBytes_);
        }
        if (asideBytes_ > 0)
            std::memcpy(Aside(output, span.firstOut - chunk.firstRow), Aside(input, span.firstOut - chunk.firstRow),
                        static_cast<std::size_t>(span.outRows) * asideBytes_);
    }
}

WalkEnd StripWalker::Impl::Run(RowSource& source, RowSink& sink, const StripFunction& filter,
                               const ProgressFunction& progress, const StopFunction& stopping)
{
    if (rows_ == 0)
        return WalkEnd::Finished;
    if (rowBytes_ == 0) {
        // An image without pixels has nothing to filter: its rows go out at once.
        return sink.WriteRows(nullptr, nullptr, rows_) == rows_ ? WalkEnd::Finished : WalkEnd::WriteFailed;
    }

    readEnd_ = 0;
    // Reads and writes touch different buffers and files, so each has a
    // thread: copying into and out of the system is most of a job's time.
    FileThread reads(overlap_);
    FileThread writes(overlap_);
    int writeTicket = -1;
    Chunk writing;
    std::int64_t writingEnd = 0;   // strips of `writing` in the write under way: firstStrip..writingEnd-1
    std::int64_t writingFrom = 0;  // image row of the first row that write takes
    // Takes the result of the write under way: the progress of every strip
    // whose rows all went out, then whether they all did.
    const auto finishWrite = [&] {
        if (writeTicket < 0)
            return true;
        const std::int64_t written = writes.Collect(writeTicket);
        writeTicket = -1;
        for (std::int64_t k = writing.firstStrip; k < writingEnd; ++k) {
            const StripSpan span = strips_.At(k);
            if (span.EndOut() > writingFrom + written)
                return false;
            progress(span.progressRow);
        }
        return true;
    };

    const std::int64_t chunks = chunks_.Count();
    int readTicket = StartRead(reads, source, 0);
    for (std::int64_t c = 0; c < chunks; ++c) {
        const Chunk chunk = chunks_.At(c);
        const ChunkBuffer& input = Input(c);
        const ChunkBuffer& output = Output(c);
        const std::int64_t readFirst = lastReadFirst_, readCount = lastReadCount_;
        const std::int64_t got = std::clamp<std::int64_t>(reads.Collect(readTicket), 0, readCount);
        if (stopping && stopping())
            return finishWrite() ? WalkEnd::Stopped : WalkEnd::WriteFailed;
        // Rows past the end of the image read as zero, like those ahead of it.
        for (std::int64_t row = std::max(rows_, chunk.firstRow); row < chunk.endRow; ++row) {
            std::memset(Row(input, row - chunk.firstRow), 0, rowBytes_);
            if (asideBytes_ > 0)
                std::memset(Aside(input, row - chunk.firstRow), 0, asideBytes_);
        }

        // A short read fails the strip it cuts into; the strips before it
        // are done first, as one strip at a time would have done them.
        std::int64_t endStrip = chunk.endStrip;
        const bool complete = got == readCount;
        if (!complete) {
            const std::int64_t available = readFirst + got;
            endStrip = chunk.firstStrip;
            while (endStrip < chunk.endStrip && std::min(strips_.At(endStrip).EndRow(), rows_) <= available)
                ++endStrip;
        } else if (overlap_ && c + 1 < chunks) {
            readTicket = StartRead(reads, source, c + 1);
        }
        // Without a second pair of buffers, the last chunk's rows must be out
        // before this chunk's are filtered into the same buffer.
        if (!overlap_ && !finishWrite())
            return WalkEnd::WriteFailed;

        // A lane takes strips in runs of some kilobytes: narrow strips
        // handed out one by one would cost more in the handing than in the
        // filtering, and neighbours on two lanes would share cache lines.
        const std::int64_t strips = endStrip - chunk.firstStrip;
        const auto filterStrips = [&](int lane, std::int64_t from, std::int64_t to, int part, int parts) {
            for (std::int64_t item = from; item < to; ++item) {
                StripWork work;
                work.index = chunk.firstStrip + item;
                work.span = strips_.At(work.index);
                work.strip = Row(input, work.span.firstRow - chunk.firstRow);
                work.output = Row(output, work.span.firstRow - chunk.firstRow);
                work.lane = lane;
                work.part = part;
                work.parts = parts;
                filter(work);
            }
        };
        if (byColumns_) {
            // A part of the columns a take: down every strip of the chunk.
            const int parts = lanes_.Lanes();
            lanes_.Run(parts, [&](int lane, std::int64_t part) {
                filterStrips(lane, 0, strips, static_cast<int>(part), parts);
            });
        } else {
            lanes_.Run((strips + stripsPerTake_ - 1) / stripsPerTake_, [&](int lane, std::int64_t take) {
                filterStrips(lane, take * stripsPerTake_, std::min(strips, (take + 1) * stripsPerTake_), 0, 1);
            });
        }
        CopyAsRead(chunk, endStrip, input, output);

        if (!finishWrite())
            return WalkEnd::WriteFailed;
        if (endStrip > chunk.firstStrip) {
            const std::int64_t from = strips_.At(chunk.firstStrip).firstOut;
            const std::int64_t count = strips_.At(endStrip - 1).EndOut() - from;
            const std::uint8_t* const rows = Row(output, from - chunk.firstRow);
            const std::uint8_t* const aside = Aside(output, from - chunk.firstRow);
            writeTicket = writes.Start([&sink, rows, aside, count] { return sink.WriteRows(rows, aside, count); });
            writing = chunk;
            writingEnd = endStrip;
            writingFrom = from;
        }
        if (!complete)
            return finishWrite() ? WalkEnd::ReadFailed : WalkEnd::WriteFailed;
        if (!overlap_ && c + 1 < chunks)
            readTicket = StartRead(reads, source, c + 1);
    }
    return finishWrite() ? WalkEnd::Finished : WalkEnd::WriteFailed;
}

StripWalker::StripWalker(const StripPlan& plan, std::size_t rowBytes, std::int64_t rows, const WalkOptions& options)
    : impl_(std::make_unique<Impl>(plan, rowBytes, rows, options))
{
}

StripWalker::~StripWalker() = default;

WalkEnd StripWalker::Run(RowSource& source, RowSink& sink, const StripFunction& filter,
                         const ProgressFunction& progress, const StopFunction& stopping)
{
    return impl_->Run(source, sink, filter, progress, stopping);
}

int StripWalker::Lanes() const
{
    return impl_->Lanes();
}
