// The hidden names that stand for unfinished outputs where a file system has
// no unnamed files: ".<name>.tessaro-<pid>-<machine>.<random>" beside the
// output. The process id and the machine let a later run tell the leftovers
// of a killed run from files that a run still going on (here, or on another
// machine sharing the folder) is writing.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace files {

// A fresh hidden name for an unfinished fileName made by this process. A
// name near the folder's limit nameMax is shortened to leave room for the
// rest, never inside a UTF-8 sequence.
std::string HiddenNameFor(const std::string& fileName, std::size_t nameMax);

// The process that made entry as the hidden name of an unfinished fileName,
// if it is one made on this machine (0 otherwise).
pid_t HiddenNameMaker(const std::string& entry, const std::string& fileName, std::size_t nameMax);

// Removes from the folder open as folderFd the hidden files for fileName
// that runs on this machine left when they were killed: those whose process
// no longer runs. Whatever cannot be read or removed is left alone.
void RemoveLeftovers(int folderFd, const std::string& fileName, std::size_t nameMax);

}  // namespace files
