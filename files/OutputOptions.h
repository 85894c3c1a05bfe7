// How an output file is put under its name.
#pragma once

namespace files {

struct OutputOptions {
    // Whether the output replaces a file of its name. Without it the name
    // must be free when the output is committed: a file that took it while
    // the output was written wins.
    bool replace = false;
    // Whether the output's data and its name reach the disk before Commit
    // returns, so that a named output survives a power cut. Off for scratch
    // work, which is then quicker.
    bool sync = true;
};

}  // namespace files
