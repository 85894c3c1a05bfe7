// tessaro-cli: descreens BMP files from the command line with the same image
// job as the desktop tool.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "cli/CliJobUi.h"
#include "cli/CommandLine.h"
#include "job/ImageJob.h"

namespace {

enum ExitStatus { AllWritten = 0, JobFailed = 1, UsageFailure = 2 };

// Help and version text; a full disk or a closed pipe is a failure, not success.
int PrintOnStdout(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tessaro-cli: cannot write to standard output: %s\n", std::strerror(errno));
        return JobFailed;
    }
    return AllWritten;
}

}  // namespace

int main(int argc, char** argv)
{
    const Command command = ParseCommandLine(argc, argv);
    switch (command.kind) {
    case CommandKind::Help: return PrintOnStdout(HelpText());
    case CommandKind::Version: return PrintOnStdout(VersionText());
    case CommandKind::UsageError:
        std::fprintf(stderr, "tessaro-cli: %s\ntessaro-cli: try 'tessaro-cli --help' for more information\n",
                     command.error.c_str());
        return UsageFailure;
    case CommandKind::Run: break;
    }

    // Past a file size limit a write fails like any other and the job says
    // so, instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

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
