// The writing side: headers, zero-padded rows, the final size and height, and
// an output that appears under its name only once it is complete.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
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
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(Le16(bytes, 0), 0x4D42);  // "BM"
    EXPECT_EQ(Le32(bytes, 2), fileSize);
    EXPECT_EQ(Le32(bytes, 6), 0u);  // both reserved fields
    EXPECT_EQ(Le32(bytes, 10), offBits);
    EXPECT_EQ(Le32(bytes, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(Le32(bytes, 18)), width);
    EXPECT_EQ(static_cast<std::int32_t>(Le32(bytes, 22)), height);
    EXPECT_EQ(Le16(bytes, 26), 1);
    EXPECT_EQ(Le16(bytes, 28), bitCount);
    for (std::size_t at = 30; at < 54; at += 4)
        EXPECT_EQ(Le32(bytes, at), 0u) << "field at offset " << at;
}

// Each stored row is the caller's row followed by zeros up to rowOnDisk.
void ExpectPaddedRows(const Bytes& bytes, std::size_t dataStart, const Bytes& rows, std::size_t rowBytes,
                      std::size_t rowOnDisk)
{
    const std::size_t count = rows.size() / rowBytes;
    ASSERT_EQ(bytes.size(), dataStart + count * rowOnDisk);
    for (std::size_t r = 0; r < count; ++r) {
        const auto* stored = bytes.data() + dataStart + r * rowOnDisk;
        EXPECT_TRUE(std::equal(stored, stored + rowBytes, rows.data() + r * rowBytes)) << "row " << r;
        for (std::size_t k = rowBytes; k < rowOnDisk; ++k)
            EXPECT_EQ(stored[k], 0) << "pad byte " << k << " of row " << r;
    }
}

const Bytes OldContent = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// A process-wide file size limit with SIGXFSZ ignored: a write past it fails
// with EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
};

class UmaskSetting {
public:
    explicit UmaskSetting(mode_t mask) : saved_(umask(mask)) {}
    ~UmaskSetting() { umask(saved_); }

private:
    mode_t saved_;
};

using BmpWriterTest = BmpModuleTest;

TEST_F(BmpWriterTest, RowsArePaddedToFourBytesAndCountedInTheHeaders)
{
    struct Case {
        std::int32_t width;
        std::size_t rowOnDisk;   // 3W rounded up to a multiple of 4
        std::uint32_t fileSize;  // 54 + 3 rows of rowOnDisk
    };
    const Case cases[] = {{1, 4, 66}, {2, 8, 78}, {3, 12, 90}, {4, 12, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        const TestImage image = RandomImage(c.width, 3, 100 + c.width);
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(c.width);
        const std::string path = dir / ("w" + std::to_string(c.width) + ".bmp");

        ASSERT_EQ(BmpCreate(c.width, 24, path.c_str()), 0);
        // Rows written by two calls land one after the other and all count.
        ASSERT_EQ(BmpWriteRows(image.pixels.data(), 2), 0);
        ASSERT_EQ(BmpWriteRows(image.pixels.data() + 2 * rowBytes, 1), 0);
        ASSERT_EQ(BmpFinish(), 0);

        const Bytes bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.size(), c.fileSize);
        ExpectHeaders(bytes, c.fileSize, 54, c.width, 3, 24);
        ExpectPaddedRows(bytes, 54, image.pixels, rowBytes, c.rowOnDisk);
    }
}

TEST_F(BmpWriterTest, FinishRightAfterCreateLeavesTheHeadersOfAnEmptyImage)
{
    const std::string path = dir / "empty.bmp";
    ASSERT_EQ(BmpCreate(5, 24, path.c_str()), 0);
    ASSERT_EQ(BmpFinish(), 0);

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
    ASSERT_EQ(BmpCreate(2, 24, path.c_str()), 0);
    EXPECT_EQ(BmpWriteRows(nullptr, 0), 0);
    EXPECT_EQ(BmpWriteRows(row.data(), 1), 0);
    EXPECT_EQ(BmpWriteRows(nullptr, 0), 0);
    EXPECT_EQ(BmpWriteRows(nullptr, -3), 0);
    ASSERT_EQ(BmpFinish(), 0);

    const Bytes bytes = ReadFileBytes(path);
    ExpectHeaders(bytes, 62, 54, 2, 1, 24);
    ExpectPaddedRows(bytes, 54, row, 6, 8);
}

TEST_F(BmpWriterTest, EightBitOutputCarriesAGreyPaletteBeforeThePixels)
{
    const std::string path = dir / "grey.bmp";
    const Bytes rows = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};  // two rows of 5
    ASSERT_EQ(BmpCreate(5, 8, path.c_str()), 0);
    ASSERT_EQ(BmpWriteRows(rows.data(), 2), 0);
    ASSERT_EQ(BmpFinish(), 0);

    // 54 header bytes + 1024 palette bytes, then rows of 5 + 3 pad bytes.
    const Bytes bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 1094u);
    ExpectHeaders(bytes, 1094, 1078, 5, 2, 8);
    for (int i = 0; i < 256; ++i) {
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
    ASSERT_EQ(BmpCreate(2, 24, path.c_str(), true), 0);
    ASSERT_EQ(BmpWriteRows(image.pixels.data(), 3), 0);
    ASSERT_EQ(BmpFinish(), 0);

    // The rows stay in the order written; only the height's sign says top-down.
    const Bytes bytes = ReadFileBytes(path);
    ExpectHeaders(bytes, 78, 54, 2, -3, 24);
    EXPECT_EQ(Le32(bytes, 22), 0xFFFFFFFDu);
    ExpectPaddedRows(bytes, 54, image.pixels, 6, 8);
}

TEST_F(BmpWriterTest, OutputAppearsUnderItsNameOnlyWhenFinished)
{
    for (const bool earlierFile : {false, true}) {
        SCOPED_TRACE(earlierFile ? "replacing an earlier file" : "new name");
        TempDir folder;
        const std::string path = folder / "out.bmp";
        if (earlierFile)
            WriteFileBytes(path, OldContent);
        const TestImage image = RandomImage(3, 2, 11);
        const int descriptors = OpenDescriptorCount();

        ASSERT_EQ(BmpCreate(3, 24, path.c_str()), 0);
        ASSERT_EQ(BmpWriteRows(image.pixels.data(), 2), 0);
        if (earlierFile)
            EXPECT_EQ(ReadFileBytes(path), OldContent);
        else
            EXPECT_FALSE(std::filesystem::exists(path));
        // Whatever holds the unfinished file is hidden.
        for (const auto& name : FolderEntries(folder.path()))
            EXPECT_TRUE(name == "out.bmp" || name.front() == '.') << name;

        ASSERT_EQ(BmpFinish(), 0);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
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

        ASSERT_EQ(BmpCreate(3, 24, path.c_str()), 0);
        ASSERT_EQ(BmpWriteRows(image.pixels.data(), 2), 0);
        BmpAbandon();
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

    ASSERT_EQ(BmpCreate(3, 24, path.c_str()), 0);
    int result = 0;
    const std::string printed = StderrOf([&] { result = BmpWriteRows(image.pixels.data(), 3); });
    EXPECT_EQ(result, -1);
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
        const FileSizeLimit limit(c.limit);
        const int descriptors = OpenDescriptorCount();
        int result = 0;
        const std::string printed = StderrOf([&] { result = BmpCreate(4, c.bitCount, path.c_str()); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(printed, "Cannot write to file: " + path + "\n");
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        EXPECT_TRUE(FolderEntries(folder.path()).empty());
    }
}

TEST_F(BmpWriterTest, DestinationThatCannotTakeARegularFileIsRefused)
{
    const std::string fifo = dir / "pipe.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir / "folder.bmp";
    std::filesystem::create_directory(folder);
    const std::string inMissingFolder = dir / "missing/out.bmp";

    for (const std::string& path : {std::string("/dev/full"), fifo, folder, inMissingFolder}) {
        SCOPED_TRACE(path);
        const int descriptors = OpenDescriptorCount();
        int result = 0;
        const std::string printed = StderrOf([&] { result = BmpCreate(4, 24, path.c_str()); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(printed, "Cannot open file: " + path + "\n");
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"folder.bmp", "pipe.bmp"}));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(BmpWriterTest, FinishThatCannotMoveTheFileReportsAndDropsIt)
{
    const std::string path = dir / "out.bmp";
    const TestImage image = RandomImage(2, 2, 14);
    ASSERT_EQ(BmpCreate(2, 24, path.c_str()), 0);
    ASSERT_EQ(BmpWriteRows(image.pixels.data(), 2), 0);
    // A folder that took the name meanwhile cannot be replaced by a file.
    std::filesystem::create_directory(path);
    const int descriptors = OpenDescriptorCount();

    int result = 0;
    const std::string printed = StderrOf([&] { result = BmpFinish(); });
    EXPECT_EQ(result, -1);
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
    for (const Case& c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}, Case{0, 0666}}) {
        SCOPED_TRACE("umask " + std::to_string(c.umask));
        const std::string path = dir / ("mode" + std::to_string(c.umask) + ".bmp");
        {
            const UmaskSetting mask(c.umask);
            ASSERT_EQ(BmpCreate(1, 24, path.c_str()), 0);
            ASSERT_EQ(BmpFinish(), 0);
        }
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

TEST_F(BmpWriterTest, BareFileNameIsWrittenInTheWorkingFolder)
{
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const int created = BmpCreate(1, 24, "plain.bmp");
    const int finished = created == 0 ? BmpFinish() : -1;
    std::filesystem::current_path(saved);

    EXPECT_EQ(created, 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"plain.bmp"});
    EXPECT_EQ(ReadFileBytes(dir / "plain.bmp").size(), 54u);
}

}  // namespace
