// Inputs: regular files only, refused before they are opened.
#include "files/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace files {
namespace {

int NotRegularFileError(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : ENODEV;
}

}  // namespace

// The node can change between the look and the open: O_NONBLOCK keeps the
// open itself from waiting on a FIFO, and the open file is looked at again.
UniqueFd OpenRegularFile(const std::string& path)
{
    struct stat named {};
    if (stat(path.c_str(), &named) != 0)
        return UniqueFd();
    if (!S_ISREG(named.st_mode)) {
        errno = NotRegularFileError(named.st_mode);
        return UniqueFd();
    }
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen())
        return fd;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        return UniqueFd();
    if (!S_ISREG(st.st_mode)) {
        fd.Close();
        errno = NotRegularFileError(st.st_mode);
        return fd;
    }
    fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool IsSameFile(int fd, const std::string& path)
{
    struct stat open {};
    struct stat named {};
    if (fd < 0 || fstat(fd, &open) != 0 || stat(path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::int64_t FileSize(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

}  // namespace files
