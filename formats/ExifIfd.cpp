// Reading, relocating and writing TIFF directories of EXIF and GPS tags.
#include "formats/ExifIfd.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace formats {

namespace {

// Parses classic TIFF directories into an Ifd tree and writes such a tree out again at a new
// place, with its offsets worked out afresh. ReadIfd and WriteIfd serve both directions: from a
// TIFF file into a stand-alone block with its own header, and from such a block to the end of a
// TIFF or BigTIFF file. Values are carried as raw bytes, so what is written has to keep the byte
// order of its source. Reads go through a callback that checks bounds, which lets one parser serve
// memory and files alike.
constexpr std::uint16_t ExifPointer = 34665;
constexpr std::uint16_t GpsPointer = 34853;
constexpr std::uint16_t InteropPointer = 40965;
// Holds a directory's entry table to 12,000 bytes; the budget is charged for values only.
constexpr std::size_t MaxEntries = 1000;
// Ends the recursion when pointer tags lead back to a directory already being read.
constexpr int MaxDepth = 3;

bool IsPointer(std::uint16_t tag)
{
    return tag == ExifPointer || tag == GpsPointer || tag == InteropPointer;
}

std::size_t TypeSize(std::uint16_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;  // BYTE ASCII SBYTE UNDEFINED
    case 3:
    case 8: return 2;  // SHORT SSHORT
    case 4:
    case 9:
    case 11:
    case 13: return 4;  // LONG SLONG FLOAT IFD
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18: return 8;  // RATIONAL SRATIONAL DOUBLE LONG8 SLONG8 IFD8
    // ReadIfd takes 0 as the sign to leave the entry out.
    default: return 0;
    }
}

struct Ifd;

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    std::vector<std::uint8_t> value;  // count * TypeSize bytes, in the byte order of the source
    // When set, WriteIfd ignores value, which holds a stale offset, and writes the new place of
    // sub instead.
    std::unique_ptr<Ifd> sub;         // for the pointer tags
};

struct Ifd {
    std::vector<Entry> entries;
};

// Byte order helpers over a byte order chosen at run time.
struct Order {
    bool big;
    // Takes the most significant byte first: the bytes 01 02 give 258 when big and 513 when
    // little.
    std::uint64_t Get(const std::uint8_t* p, int n) const
    {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= std::uint64_t{p[big ? i : n - 1 - i]} << (8 * (n - 1 - i));
        return v;
    }
    void Put(std::uint8_t* p, int n, std::uint64_t v) const
    {
        for (int i = 0; i < n; ++i)
            p[big ? n - 1 - i : i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

using ReadFn = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* to)>;

// Reads a classic TIFF directory and its values; sub-directories of the
// pointer tags are read too. Budget bounds the bytes taken in all.
std::unique_ptr<Ifd> ReadIfd(const ReadFn& read, Order order, std::uint64_t offset, int depth, std::uint64_t& budget)
{
    if (depth > MaxDepth || offset == 0)
        return nullptr;
    std::uint8_t countBytes[2];
    if (!read(offset, 2, countBytes))
        return nullptr;
    const std::size_t count = order.Get(countBytes, 2);
    if (count == 0 || count > MaxEntries)
        return nullptr;
    std::vector<std::uint8_t> raw(count * 12);
    if (!read(offset + 2, raw.size(), raw.data()))
        return nullptr;
    auto ifd = std::make_unique<Ifd>();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = raw.data() + 12 * i;
        Entry entry;
        entry.tag = static_cast<std::uint16_t>(order.Get(e, 2));
        entry.type = static_cast<std::uint16_t>(order.Get(e + 2, 2));
        entry.count = order.Get(e + 4, 4);
        const std::size_t size = TypeSize(entry.type);
        // Dividing the budget avoids a product that could overflow, and the zero test has to come
        // first. With 100 bytes left, 13 RATIONALs are refused, since 100 / 8 is 12.
        if (size == 0 || entry.count > budget / size)
            continue;  // an unknown type or a value past the budget is left out
        const std::size_t bytes = static_cast<std::size_t>(entry.count * size);
        // Charged before the read, so a value that then fails to read still uses up budget.
        budget -= bytes;
        entry.value.resize(bytes);
        if (bytes == 0)
            ;  // a count of 0: nothing to take
        else if (bytes <= 4)
            std::memcpy(entry.value.data(), e + 8, bytes);
        else if (!read(order.Get(e + 8, 4), bytes, entry.value.data()))
            continue;
        if (IsPointer(entry.tag)) {
            // One LONG or IFD means that value holds exactly the four bytes read as an offset
            // below.
            if (entry.count != 1 || (entry.type != 4 && entry.type != 13))
                continue;
            entry.sub = ReadIfd(read, order, order.Get(entry.value.data(), 4), depth + 1, budget);
            // A pointer whose directory cannot be read is dropped, so a pointer tag that stays in
            // the tree has a sub.
            if (!entry.sub)
                continue;
        }
        ifd->entries.push_back(std::move(entry));
    }
    return ifd;
}

// Lays out a directory at base: the entries, the next-directory link (0),
// then the values that do not fit in an entry, then the sub-directories.
// Offsets in it are base-relative plus origin (the place of base in the
// file). Classic or BigTIFF entries.
void WriteIfd(const Ifd& ifd, Order order, bool bigTiff, std::uint64_t origin, std::vector<std::uint8_t>& out)
{
    const std::size_t countBytes = bigTiff ? 8 : 2;
    const std::size_t entryBytes = bigTiff ? 20 : 12;
    const std::size_t inlineBytes = bigTiff ? 8 : 4;
    // Positions are kept as indexes into out, not as pointers, because out grows and may move
    // while the entries are filled in.
    const std::size_t start = out.size();
    // Two entries take 2 + 24 + 4 = 30 bytes in classic form and 8 + 40 + 8 = 56 in BigTIFF. The
    // zero fill supplies the next-directory link and pads short inline values.
    out.resize(start + countBytes + ifd.entries.size() * entryBytes + inlineBytes, 0);
    order.Put(out.data() + start, static_cast<int>(countBytes), ifd.entries.size());
    for (std::size_t i = 0; i < ifd.entries.size(); ++i) {
        const Entry& entry = ifd.entries[i];
        const std::size_t at = start + countBytes + i * entryBytes;
        std::uint16_t type = entry.type;
        if (entry.sub && bigTiff)
            type = 18;  // IFD8
        order.Put(out.data() + at, 2, entry.tag);
        order.Put(out.data() + at + 2, 2, type);
        order.Put(out.data() + at + 4, static_cast<int>(inlineBytes), entry.count);
        const std::size_t valueAt = at + 4 + inlineBytes;
        if (entry.sub) {
            // Directories and outside values start at even offsets, as TIFF asks; this holds in
            // the file only if origin is even too.
            if (out.size() % 2)
                out.push_back(0);
            const std::uint64_t subOffset = origin + out.size();
            order.Put(out.data() + valueAt, static_cast<int>(inlineBytes), subOffset);
            // The entry was filled in first, while out.size() was still the start of the
            // sub-directory. Origin is passed on unchanged because it belongs to the start of out,
            // not to this directory.
            WriteIfd(*entry.sub, order, bigTiff, origin, out);
        } else if (entry.value.size() <= inlineBytes) {
            if (!entry.value.empty())
                std::memcpy(out.data() + valueAt, entry.value.data(), entry.value.size());
        } else {
            if (out.size() % 2)
                out.push_back(0);
            order.Put(out.data() + valueAt, static_cast<int>(inlineBytes), origin + out.size());
            out.insert(out.end(), entry.value.begin(), entry.value.end());
        }
    }
}

bool PreadFull(int fd, std::uint64_t offset, std::size_t size, std::uint8_t* to)
{
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped; end of
    // file before size bytes counts as failure.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool PwriteFull(int fd, std::uint64_t offset, const std::uint8_t* from, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = pwrite(fd, from + done, size - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that makes no progress counts as failure, which keeps the loop from spinning.
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// The block's first directory, parsed.
std::unique_ptr<Ifd> ParseBlock(const std::vector<std::uint8_t>& exif, Order& order)
{
    if (exif.size() < 8)
        return nullptr;
    if (std::memcmp(exif.data(), "II*\0", 4) == 0)
        order.big = false;
    else if (std::memcmp(exif.data(), "MM\0*", 4) == 0)
        order.big = true;
    else
        return nullptr;
    const ReadFn read = [&](std::uint64_t offset, std::size_t size, std::uint8_t* to) {
        // Testing offset first keeps the subtraction from wrapping below zero.
        if (offset > exif.size() || size > exif.size() - offset)
            return false;
        std::memcpy(to, exif.data() + offset, size);
        return true;
    };
    // Entries may share the same bytes, so the block's size alone does not limit what is copied
    // out; a 10,000-byte block may yield 21,024 bytes of values.
    std::uint64_t budget = exif.size() * 2 + 1024;
    return ReadIfd(read, order, order.Get(exif.data() + 4, 4), 0, budget);
}

}  // namespace

std::vector<std::uint8_t> ExifFromTiffFile(int fd, std::uint64_t fileSize, bool bigEndian, std::uint64_t exifOffset,
                                           std::uint64_t gpsOffset, std::uint64_t maxBytes, bool& pastEnd)
{
    const Order order{bigEndian};
    pastEnd = false;
    const ReadFn read = [&](std::uint64_t offset, std::size_t size, std::uint8_t* to) {
        if (offset > fileSize || size > fileSize - offset) {
            // Tells a range beyond the file from a failed read. The entry concerned is left out,
            // yet the rest may still be returned with pastEnd set.
            pastEnd = true;
            return false;
        }
        return PreadFull(fd, offset, size, to);
    };
    std::uint64_t budget = maxBytes;
    Ifd top;
    // EXIF comes first because TIFF wants tags in ascending order; it also draws first on the
    // shared budget. An offset of 0 means there is no such directory.
    for (const auto& [tag, offset] : {std::pair{ExifPointer, exifOffset}, std::pair{GpsPointer, gpsOffset}}) {
        auto sub = ReadIfd(read, order, offset, 1, budget);
        if (!sub)
            continue;
        Entry entry;
        entry.tag = tag;
        entry.type = 4;
        entry.count = 1;
        entry.value.assign(4, 0);
        entry.sub = std::move(sub);
        top.entries.push_back(std::move(entry));
    }
    if (top.entries.empty())
        return {};
    std::vector<std::uint8_t> out(8);
    std::memcpy(out.data(), bigEndian ? "MM\0*" : "II*\0", 4);
    // The first directory follows the 8-byte header. As out already holds that header, out.size()
    // is the offset within the block and origin is 0.
    order.Put(out.data() + 4, 4, 8);
    WriteIfd(top, order, false, 0, out);
    return out;
}

bool ExifIsBigEndian(const std::vector<std::uint8_t>& exif)
{
    return exif.size() >= 2 && exif[0] == 'M';
}

ExifDirectories ExifDirectoriesOf(const std::vector<std::uint8_t>& exif)
{
    Order order{};
    ExifDirectories found;
    if (const auto top = ParseBlock(exif, order))
        for (const Entry& entry : top->entries) {
            // Counts only a directory that could be parsed, not the mere presence of its pointer
            // tag.
            found.exif = found.exif || (entry.sub && entry.tag == ExifPointer);
            found.gps = found.gps || (entry.sub && entry.tag == GpsPointer);
        }
    return found;
}

bool AppendExifToTiffFile(int fd, bool bigTiff, int page, const std::vector<std::uint8_t>& exif)
{
    Order order{};
    // The block's byte order is also used for every number read from or written to the file, so
    // the file must have been written in that order.
    const auto top = ParseBlock(exif, order);
    if (!top)
        return false;

    // The page's directory in the written file.
    const int countBytes = bigTiff ? 8 : 2;
    const int entryBytes = bigTiff ? 20 : 12;
    const int offsetBytes = bigTiff ? 8 : 4;
    std::uint8_t field[8];
    if (!PreadFull(fd, bigTiff ? 8 : 4, offsetBytes, field))
        return false;
    std::uint64_t dir = order.Get(field, offsetBytes);
    // Follows the chain of next-directory links, with page counted from 0; a chain that ends
    // sooner gives false.
    for (int p = 0;; ++p) {
        if (dir == 0 || !PreadFull(fd, dir, countBytes, field))
            return false;
        const std::uint64_t count = order.Get(field, countBytes);
        if (p == page) {
            for (const Entry& pointer : top->entries) {
                if (!pointer.sub)
                    continue;
                // 0 can stand for not found, since dir is nonzero and entries lie behind it.
                std::uint64_t entryAt = 0;
                for (std::uint64_t i = 0; i < count && !entryAt; ++i) {
                    std::uint8_t tag[2];
                    const std::uint64_t at = dir + countBytes + i * entryBytes;
                    if (!PreadFull(fd, at, 2, tag))
                        return false;
                    if (order.Get(tag, 2) == pointer.tag)
                        entryAt = at;
                }
                // The page must already have an entry for the tag, with fitting type and count,
                // because only its value field is changed. Without one, the directory is skipped
                // and the result can still be true.
                if (!entryAt)
                    continue;
                // The size is asked for anew each time, since the directory appended before has
                // made the file longer.
                struct stat st {};
                if (fstat(fd, &st) != 0)
                    return false;
                // Rounded up to even: a file of 101 bytes gets the directory at 102.
                const std::uint64_t end = static_cast<std::uint64_t>(st.st_size) + (st.st_size % 2);
                std::vector<std::uint8_t> bytes;
                WriteIfd(*pointer.sub, order, bigTiff, end, bytes);
                std::uint8_t value[8];
                order.Put(value, offsetBytes, end);
                // The directory is written before the pointer to it, so a failed append leaves the
                // entry's old value in place. That value lies 8 bytes into a classic entry and 12
                // into a BigTIFF one.
                if (!PwriteFull(fd, end, bytes.data(), bytes.size()) ||
                    !PwriteFull(fd, entryAt + 4 + offsetBytes, value, offsetBytes))
                    return false;
            }
            return true;
        }
        if (!PreadFull(fd, dir + countBytes + count * entryBytes, offsetBytes, field))
            return false;
        dir = order.Get(field, offsetBytes);
    }
}

}  // namespace formats
