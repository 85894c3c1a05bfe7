// Own session bus.
#include "tests/automation/OwnSessionBus.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Marks the second run: it is set before the fork and inherited through dbus-run-session.
constexpr char OnOwnBus[] = "TESSARO_TEST_ON_OWN_SESSION_BUS";

}  // namespace

int RunOnOwnSessionBus(int argc, char** argv, int timeoutSeconds)
{
    // Without this check each run would start another one.
    if (std::getenv(OnOwnBus))
        return -1;

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaro-bus-XXXXXX";
    // Replaces the X characters in the string itself, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path root = pattern;
    for (const char* folder : {"config", "data", "runtime"})
        std::filesystem::create_directory(root / folder);
    // A runtime folder is meant to be open to its owner only.
    chmod((root / "runtime").c_str(), 0700);

    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv(OnOwnBus, "1", 1);
    // Only the bus that dbus-run-session starts, and no desktop to show on.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    // The two dashes end the options of dbus-run-session, so the program's own switches reach the
    // program.
    std::vector<char*> command{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    command.insert(command.end(), argv, argv + argc);
    command.push_back(nullptr);

    // Text still in the buffers goes out before anything the child prints.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A group of its own, so that a run that overstays ends whole.
        setpgid(0, 0);
        execvp(command[0], command.data());
        std::perror("dbus-run-session");
        // Leaves without running the exit handlers copied from the parent; 127 then becomes the
        // returned status.
        _exit(127);
    }
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        std::fprintf(stderr, "FAIL: still running after %d s, ended\n", timeoutSeconds);
        // The negative number addresses the child's whole group, so the bus and its servers in
        // that group end too.
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
        // Encodes a normal exit with status 1: 1 << 8 is 256, which WEXITSTATUS below turns back
        // into 1.
        status = 1 << 8;
    }
    std::error_code ignored;
    // Comes after the child has ended, as the folders are in use until then; a failed removal does
    // not change the result.
    std::filesystem::remove_all(root, ignored);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Reached when a signal ended the child, which has no exit status of its own.
    return 1;
}
