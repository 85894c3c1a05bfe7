// What the image job needs of whoever runs it: the file choices, warnings, a
// progress bar and a wait cursor. The desktop dialog, the command-line tool
// and the tests each supply their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/OutputOptions.h"

class ImageJobUi {
public:
    virtual ~ImageJobUi() = default;

    // Modal file choices. On true, path holds the chosen file's full path and
    // name its file name; on false (cancelled, or refused after telling the
    // user) both keep their values. The output choice proposes a name built
    // from name, which holds the input's file name at that moment.
    virtual bool ChooseInputFile(std::string& path, std::string& name) = 0;
    virtual bool ChooseOutputFile(std::string& path, std::string& name) = 0;

    // How the output takes its name. The desktop dialog's save dialog has
    // asked before replacing a file, so by default the output replaces.
    virtual files::OutputOptions OutputChoice() const { return {.replace = true, .sync = true}; }

    // A modal warning that returns when the user has read it.
    virtual void ShowWarning(const std::string& text) = 0;

    // A line the file modules print on a failure, ahead of the job's
    // warning, for the developer: on stderr unless the caller keeps it.
    virtual void ReportLine(const std::string& line);

    // Something the user may want to know that is no failure: what the
    // output's format could not keep, that JPEG re-encoding loses. Not shown
    // unless the caller shows it.
    virtual void ShowNote(const std::string& /*text*/) {}

    // The output's name was taken by another file while the job wrote, and
    // the output choice does not replace: the job drops its output and ends.
    // By default the job's write warning is shown.
    virtual void ShowOutputExists(const std::string& /*path*/, const std::string& writeWarning)
    {
        ShowWarning(writeWarning);
    }

    virtual void SetProgressRange(std::int64_t lower, std::int64_t upper) = 0;
    virtual void SetProgressPos(std::int64_t position) = 0;

    // Counted: each Begin is undone by one End.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // Asked now and then while the image is filtered: true ends the job at
    // once, as cancelled, leaving no output. The dialog never stops a job.
    virtual bool Stopping() const { return false; }
};

inline void ImageJobUi::ReportLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}
