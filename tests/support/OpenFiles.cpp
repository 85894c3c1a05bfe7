/*
 * Counts this process's descriptors on a file by comparing device and inode numbers, so a hard
 * link or another spelling of the path matches too.
 */
#include "tests/support/OpenFiles.h"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

int DescriptorsOpenOn(const std::string& path)
{
    struct stat named {};
    // A path that names nothing counts as not open.
    if (stat(path.c_str(), &named) != 0)
        return 0;
    const std::unique_ptr<DIR, int (*)(DIR*)> descriptors(opendir("/proc/self/fd"), closedir);
    if (descriptors == nullptr)
        return 0;
    int held = 0;
    while (const dirent* entry = readdir(descriptors.get())) {
        struct stat open {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (entry->d_name[0] != '.' && stat(link.c_str(), &open) == 0 && open.st_dev == named.st_dev &&
            open.st_ino == named.st_ino)
            ++held;
    }
    return held;
}
