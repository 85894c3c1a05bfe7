// tessaro-cli: descreens images from the command line, one or a whole list,
// with the same image job as the desktop tool.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/FileList.h"
#include "cli/JsonReport.h"
#include "cli/OutputNames.h"
#include "files/SignalCleanup.h"
#include "job/Batch.h"
#include "job/UsableCores.h"

namespace {

enum ExitStatus { AllWritten = 0, SomeFailed = 1, UsageFailure = 2, Interrupted = 130 };

// Set by the first SIGINT or SIGTERM: no further input is started and the
// images under way end at once, leaving nothing. A second one ends the
// process as the signal does, removing the hidden files of unfinished
// outputs on its way.
std::atomic<bool> stopRequested{false};

extern "C" void RequestStop(int signal)
{
    if (stopRequested.exchange(true)) {
        files::RemoveRecordedFiles();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Past a file size limit, or into a pipe whose reader has gone, a write
    // fails like any other and the job says so, instead of the signal
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

// Help and version text; a full disk or a closed pipe is a failure, not success.
int PrintOnStdout(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tessaro-cli: cannot write to standard output: %s\n", std::strerror(errno));
        return SomeFailed;
    }
    return AllWritten;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "tessaro-cli: %s\n", message.c_str());
    return SomeFailed;
}

// Makes a folder and the folders above it that are missing.
bool MakeFolders(const std::string& path, std::string& error)
{
    std::string prefix;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t slash = path.find('/', at + 1);
        prefix = path.substr(0, slash);
        at = slash;
        if (prefix.empty() || mkdir(prefix.c_str(), 0777) == 0 || errno == EEXIST)
            continue;
        error = "cannot make the folder " + prefix + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

int Run(int argc, char** argv)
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
    InstallStopHandlers();
    const CliOptions& options = command.options;

    std::vector<std::string> inputs = options.inputs;
    if (options.filesFrom) {
        FileList list = ReadFileList(*options.filesFrom, options.nullSeparated);
        if (!list.error.empty())
            return Fail(list.error);
        inputs.insert(inputs.end(), list.paths.begin(), list.paths.end());
    }

    std::string error;
    if (options.output && *options.output != StandardStream) {
        struct stat st {};
        if (stat(options.output->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fprintf(stderr,
                         "tessaro-cli: %s is a folder: give -o a file name, or use --output-dir to write into it\n",
                         options.output->c_str());
            return UsageFailure;
        }
    }
    if (options.outputDir && !MakeFolders(*options.outputDir, error))
        return Fail(error);
    JsonReport report;
    if (options.report && !report.Open(*options.report, error))
        return Fail(error);

    const OutputNaming naming{options.output, options.outputDir, options.base, options.keepNames};
    std::vector<BatchItem> items;
    std::vector<ItemReport> unnamed;  // inputs that have no output name: failed before they start
    for (const std::string& input : inputs) {
        const NamedOutput named = OutputFor(input, naming);
        if (named.path.empty()) {
            ItemReport failed;
            failed.item.input = input;
            failed.problem = ItemProblem::JobFailed;
            failed.messages.push_back(named.error);
            unnamed.push_back(std::move(failed));
            continue;
        }
        items.push_back({input, named.path});
    }

    BatchOptions batch;
    batch.settings = options.settings;
    batch.jobs = options.jobs > 0 ? options.jobs : UsableCores();
    batch.skipExisting = options.skipExisting;
    batch.replace = options.force;
    batch.sync = options.sync;
    batch.makeFolders = options.outputDir.has_value();

    const bool drawProgress = !options.quiet && isatty(STDERR_FILENO);
    Console console(inputs.size(), inputs.size() == 1 ? inputs.front() : std::string(), drawProgress, options.verbose,
                    report, options.settings, stopRequested);
    for (ItemReport& failed : unnamed)
        console.Finished(failed);
    const BatchSummary summary = RunBatch(items, batch, console);

    if (stopRequested.load())
        return Interrupted;
    if (console.ReportFailed())
        return SomeFailed;
    return summary.failed + unnamed.size() > 0 ? SomeFailed : AllWritten;
}

}  // namespace

int main(int argc, char** argv)
{
    // A job that runs out of memory fails on its own; this is for the
    // memory the run itself needs, for its list and its report.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("tessaro-cli: out of memory\n", stderr);
        return 1;
    }
}
