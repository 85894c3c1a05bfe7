// Building an output unseen beside its destination and naming it when done.
#include "files/OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/HiddenName.h"
#include "files/LinkTarget.h"
#include "files/PathNames.h"

namespace files {
namespace {

// TESSARO_NO_TMPFILE=1 makes every unfinished file take a hidden name from
// the start, as on file systems without unnamed files, so that way can be
// checked anywhere.
bool UnnamedFilesDisabled()
{
    const char* value = std::getenv("TESSARO_NO_TMPFILE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The longest file name the folder takes.
std::size_t NameMaxIn(int folderFd)
{
    const long max = fpathconf(folderFd, _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

// Links the unnamed file open as fd under name; 0, or the errno (EEXIST
// when the name is taken: linking never replaces).
int LinkUnnamedFile(int fd, int folderFd, const char* name)
{
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, procPath.c_str(), folderFd, name, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // Without /proc: linking by descriptor needs a privilege that most lack.
    return linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Makes the folder's entries reach the disk. The file is whole under its
// name by now; a file system that cannot sync folders loses nothing here.
void SyncFolder(const std::string& path)
{
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    fsync(folder);
    close(folder);
}

}  // namespace

OutputError OutputErrorOf(int systemError)
{
    switch (systemError) {
    case 0: return OutputError::None;
    case ENOENT:
    case ENOTDIR: return OutputError::FolderMissing;
    case EACCES:
    case EPERM:
    case EROFS: return OutputError::FolderNotWritable;
    case EISDIR: return OutputError::IsFolder;
    case ENODEV:
    case ENXIO: return OutputError::NotRegularFile;
    case EEXIST: return OutputError::AlreadyExists;
    case ENAMETOOLONG: return OutputError::NameTooLong;
    case ELOOP: return OutputError::TooManyLinks;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return OutputError::NoSpace;
    default: return OutputError::Other;
    }
}

OutputError OutputFile::Open(const std::string& path, const OutputOptions& options)
{
    Abandon();
    options_ = options;
    systemError_ = 0;
    writebackFrom_ = 0;
    if (const int error = FollowLinks(path, target_))
        return Fail(error);

    // Only a new name or a regular file can take the output: moving it over
    // a device, a FIFO or a folder would replace that node, not write to it.
    struct stat st {};
    if (stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Fail(OutputError::IsFolder, EISDIR);
        if (!S_ISREG(st.st_mode))
            return Fail(OutputError::NotRegularFile, ENODEV);
        if (!options_.replace)
            return Fail(OutputError::AlreadyExists, EEXIST);
    } else if (errno != ENOENT) {
        return Fail(errno);
    }

    folder_ = UniqueFd(open(FolderOf(target_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.IsOpen())
        return Fail(errno);
    const std::string fileName = FileNameOf(target_);
    const std::size_t nameMax = NameMaxIn(folder_.Get());
    if (fileName.size() > nameMax)
        return Fail(ENAMETOOLONG);
    RemoveLeftovers(folder_.Get(), fileName, nameMax);
    if (const int error = OpenUnfinished(fileName))
        return Fail(error);
    return OutputError::None;
}

// An unnamed file vanishes by itself however the process ends. Where the
// file system cannot make one, a hidden named file stands in; it is recorded
// before it exists, so that a signal at any moment finds it.
int OutputFile::OpenUnfinished(const std::string& fileName)
{
    if (!UnnamedFilesDisabled()) {
        fd_ = UniqueFd(openat(folder_.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        if (fd_.IsOpen())
            return 0;
    }
    const std::size_t nameMax = NameMaxIn(folder_.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = HiddenNameFor(fileName, nameMax);
        cleanup_ = SignalCleanupRecord(folder_.Get(), candidate);
        fd_ = UniqueFd(
            openat(folder_.Get(), candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd_.IsOpen()) {
            hiddenName_ = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    cleanup_.Release();
    return error;
}

void OutputFile::StartWriteback()
{
    if (!options_.sync || !IsOpen())
        return;
    const off_t end = lseek(fd_.Get(), 0, SEEK_CUR);
    // Whole megabytes only: the pages of a block written a little at a time
    // are started once, when it is complete.
    constexpr off_t Step = off_t{1} << 20;
    const off_t upTo = end / Step * Step;
    if (upTo <= writebackFrom_)
        return;
    // A file system without it loses nothing: the sync before naming still
    // writes everything.
    sync_file_range(fd_.Get(), writebackFrom_, upTo - writebackFrom_, SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = upTo;
}

OutputError OutputFile::Commit()
{
    systemError_ = 0;
    if (!IsOpen())
        return Fail(EBADF);
    if (options_.replace)
        KeepModeAndOwner();
    if (options_.sync && fdatasync(fd_.Get()) != 0)
        return Fail(errno);
    // Nothing that can fail for want of memory comes after the naming: a
    // file that has its name is the job's success.
    const std::string folder = options_.sync ? FolderOf(target_) : std::string();
    if (const int error = options_.replace ? NameReplacing() : NameExclusively())
        return Fail(error);
    if (options_.sync)
        SyncFolder(folder);
    folder_.Close();
    return OutputError::None;
}

// The complete file takes the name the caller gave, not one in the folder
// held open: a folder moved away meanwhile no longer holds that name. An
// unnamed file is linked there, which fails if the name is taken; a hidden
// one is renamed there without replacing, or where the file system cannot
// do that, linked and then unlinked.
int OutputFile::NameExclusively()
{
    if (hiddenName_.empty()) {
        const int error = LinkUnnamedFile(fd_.Get(), AT_FDCWD, target_.c_str());
        return error == 0 ? CloseLinkedFile() : error;
    }
    if (fd_.Close() != 0)
        return errno;
    if (renameat2(folder_.Get(), hiddenName_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        if (linkat(folder_.Get(), hiddenName_.c_str(), AT_FDCWD, target_.c_str(), 0) != 0)
            return errno;
        unlinkat(folder_.Get(), hiddenName_.c_str(), 0);
    }
    hiddenName_.clear();
    cleanup_.Release();
    return 0;
}

// Closes the file just linked under its name. A file system may report a
// late write error only now: then the name is taken back, if it is still
// this file's.
int OutputFile::CloseLinkedFile()
{
    struct stat own {};
    fstat(fd_.Get(), &own);
    if (fd_.Close() == 0)
        return 0;
    const int error = errno;
    struct stat named {};
    if (stat(target_.c_str(), &named) == 0 && named.st_dev == own.st_dev && named.st_ino == own.st_ino)
        unlink(target_.c_str());
    return error;
}

// An earlier file is replaced in one step by a rename. An unnamed file
// takes a free name in one step, so nothing else ever shows; over an
// earlier file it takes a hidden name for a moment first.
int OutputFile::NameReplacing()
{
    if (hiddenName_.empty()) {
        const int linked = LinkUnnamedFile(fd_.Get(), AT_FDCWD, target_.c_str());
        if (linked != EEXIST)
            return linked == 0 ? CloseLinkedFile() : linked;
        const std::size_t nameMax = NameMaxIn(folder_.Get());
        for (int attempt = 0; attempt < 100 && hiddenName_.empty(); ++attempt) {
            std::string candidate = HiddenNameFor(FileNameOf(target_), nameMax);
            cleanup_ = SignalCleanupRecord(folder_.Get(), candidate);
            const int error = LinkUnnamedFile(fd_.Get(), folder_.Get(), candidate.c_str());
            if (error == 0)
                hiddenName_ = std::move(candidate);
            else if (error != EEXIST)
                return error;
        }
        if (hiddenName_.empty())
            return EEXIST;
    }
    if (fd_.Close() != 0)
        return errno;
    if (renameat(folder_.Get(), hiddenName_.c_str(), AT_FDCWD, target_.c_str()) != 0)
        return errno;
    hiddenName_.clear();
    cleanup_.Release();
    return 0;
}

// The new file takes the place of the one it replaces with that file's
// mode, and its owner and group where this process may give them (a user
// may give a file to a group of theirs, only root to another user).
void OutputFile::KeepModeAndOwner()
{
    struct stat replaced {};
    if (lstat(target_.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode))
        return;
    if (fchown(fd_.Get(), replaced.st_uid, replaced.st_gid) != 0)
        fchown(fd_.Get(), static_cast<uid_t>(-1), replaced.st_gid);
    fchmod(fd_.Get(), replaced.st_mode & 07777);
}

void OutputFile::Abandon()
{
    fd_.Close();
    if (!hiddenName_.empty())
        unlinkat(folder_.Get(), hiddenName_.c_str(), 0);
    hiddenName_.clear();
    cleanup_.Release();
    folder_.Close();
}

OutputError OutputFile::Fail(int systemError)
{
    return Fail(OutputErrorOf(systemError), systemError);
}

OutputError OutputFile::Fail(OutputError error, int systemError)
{
    Abandon();
    systemError_ = systemError;
    return error;
}

}  // namespace files
