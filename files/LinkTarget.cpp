// Following an output path's links to the file they name.
#include "files/LinkTarget.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "files/PathNames.h"

namespace files {
namespace {

// As many links as the system itself follows in one path.
constexpr int MaxLinks = 40;

}  // namespace

int FollowLinks(const std::string& path, std::string& target)
{
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT)
                break;  // a new name
            return errno;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (links == MaxLinks)
            return ELOOP;
        char holds[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), holds, sizeof holds);
        if (length < 0)
            return errno;
        if (length == 0)
            return ENOENT;
        if (static_cast<std::size_t>(length) == sizeof holds)
            return ENAMETOOLONG;
        const std::string next(holds, static_cast<std::size_t>(length));
        current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }

    // What the system reaches through path must be what the name reached
    // here holds: a descriptor's link in /proc reads as a name the file may
    // no longer have.
    struct stat followed {};
    if (stat(path.c_str(), &followed) == 0) {
        struct stat named {};
        if (lstat(current.c_str(), &named) != 0 || named.st_dev != followed.st_dev || named.st_ino != followed.st_ino)
            return ENODEV;
    }
    target = current;
    return 0;
}

}  // namespace files
