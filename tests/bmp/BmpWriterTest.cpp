// The writing side: headers, zero-padded rows, the final size and height, an
// output that appears under its name only once it is complete (and only
// under a free name unless it replaces), each failure with its error and
// report line, and several writers at once.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/bmp/BmpTestHelpers.h"
#include "tests/support/TestBmp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both headers as a finished 24-bit or 8-bit output carries them.
void ExpectHeaders(const Bytes& bytes, std::uint32_t fileSize, std::uint32_t offBits, std::int32_t width,
                   std::int32_t height, std::uint16_t bitCount)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. The check comes first
    // because Le16 and Le32 throw when asked for bytes past the end.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(Le16(bytes, 0), 0x4D42);  // "BM"
    EXPECT_EQ(Le32(bytes, 2), fileSize);
    EXPECT_EQ(Le32(bytes, 6), 0u);  // both reserved fields
    EXPECT_EQ(Le32(bytes, 10), offBits);
    EXPECT_EQ(Le32(bytes, 14), 40u);
    // Width and height are signed in the file, so the raw value is cast back before comparing:
    // 0xFFFFFFFD becomes -3.
    EXPECT_EQ(static_cast<std::int32_t>(Le32(bytes, 18)), width);
    EXPECT_EQ(static_cast<std::int32_t>(Le32(bytes, 22)), height);
    EXPECT_EQ(Le16(bytes, 26), 1);
    EXPECT_EQ(Le16(bytes, 28), bitCount);
    // Six four-byte fields, at offsets 30 to 50, are zero for both bit counts. An 8-bit output
    // also leaves its count of used colours at 0, which in BMP means the full 256.
    for (std::size_t at = 30; at < 54; at += 4)
        EXPECT_EQ(Le32(bytes, at), 0u) << "field at offset " << at;
}

// Each stored row is the caller's row followed by zeros up to rowOnDisk.
void ExpectPaddedRows(const Bytes& bytes, std::size_t dataStart, const Bytes& rows, std::size_t rowBytes,
                      std::size_t rowOnDisk)
{
    // The caller's rows must be whole and rowBytes above zero: the division drops a partial row at
    // the end, which would then go unchecked.
    const std::size_t count = rows.size() / rowBytes;
    // An exact size rules out stray bytes after the last row, and it also keeps the pointer reads
    // below inside the buffer.
    ASSERT_EQ(bytes.size(), dataStart + count * rowOnDisk);
    for (std::size_t r = 0; r < count; ++r) {
        const auto* stored = bytes.data() + dataStart + r * rowOnDisk;
        EXPECT_TRUE(std::equal(stored, stored + rowBytes, rows.data() + r * rowBytes)) << "row " << r;
        for (std::size_t k = rowBytes; k < rowOnDisk; ++k)
            EXPECT_EQ(stored[k], 0) << "pad byte " << k << " of row " << r;
    }
}

// Eight bytes that are no BMP, so a destination that was touched in any way differs from them.
const Bytes OldContent = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// A process-wide file size limit with SIGXFSZ ignored: a write past it fails
// with EFBIG instead of killing the process.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, so no write can meet the limit while SIGXFSZ
    // still kills the process. Only the soft limit is changed, which lets the destructor raise it
    // again without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit covers every file the process writes, so an object of this class should live only
    // as long as the failing writes need it. Files a test prepares beforehand are written before
    // it is constructed.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
};

// The umask belongs to the whole process, so it is put back when the scope ends, including when an
// ASSERT returns early. The umask call sets the new mask and returns the old one, which is why one
// initializer does both.
class UmaskSetting {
public:
    explicit UmaskSetting(mode_t mask) : saved_(umask(mask)) {}
    ~UmaskSetting() { umask(saved_); }

private:
    mode_t saved_;
};

class BmpWriterTest : public BmpModuleTest {
protected:
    // Several tests use this one writer for pass after pass, so they also check that Create starts
    // afresh after a Finish, an Abandon or a failure.
    BmpWriter writer;
};

TEST_F(BmpWriterTest, RowsArePaddedToFourBytesAndCountedInTheHeaders)
{
    struct Case {
        std::int32_t width;
        std::size_t rowOnDisk;   // 3W rounded up to a multiple of 4
        std::uint32_t fileSize;  // 54 + 3 rows of rowOnDisk
    };
    // Widths 1 to 4 give rows of 3, 6, 9 and 12 bytes and so pads of 1, 2, 3 and 0, which are all
    // the cases there are. For width 2, 6 bytes become 8 and the file takes 54 + 3 * 8 = 78.
    const Case cases[] = {{1, 4, 66}, {2, 8, 78}, {3, 12, 90}, {4, 12, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        const TestImage image = RandomImage(c.width, 3, 100 + c.width);
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(c.width);
        const std::string path = dir / ("w" + std::to_string(c.width) + ".bmp");

        ASSERT_EQ(writer.Create(c.width, 24, path), BmpError::None);
        // Rows written by two calls land one after the other and all count.
        ASSERT_EQ(writer.WriteRows(image.pixels.data(), 2), BmpError::None);
        // The caller's rows are packed without padding, so the third row starts at 2 * rowBytes,
        // not at 2 * rowOnDisk.
        ASSERT_EQ(writer.WriteRows(image.pixels.data() + 2 * rowBytes, 1), BmpError::None);
        ASSERT_EQ(writer.Finish(), BmpError::None);

        const Bytes bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.size(), c.fileSize);
        ExpectHeaders(bytes, c.fileSize, 54, c.width, 3, 24);
        ExpectPaddedRows(bytes, 54, image.pixels, rowBytes, c.rowOnDisk);
    }
}

TEST_F(BmpWriterTest, FinishRightAfterCreateLeavesTheHeadersOfAnEmptyImage)
{
    const std::string path = dir / "empty.bmp";
    ASSERT_EQ(writer.Create(5, 24, path), BmpError::None);
    ASSERT_EQ(writer.Finish(), BmpError::None);

    // The whole file is compared byte by byte, so this also pins the byte order of each field
    // without relying on the Le16 and Le32 helpers.
    const Bytes expected = {
        0x42, 0x4D, 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // "BM", bfSize 54, reserved, bfOffBits 54
        40,   0,    0,  0, 5, 0, 0, 0, 0, 0, 0,  0,        // biSize 40, width 5, height 0
        1,    0,    24, 0,                                 // planes 1, 24 bits
        0,    0,    0,  0, 0, 0, 0, 0, 0, 0, 0,  0,        // compression, image size, x density
        0,    0,    0,  0, 0, 0, 0, 0, 0, 0, 0,  0,        // y density, colours used and important
    };
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(BmpWriterTest, WritingNoRowsChangesNothing)
{
    const std::string path = dir / "none.bmp";
    const Bytes row = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(writer.Create(2, 24, path), BmpError::None);
    // With a count of zero or less the pointer is not to be read, so null is allowed. The calls
    // stand before and after a real row to show that they neither move the write position nor
    // change the height.
    EXPECT_EQ(writer.WriteRows(nullptr, 0), BmpError::None);
    EXPECT_EQ(writer.WriteRows(row.data(), 1), BmpError::None);
    EXPECT_EQ(writer.WriteRows(nullptr, 0), BmpError::None);
    EXPECT_EQ(writer.WriteRows(nullptr, -3), BmpError::None);
    ASSERT_EQ(writer.Finish(), BmpError::None);

    const Bytes bytes = ReadFileBytes(path);
    // One row of 6 bytes padded to 8 gives 54 + 8 = 62, and the height stays 1 despite the call
    // with -3.
    ExpectHeaders(bytes, 62, 54, 2, 1, 24);
    ExpectPaddedRows(bytes, 54, row, 6, 8);
}

TEST_F(BmpWriterTest, EightBitOutputCarriesAGreyPaletteBeforeThePixels)
{
    const std::string path = dir / "grey.bmp";
    const Bytes rows = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};  // two rows of 5
    ASSERT_EQ(writer.Create(5, 8, path), BmpError::None);
    ASSERT_EQ(writer.WriteRows(rows.data(), 2), BmpError::None);
    ASSERT_EQ(writer.Finish(), BmpError::None);

    // 54 header bytes + 1024 palette bytes, then rows of 5 + 3 pad bytes.
    const Bytes bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 1094u);
    // The pixels start at 54 + 256 * 4 = 1078, and two rows of 8 bytes end the file at 1094.
    ExpectHeaders(bytes, 1094, 1078, 5, 2, 8);
    for (int i = 0; i < 256; ++i) {
        // Each palette entry takes four bytes: blue, green, red and a reserved zero. Equal colour
        // bytes make entry i the grey level i, so entry 200 sits at offset 854 and holds 200, 200,
        // 200, 0.
        const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
        EXPECT_EQ(bytes[at], i);
        EXPECT_EQ(bytes[at + 1], i);
        EXPECT_EQ(bytes[at + 2], i);
        EXPECT_EQ(bytes[at + 3], 0) << "palette entry " << i;
    }
    ExpectPaddedRows(bytes, 1078, rows, 5, 8);
}

TEST_F(BmpWriterTest, TopDownOutputStoresItsHeightNegative)
{
    const std::string path = dir / "topdown.bmp";
    const TestImage image = RandomImage(2, 3, 7);
    ASSERT_EQ(writer.Create(2, 24, path, true), BmpError::None);
    ASSERT_EQ(writer.WriteRows(image.pixels.data(), 3), BmpError::None);
    ASSERT_EQ(writer.Finish(), BmpError::None);

    // The rows stay in the order written; only the height's sign says top-down.
    const Bytes bytes = ReadFileBytes(path);
    ExpectHeaders(bytes, 78, 54, 2, -3, 24);
    // The same height as raw bits, 2^32 - 3, checked without the signed cast that ExpectHeaders
    // uses.
    EXPECT_EQ(Le32(bytes, 22), 0xFFFFFFFDu);
    ExpectPaddedRows(bytes, 54, image.pixels, 6, 8);
}

TEST_F(BmpWriterTest, OutputAppearsUnderItsNameOnlyWhenFinished)
{
    for (const bool earlierFile : {false, true}) {
        SCOPED_TRACE(earlierFile ? "replacing an earlier file" : "new name");
        // Each pass gets its own folder, because the listings below are compared whole and a file
        // left by the first pass would spoil the second.
        TempDir folder;
        const std::string path = folder / "out.bmp";
        if (earlierFile)
            WriteFileBytes(path, OldContent);
        const TestImage image = RandomImage(3, 2, 11);
        // Counted before Create, since an unfinished output holds descriptors of its own.
        const int descriptors = OpenDescriptorCount();

        ASSERT_EQ(writer.Create(3, 24, path, false, Replacing), BmpError::None);
        ASSERT_EQ(writer.WriteRows(image.pixels.data(), 2), BmpError::None);
        // Until Finish, a program that opens the path sees the complete earlier file or no file at
        // all, never a half-written one.
        if (earlierFile)
            EXPECT_EQ(ReadFileBytes(path), OldContent);
        else
            EXPECT_FALSE(std::filesystem::exists(path));
        // Whatever holds the unfinished file is hidden.
        for (const auto& name : FolderEntries(folder.path()))
            EXPECT_TRUE(name == "out.bmp" || name.front() == '.') << name;

        ASSERT_EQ(writer.Finish(), BmpError::None);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        // The listing includes hidden names, so this also shows that the temporary name is gone
        // after Finish.
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"out.bmp"});
        const Bytes bytes = ReadFileBytes(path);
        ExpectHeaders(bytes, 78, 54, 3, 2, 24);
        ExpectPaddedRows(bytes, 54, image.pixels, 9, 12);
    }
}

TEST_F(BmpWriterTest, AbandonedOutputLeavesTheFolderAsItWas)
{
    for (const bool earlierFile : {false, true}) {
        SCOPED_TRACE(earlierFile ? "replacing an earlier file" : "new name");
        TempDir folder;
        const std::string path = folder / "out.bmp";
        if (earlierFile)
            WriteFileBytes(path, OldContent);
        const TestImage image = RandomImage(3, 2, 12);
        const int descriptors = OpenDescriptorCount();

        ASSERT_EQ(writer.Create(3, 24, path, false, Replacing), BmpError::None);
        ASSERT_EQ(writer.WriteRows(image.pixels.data(), 2), BmpError::None);
        // The writer outlives this loop, so the descriptors and the hidden file must go in Abandon
        // itself; waiting for the destructor would fail the checks that follow.
        writer.Abandon();
        EXPECT_EQ(OpenDescriptorCount(), descriptors);

        if (earlierFile) {
            EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"out.bmp"});
            EXPECT_EQ(ReadFileBytes(path), OldContent);
        } else {
            EXPECT_TRUE(FolderEntries(folder.path()).empty());
        }
    }
}

TEST_F(BmpWriterTest, FailedRowWriteReportsAndDropsTheOutput)
{
    const std::string path = dir / "out.bmp";
    WriteFileBytes(path, OldContent);
    const TestImage image = RandomImage(3, 3, 13);
    // Room for the headers and two rows of 12 bytes, not for the third.
    const FileSizeLimit limit(54 + 2 * 12 + 5);
    const int descriptors = OpenDescriptorCount();

    ASSERT_EQ(writer.Create(3, 24, path, false, Replacing), BmpError::None);
    BmpError result = BmpError::None;
    const std::string printed = StderrOf([&] { result = writer.WriteRows(image.pixels.data(), 3); });
    EXPECT_EQ(result, BmpError::WriteFailed);
    // Reaching a file size limit is reported as lack of space, while SystemError keeps the exact
    // errno for callers who need to tell the two apart.
    EXPECT_EQ(writer.OutputFailure(), files::OutputError::NoSpace);
    EXPECT_EQ(writer.SystemError(), EFBIG);
    // The failing WriteRows drops the output on its own; the test calls neither Abandon nor Finish
    // before checking the folder.
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(printed, "Error writing to image file.\n");
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
    EXPECT_EQ(ReadFileBytes(path), OldContent);
}

TEST_F(BmpWriterTest, FailedHeaderWriteReportsAndLeavesNothing)
{
    struct Case {
        std::int32_t bitCount;
        rlim_t limit;  // where writing stops: inside the headers, inside the palette
    };
    for (const Case& c : {Case{24, 20}, Case{8, 100}}) {
        SCOPED_TRACE("bit count " + std::to_string(c.bitCount));
        TempDir folder;
        const std::string path = folder / "out.bmp";
        // Declared inside the loop so that the old limit is back before the next pass sets its
        // own.
        const FileSizeLimit limit(c.limit);
        const int descriptors = OpenDescriptorCount();
        BmpError result = BmpError::None;
        // Headers and palette are written by Create, so running out of room there shows up at
        // once, before any row is given.
        const std::string printed = StderrOf([&] { result = writer.Create(4, c.bitCount, path); });
        EXPECT_EQ(result, BmpError::HeaderWriteFailed);
        EXPECT_EQ(writer.OutputFailure(), files::OutputError::NoSpace);
        EXPECT_EQ(printed, "Cannot write to file: " + path + "\n");
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        EXPECT_TRUE(FolderEntries(folder.path()).empty());
    }
}

TEST_F(BmpWriterTest, DestinationThatCannotTakeARegularFileIsRefused)
{
    const std::string fifo = dir / "pipe.bmp";
    // Opening a FIFO for writing normally waits until someone reads from it. No one does here, so
    // a Create that simply opened the destination would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir / "folder.bmp";
    std::filesystem::create_directory(folder);
    const std::string inMissingFolder = dir / "missing/out.bmp";
    // The parent of this path exists but is the FIFO, not a folder; that counts as a missing
    // folder too.
    const std::string underAFile = dir / "pipe.bmp/out.bmp";

    using enum files::OutputError;
    // Replacing is passed for all of these, so an existing name alone is no ground for refusal and
    // each case shows its own reason. The device /dev/full can be opened and fails only when
    // written, so it has to be turned down by its type.
    const std::pair<std::string, files::OutputError> cases[] = {
        {"/dev/full", NotRegularFile},    {fifo, NotRegularFile},      {folder, IsFolder},
        {inMissingFolder, FolderMissing}, {underAFile, FolderMissing},
    };
    for (const auto& [path, failure] : cases) {
        SCOPED_TRACE(path);
        const int descriptors = OpenDescriptorCount();
        BmpError result = BmpError::None;
        const std::string printed = StderrOf([&] { result = writer.Create(4, 24, path, false, Replacing); });
        EXPECT_EQ(result, BmpError::CannotCreate);
        EXPECT_EQ(writer.OutputFailure(), failure);
        EXPECT_EQ(printed, "Cannot open file: " + path + "\n");
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
    // The refusals must not have removed or replaced what was there, nor left a temporary file
    // beside it.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"folder.bmp", "pipe.bmp"}));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(BmpWriterTest, FinishThatCannotMoveTheFileReportsAndDropsIt)
{
    const std::string path = dir / "out.bmp";
    const TestImage image = RandomImage(2, 2, 14);
    ASSERT_EQ(writer.Create(2, 24, path, false, Replacing), BmpError::None);
    ASSERT_EQ(writer.WriteRows(image.pixels.data(), 2), BmpError::None);
    // A folder that took the name meanwhile cannot be replaced by a file.
    std::filesystem::create_directory(path);
    // Unlike in the other tests, the output is already open when this count is taken, so a proper
    // cleanup ends below it.
    const int descriptors = OpenDescriptorCount();

    BmpError result = BmpError::None;
    const std::string printed = StderrOf([&] { result = writer.Finish(); });
    EXPECT_EQ(result, BmpError::CommitFailed);
    // Create and WriteRows have succeeded by now, so this failure can show only at the final move,
    // which Finish has to report.
    EXPECT_EQ(writer.OutputFailure(), files::OutputError::IsFolder);
    EXPECT_EQ(printed, "Error writing to image file.\n");
    EXPECT_EQ(OpenDescriptorCount(), descriptors - 2);  // the output's own and its folder's
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(BmpWriterTest, FinishedFileIsAnOrdinaryFileWithTheUmaskApplied)
{
    struct Case {
        mode_t umask;
        mode_t mode;  // 0666 without the umask's bits
    };
    // The expected mode is 0666 with the mask's bits cleared: 022 gives 0644 and 077 gives 0600. A
    // temporary file made with private permissions must therefore not pass them on to the finished
    // file.
    for (const Case& c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}, Case{0, 0666}}) {
        SCOPED_TRACE("umask " + std::to_string(c.umask));
        // The mask is printed in decimal, so 022 yields the name mode18.bmp. The names differ from
        // case to case, which keeps each output on a free name.
        const std::string path = dir / ("mode" + std::to_string(c.umask) + ".bmp");
        {
            // The mask covers both Create and Finish, so the test does not depend on which of them
            // settles the mode.
            const UmaskSetting mask(c.umask);
            ASSERT_EQ(writer.Create(1, 24, path), BmpError::None);
            ASSERT_EQ(writer.Finish(), BmpError::None);
        }
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask 07777 also takes in the setuid, setgid and sticky bits, so these must be clear
        // as well.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

TEST_F(BmpWriterTest, BareFileNameIsWrittenInTheWorkingFolder)
{
    // The working folder is shared by the whole process. No ASSERT may stand between the change
    // and the restore, because its early return would leave later tests in a folder that is about
    // to be deleted; the results are kept and checked afterwards.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const BmpError created = writer.Create(1, 24, "plain.bmp");
    // Finish runs only after a successful Create; otherwise the first error is carried on so that
    // both checks below show it.
    const BmpError finished = created == BmpError::None ? writer.Finish() : created;
    std::filesystem::current_path(saved);

    EXPECT_EQ(created, BmpError::None);
    EXPECT_EQ(finished, BmpError::None);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"plain.bmp"});
    EXPECT_EQ(ReadFileBytes(dir / "plain.bmp").size(), 54u);
}

// Without replacing, the output takes only a free name: a file there when
// the output is begun refuses it at once, one that takes the name while it
// is written wins at the end. Neither prints a line: the caller says it.
TEST_F(BmpWriterTest, OutputThatDoesNotReplaceTakesOnlyAFreeName)
{
    for (const bool takenAtCreate : {true, false}) {
        SCOPED_TRACE(takenAtCreate ? "taken when begun" : "taken while written");
        TempDir folder;
        const std::string path = folder / "out.bmp";
        if (takenAtCreate)
            WriteFileBytes(path, OldContent);
        const TestImage image = RandomImage(3, 2, 15);
        const int descriptors = OpenDescriptorCount();

        BmpError result = BmpError::None;
        std::string printed = StderrOf([&] { result = writer.Create(3, 24, path, false, Exclusive); });
        // When the name was taken from the start, Create has already refused and there is nothing
        // to write or finish. Otherwise the rival file appears after the rows are written, and
        // only Finish can notice it.
        if (!takenAtCreate) {
            ASSERT_EQ(result, BmpError::None);
            ASSERT_EQ(writer.WriteRows(image.pixels.data(), 2), BmpError::None);
            WriteFileBytes(path, OldContent);
            // This replaces the text captured from Create, so the check below covers the call that
            // failed in either pass.
            printed = StderrOf([&] { result = writer.Finish(); });
        }
        EXPECT_EQ(result, BmpError::OutputExists);
        EXPECT_EQ(writer.OutputFailure(), files::OutputError::AlreadyExists);
        EXPECT_EQ(printed, "");
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"out.bmp"});
        // The earlier content is intact in both passes: the file that held the name first is kept,
        // even though the output was complete.
        EXPECT_EQ(ReadFileBytes(path), OldContent);
    }
}

TEST_F(BmpWriterTest, SizesTheFileCannotHoldAreRefused)
{
    const std::string path = dir / "out.bmp";
    // Twelve bytes are one row of 4 pixels at 24 bits. Neither of the cases that write needs more:
    // one has a negative width, the other rows of no bytes.
    const Bytes row(12, 7);
    struct Case {
        const char* label;
        std::int32_t width;
        std::int32_t bitCount;
        std::vector<int> counts;  // the row writes, the last of which fails
        BmpError error;
        std::string line;
    };
    // In the last case the first write brings the height to 2147483647, the most a signed 32-bit
    // field holds, and the single row after it goes one past that.
    const Case cases[] = {
        {"32 bits per pixel", 4, 32, {}, BmpError::UnsupportedBitCount, "BMP format not supported: " + path},
        {"negative width", -4, 24, {1}, BmpError::SizeNotRepresentable, "Error writing to image file."},
        // Rows of width 0 take no bytes: more of them than biHeight holds cost nothing to write.
        {"rows past biHeight", 0, 24, {INT32_MAX, 1}, BmpError::SizeNotRepresentable, "Error writing to image file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BmpError result = BmpError::None;
        // The loop stops calling once an error is returned, so the captured text belongs to the
        // first failure alone and must be exactly one line.
        const std::string printed = StderrOf([&] {
            result = writer.Create(c.width, c.bitCount, path);
            for (const int count : c.counts)
                if (result == BmpError::None)
                    result = writer.WriteRows(row.data(), count);
        });
        EXPECT_EQ(result, c.error);
        EXPECT_EQ(printed, c.line + "\n");
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_TRUE(FolderEntries(dir.path()).empty());
    }
}

TEST_F(BmpWriterTest, WriterDestroyedBeforeFinishLeavesNothing)
{
    {
        // A local writer is used because its destructor has to run before the folder is inspected;
        // the fixture's writer lives until the test is over.
        BmpWriter unfinished;
        ASSERT_EQ(unfinished.Create(2, 24, dir / "out.bmp"), BmpError::None);
        const Bytes row(6, 1);
        ASSERT_EQ(unfinished.WriteRows(row.data(), 1), BmpError::None);
    }
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST_F(BmpWriterTest, ReportLinesGoWhereTheCallerSays)
{
    CollectedReports reports;
    // The reporter keeps a pointer to reports, so reports is declared first and outlives the
    // writer that calls it.
    BmpWriter collecting(reports.Reporter());
    // A null reporter silences the line but not the error: Create still returns CannotCreate.
    BmpWriter quiet(nullptr);
    const std::string missing = dir / "missing/out.bmp";
    const std::string printed = StderrOf([&] {
        EXPECT_EQ(collecting.Create(2, 24, missing), BmpError::CannotCreate);
        EXPECT_EQ(quiet.Create(2, 24, missing), BmpError::CannotCreate);
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(reports.lines, std::vector<std::string>{"Cannot open file: " + missing});
}

// Writers and readers own their files: jobs on several threads each read
// an input and write an output at once, and every output is its input.
TEST_F(BmpWriterTest, ManyFilesOnSeveralThreadsAtOnce)
{
    constexpr int Jobs = 4;
    std::vector<TestImage> images;
    for (int k = 0; k < Jobs; ++k) {
        // Widths 17 to 20 give rows of 51, 54, 57 and 60 bytes, so the four jobs between them meet
        // every pad length. Different widths and seeds make a mix-up between jobs visible in the
        // final comparison.
        images.push_back(RandomImage(17 + k, 40, 90 + k));
        WriteFileBytes(dir / ("in" + std::to_string(k) + ".bmp"), EncodeBmp(images.back()));
    }
    // Sized before any thread starts, so the vector never reallocates while in use. Each job
    // writes only its own element, which is why no lock is needed.
    std::vector<std::string> failures(Jobs);
    std::vector<std::thread> threads;
    for (int k = 0; k < Jobs; ++k) {
        // The index is captured by value because the loop changes it while the threads run.
        // Everything else is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, k] {
            BmpReader reader;
            BmpWriter out;
            const std::string name = std::to_string(k) + ".bmp";
            if (reader.Open(dir / ("in" + name)) != BmpError::None ||
                out.Create(reader.Width(), 24, dir / ("out" + name)) != BmpError::None) {
                failures[k] = "open or create failed";
                return;
            }
            // One packed row without padding, reused for each row: the reader leaves the pad bytes
            // out and the writer adds them again.
            std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(reader.Width()));
            for (int r = 0; r < reader.Height(); ++r)
                if (reader.ReadRows(row.data(), 1) != BmpError::None || out.WriteRows(row.data(), 1) != BmpError::None)
                    failures[k] = "row " + std::to_string(r) + " failed";
            if (out.Finish() != BmpError::None)
                failures[k] = "finish failed";
        });
    }
    // All threads are joined before failures and the output files are looked at; reading them
    // earlier would race with the jobs.
    for (auto& thread : threads)
        thread.join();
    for (int k = 0; k < Jobs; ++k) {
        EXPECT_EQ(failures[k], "") << "job " << k;
        // The rows are copied in stored order, so the output must equal the encoded input byte for
        // byte, headers and padding included.
        EXPECT_EQ(ReadFileBytes(dir / ("out" + std::to_string(k) + ".bmp")), EncodeBmp(images[k])) << "job " << k;
    }
}

}  // namespace
