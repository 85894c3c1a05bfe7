// The strip walk in chunks: the file thread reads chunk c+1 and writes chunk
// c-1 while the lanes filter chunk c, each chunk in its own pair of buffers.
#include "job/StripWalker.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "job/FileThread.h"
#include "job/LaneThreads.h"
#include "job/RowBlock.h"
#include "job/StripGeometry.h"

namespace {

// How many strips a chunk holds: enough that a read or write moves about
// chunkBytes, and at least one strip per lane.
std::int64_t StripsPerChunk(std::size_t rowBytes, const WalkOptions& options, int lanes)
{
    const std::size_t stripBytes = std::max<std::size_t>(rowBytes * StripNewRows, 1);
    const auto forBytes = static_cast<std::int64_t>((options.chunkBytes + stripBytes - 1) / stripBytes);
    return std::max<std::int64_t>({forBytes, lanes, 1});
}

std::size_t BufferBytes(std::size_t rowBytes, std::int64_t rows)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(rowBytes, static_cast<std::size_t>(rows), &bytes))
        throw std::bad_alloc();
    return bytes;
}

}  // namespace

class StripWalker::Impl {
public:
    Impl(std::size_t rowBytes, std::int64_t rows, const WalkOptions& options)
        : rowBytes_(rowBytes), rows_(std::max<std::int64_t>(rows, 0)), lanes_(rowBytes == 0 ? 1 : options.lanes),
          plan_(rows_, StripsPerChunk(rowBytes, options, lanes_.Lanes()))
    {
        if (rowBytes_ == 0 || plan_.Count() == 0)
            return;
        const std::size_t bytes = BufferBytes(rowBytes_, plan_.MaxRows());
        input_[0] = RowBlock(bytes);
        output_[0] = RowBlock(bytes);
        // A second pair lets the file work overlap the filtering; without
        // one (a single chunk, or no memory for it) each step waits its turn.
        overlap_ = options.fileThread && plan_.Count() > 1;
        if (overlap_) {
            try {
                input_[1] = RowBlock(bytes);
                output_[1] = RowBlock(bytes);
            } catch (const std::bad_alloc&) {
                input_[1] = RowBlock();
                output_[1] = RowBlock();
                overlap_ = false;
            }
        }
    }

    int Lanes() const { return lanes_.Lanes(); }

    WalkEnd Run(RowSource& source, RowSink& sink, const StripFunction& filter, const ProgressFunction& progress,
                const StopFunction& stopping);

private:
    std::uint8_t* Row(const RowBlock& block, std::int64_t row) const
    {
        return block.data() + static_cast<std::size_t>(row) * rowBytes_;
    }
    const RowBlock& Input(std::int64_t c) const { return input_[overlap_ ? c % 2 : 0]; }
    const RowBlock& Output(std::int64_t c) const { return output_[overlap_ ? c % 2 : 0]; }

    // Image rows a chunk reads from the file: its new rows up to the image's end.
    std::int64_t RowsInFile(const Chunk& chunk) const
    {
        return std::min(chunk.endRow, rows_) - (chunk.firstRow + CarriedRows);
    }

    // Puts chunk c's carried rows in place, then starts reading its new rows.
    int StartRead(FileThread& io, RowSource& source, std::int64_t c) const;

    std::size_t rowBytes_;
    std::int64_t rows_;
    LaneThreads lanes_;
    ChunkPlan plan_;
    RowBlock input_[2];
    RowBlock output_[2];
    bool overlap_ = false;
};

int StripWalker::Impl::StartRead(FileThread& io, RowSource& source, std::int64_t c) const
{
    const Chunk chunk = plan_.At(c);
    std::uint8_t* const carried = Row(Input(c), 0);
    const std::size_t carriedBytes = CarriedRows * rowBytes_;
    if (c == 0) {
        // The rows ahead of image row 0 are black.
        std::memset(carried, 0, carriedBytes);
    } else {
        // The last rows of the chunk before, as read: nothing writes to input rows.
        const Chunk before = plan_.At(c - 1);
        std::memmove(carried, Row(Input(c - 1), before.rows() - CarriedRows), carriedBytes);
    }
    std::uint8_t* const rows = Row(Input(c), CarriedRows);
    const std::int64_t count = RowsInFile(chunk);
    return io.Start([&source, rows, count] { return source.ReadRows(rows, count); });
}

WalkEnd StripWalker::Impl::Run(RowSource& source, RowSink& sink, const StripFunction& filter,
                               const ProgressFunction& progress, const StopFunction& stopping)
{
    if (rows_ == 0)
        return WalkEnd::Finished;
    if (rowBytes_ == 0) {
        // An image without pixels has nothing to filter: its rows go out at once.
        return sink.WriteRows(nullptr, rows_) == rows_ ? WalkEnd::Finished : WalkEnd::WriteFailed;
    }

    FileThread io(overlap_);
    int writeTicket = -1;
    Chunk writing;
    std::int64_t writingEnd = 0;   // strips of `writing` in the write under way: firstStrip..writingEnd-1
    std::int64_t writingFrom = 0;  // image row of the first row that write takes
    // Takes the result of the write under way: the progress of every strip
    // whose rows all went out, then whether they all did.
    const auto finishWrite = [&] {
        if (writeTicket < 0)
            return true;
        const std::int64_t written = io.Collect(writeTicket);
        writeTicket = -1;
        for (std::int64_t k = writing.firstStrip; k < writingEnd; ++k) {
            const Strip strip = StripAt(k * StripNewRows, rows_);
            if (strip.firstNewRow - CarriedRows + strip.lastWritten >= writingFrom + written)
                return false;
            progress(strip.firstNewRow);
        }
        return true;
    };

    const std::int64_t chunks = plan_.Count();
    int readTicket = StartRead(io, source, 0);
    for (std::int64_t c = 0; c < chunks; ++c) {
        if (stopping && stopping()) {
            io.Collect(readTicket);
            return finishWrite() ? WalkEnd::Stopped : WalkEnd::WriteFailed;
        }
        const Chunk chunk = plan_.At(c);
        const RowBlock& input = Input(c);
        const RowBlock& output = Output(c);
        const std::int64_t wanted = RowsInFile(chunk);
        const std::int64_t got = std::clamp<std::int64_t>(io.Collect(readTicket), 0, wanted);
        // Rows past the end of the image read as zero, like those ahead of it.
        std::memset(Row(input, CarriedRows + got), 0,
                    static_cast<std::size_t>(chunk.rows() - CarriedRows - got) * rowBytes_);

        // A short read fails the strip it cuts into; the strips before it
        // are done first, as one strip at a time would have done them.
        std::int64_t endStrip = chunk.endStrip;
        const bool complete = got == wanted;
        if (!complete) {
            endStrip = chunk.firstStrip;
            while (endStrip < chunk.endStrip) {
                const Strip strip = StripAt(endStrip * StripNewRows, rows_);
                if (strip.firstNewRow + strip.rowsInFile > chunk.firstRow + CarriedRows + got)
                    break;
                ++endStrip;
            }
        } else if (overlap_ && c + 1 < chunks) {
            readTicket = StartRead(io, source, c + 1);
        }
        // Without a second pair of buffers, the last chunk's rows must be out
        // before this chunk's are filtered into the same buffer.
        if (!overlap_ && !finishWrite())
            return WalkEnd::WriteFailed;

        lanes_.Run(endStrip - chunk.firstStrip, [&](int lane, std::int64_t item) {
            const std::int64_t k = chunk.firstStrip + item;
            const Strip strip = StripAt(k * StripNewRows, rows_);
            const std::int64_t at = strip.firstNewRow - CarriedRows - chunk.firstRow;
            StripWork work;
            work.index = k;
            work.firstNewRow = strip.firstNewRow;
            work.strip = Row(input, at);
            work.rows = strip.rows();
            work.output = Row(output, at);
            work.lane = lane;
            filter(work);
            // The image's last two rows have no context after them: they go out as read.
            if (strip.endsWithImage)
                std::memcpy(Row(output, at + strip.newRows + 2), Row(input, at + strip.newRows + 2), 2 * rowBytes_);
        });

        if (!finishWrite())
            return WalkEnd::WriteFailed;
        if (endStrip > chunk.firstStrip) {
            const Strip first = StripAt(chunk.firstStrip * StripNewRows, rows_);
            const Strip last = StripAt((endStrip - 1) * StripNewRows, rows_);
            const std::int64_t from = first.firstNewRow - CarriedRows + first.firstWritten;
            const std::int64_t to = last.firstNewRow - CarriedRows + last.lastWritten;
            const std::uint8_t* const rows = Row(output, from - chunk.firstRow);
            const std::int64_t count = to - from + 1;
            writeTicket = io.Start([&sink, rows, count] { return sink.WriteRows(rows, count); });
            writing = chunk;
            writingEnd = endStrip;
            writingFrom = from;
        }
        if (!complete)
            return finishWrite() ? WalkEnd::ReadFailed : WalkEnd::WriteFailed;
        if (!overlap_ && c + 1 < chunks)
            readTicket = StartRead(io, source, c + 1);
    }
    return finishWrite() ? WalkEnd::Finished : WalkEnd::WriteFailed;
}

StripWalker::StripWalker(std::size_t rowBytes, std::int64_t rows, const WalkOptions& options)
    : impl_(std::make_unique<Impl>(rowBytes, rows, options))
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
