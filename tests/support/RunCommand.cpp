/*
 * Starts a program with its output and error connected to this process, and gathers both until
 * they close. RunCommand forks and execs, Drain polls the two streams together, and the child is
 * waited for last. Waiting first could hang, because a child that fills a pipe blocks until
 * somebody reads it.
 */
#include "tests/support/RunCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Drain(int fdOut, int fdErr, std::string& out, std::string& err)
{
    pollfd fds[2] = {{fdOut, POLLIN, 0}, {fdErr, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int k = 0; k < 2; ++k) {
            // A finished stream has fd -1, which poll ignores, so the other can go on alone.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                (k == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
            } else {
                // A pseudo-terminal reports EIO once the child has closed it.
                fds[k].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options)
{
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0)
        return {};
    int errParent = -1;
    int errChild = -1;
    if (options.stderrOnTerminal) {
        if (openpty(&errParent, &errChild, nullptr, nullptr, nullptr) != 0)
            return {};
    } else {
        if (pipe(errPipe) != 0)
            return {};
        errParent = errPipe[0];
        errChild = errPipe[1];
    }

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errChild, STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        close(outPipe[0]);
        close(errParent);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, and a relative argv[0] is resolved after the chdir above.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its copies of the child's ends; while one is open, Drain would never
    // see the stream finish.
    close(outPipe[1]);
    close(errChild);

    CommandResult result;
    Drain(outPipe[0], errParent, result.out, result.err);
    close(outPipe[0]);
    close(errParent);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
