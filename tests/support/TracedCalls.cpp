/*
 * Runs a command under strace by way of RunCommand and boils the log down to the sync and naming
 * calls that returned 0. The log lies in a TempDir of its own, apart from the command's files, and
 * goes away on return.
 */
#include "tests/support/TracedCalls.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

std::optional<std::vector<std::string>> TracedSyncCalls(const std::vector<std::string>& argv,
                                                        const std::string& finalName)
{
    const std::string strace = "/usr/bin/strace";
    if (!std::filesystem::exists(strace))
        return std::nullopt;
    TempDir logs;
    const std::string log = logs / "trace";
    // LeakSanitizer stops the world with ptrace, which strace already holds.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Options already set are kept in front: verbosity=1 becomes
    // ASAN_OPTIONS=verbosity=1:detect_leaks=0.
    const std::string noLeakCheck =
        "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + (sanitizer ? ":" : "") + "detect_leaks=0";
    // strace cuts strings at 32 characters by default, which would hide finalName at the end of a
    // long path; -f follows child processes as well.
    const std::vector<std::string> options = {"-f", "-qq", "-s", "4096", "-o", log, "-E", noLeakCheck};
    std::vector<std::string> args = {strace};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-e");
    args.push_back("trace=fdatasync,fsync,linkat,link,renameat,renameat2,rename");
    args.insert(args.end(), argv.begin(), argv.end());
    if (RunCommand(args).exitCode != 0 || !std::filesystem::exists(log))
        return std::nullopt;

    // Lines like "1234  fdatasync(3)    = 0": the process, the call, what it returned.
    std::vector<std::string> calls;
    std::ifstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of("0123456789 ");
        if (start == std::string::npos || !line.ends_with("= 0"))
            continue;
        const std::string call = line.substr(start, line.find('(', start) - start);
        // A name counts only as a whole last path component, after a slash or quote and before the
        // closing quote, so old_out.bmp does not pass for out.bmp.
        if (call == "fdatasync" || call == "fsync")
            calls.push_back(call);
        else
            calls.push_back(call + (line.find("/" + finalName + "\"") != std::string::npos ||
                                            line.find("\"" + finalName + "\"") != std::string::npos
                                        ? " final"
                                        : " other"));
    }
    return calls;
}
