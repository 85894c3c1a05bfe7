// tessaro-cli: descreens BMP files from the command line with the same image
// job as the desktop tool.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "cli/CliJobUi.h"
#include "cli/CommandLine.h"
#include "files/SignalCleanup.h"
#include "job/ImageJob.h"

namespace {

enum ExitStatus { AllWritten = 0, JobFailed = 1, UsageFailure = 2 };

}  // namespace

int main(int argc, char** argv)
{
    const Command command = ParseCommandLine(argc, argv);
    switch (command.kind) {
    case CommandKind::Help: std::fputs(HelpText().c_str(), stdout); return AllWritten;
    case CommandKind::Version: std::fputs(VersionText().c_str(), stdout); return AllWritten;
    case CommandKind::UsageError:
        std::fprintf(stderr, "tessaro-cli: %s\nTry 'tessaro-cli --help' for more information.\n",
                     command.error.c_str());
        return UsageFailure;
    case CommandKind::Run: break;
    }

    // Past a file size limit a write fails like any other and the job says
    // so, instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl-C or a kill removes the hidden file of an unfinished output.
    files::RemoveUnfinishedFilesOnSignals();

    const CliOptions& options = command.options;
    const bool drawProgress = !options.quiet && isatty(STDERR_FILENO);

    int status = AllWritten;
    for (const std::string& input : options.inputs) {
        CliJobUi ui(options, input, drawProgress);
        if (RunImageJob(ui, options.settings) != JobOutcome::Finished)
            status = JobFailed;
    }
    return status;
}
