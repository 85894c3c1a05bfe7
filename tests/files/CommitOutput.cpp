// commit-output PATH [--sync]: begins an output at PATH that replaces, writes
// a few bytes and commits them, so that a test can watch the system calls.
#include <cstring>
#include <unistd.h>

#include "files/OutputFile.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const bool sync = argc > 2 && std::strcmp(argv[2], "--sync") == 0;
    files::OutputFile output;
    if (output.Open(argv[1], {.replace = true, .sync = sync}) != files::OutputError::None)
        return 1;
    static const char written[] = "written";
    if (write(output.Descriptor(), written, sizeof written - 1) != sizeof written - 1)
        return 1;
    return output.Commit() == files::OutputError::None ? 0 : 1;
}
