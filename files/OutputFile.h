// An output file that appears under its name only once it is complete, for
// any image format: the format writes to the descriptor it is handed, then
// commits. Until then the file is unnamed in the destination's folder
// (O_TMPFILE), or where the file system has no unnamed files a hidden
// ".<name>.tessaro-..." beside it (TESSARO_NO_TMPFILE=1 forces that way), so
// a failed or interrupted job never leaves a half-written file that looks
// finished, nor harms an earlier file of that name.
//
// A path that is a symbolic link (or a chain of them) is followed: the file
// it leads to is replaced in that file's folder and the link stays. Only a
// regular file, or a new name, takes an output. A replaced file is a new
// file with the old one's mode, and its owner and group where the process
// may give them; hard links to the old file keep the old content.
#pragma once

#include <string>
#include <sys/types.h>

#include "files/OutputOptions.h"
#include "files/SignalCleanup.h"
#include "files/UniqueFd.h"

namespace files {

// What stopped an output, by what a caller would tell the user. The
// system's own error number comes with it (OutputFile::SystemError).
enum class OutputError {
    None,
    FolderMissing,      // the folder does not exist, or a part of the path is no folder
    FolderNotWritable,  // no right to write there, or a read-only file system
    IsFolder,           // the name is a folder
    NotRegularFile,     // the name is a device, a FIFO or a socket, or leads to a file with no name
    AlreadyExists,      // the name is taken and the output does not replace
    NameTooLong,        // the name is longer than the file system takes
    TooManyLinks,       // a loop of symbolic links, or too long a chain
    NoSpace,            // no space left, over a quota or past the file size limit
    Other,              // any other error the system gave
};

// The OutputError for what the system said (an errno value), for failures
// of the writes to an output's descriptor too.
OutputError OutputErrorOf(int systemError);

class OutputFile {
public:
    OutputFile() = default;
    // Drops an unfinished file.
    ~OutputFile() { Abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Begins an unfinished file that will take path's name, or the name a
    // link at path leads to. Hidden files that killed runs left for that
    // name are removed. An open output is abandoned first.
    OutputError Open(const std::string& path, const OutputOptions& options = {});

    bool IsOpen() const { return fd_.IsOpen(); }
    // Where the format writes, from offset 0 on; -1 when not open.
    int Descriptor() const { return fd_.Get(); }
    // The name the complete file will take: the path with its links followed.
    const std::string& TargetPath() const { return target_; }

    // When the output is to be synced, asks the system to start writing
    // what was written since the last call to the disk, without waiting
    // for it: the sync before naming then has less left to wait for.
    void StartWriteback();

    // Puts the complete file under its name (synced first, as the options
    // say). On failure the file is dropped; either way the output is closed.
    OutputError Commit();

    // Drops an unfinished file: nothing is left of it.
    void Abandon();

    // The errno of the last failure, 0 after success.
    int SystemError() const { return systemError_; }

private:
    OutputError Fail(int systemError);
    OutputError Fail(OutputError error, int systemError);
    int OpenUnfinished(const std::string& fileName);
    int NameExclusively();
    int NameReplacing();
    int CloseLinkedFile();
    void KeepModeAndOwner();

    UniqueFd fd_;
    UniqueFd folder_;         // the target's folder (O_PATH): the unfinished file is found there to be dropped
    std::string target_;      // the path of the name the complete file takes
    std::string hiddenName_;  // the file's name in folder_ while it has one
    SignalCleanupRecord cleanup_;
    OutputOptions options_;
    int systemError_ = 0;
    off_t writebackFrom_ = 0;  // where the writing to the disk was last started
};

}  // namespace files
