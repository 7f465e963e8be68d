/*
 * Runs curl as a child process and collects what it did. Both ways of starting it go through
 * spawnCurl, which sends standard output either to a pipe or to /dev/null. runCurl drains the pipe
 * to its end and only then waits for the exit status, so a long answer cannot block curl on a full
 * pipe. startCurl just hands back the pid, and its caller must pass that to waitProcess to reap
 * the child.
 */
#include "Curl.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vantrel::standin::test {

namespace {

pid_t spawnCurl(const std::vector<std::string> &args, int outFd)
{
    // --noproxy '' keeps proxy variables of the environment out of the way;
    // the run is bounded by curl's own time limit.
    std::vector<std::string> all = {"curl", "-sS", "--max-time", "20", "--noproxy", ""};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of `all`, so that vector must not change from here until
    // the spawn is done.
    for (auto &arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

CurlRun runCurl(const std::vector<std::string> &args)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    // The dup2 in the child yields a descriptor 1 without close-on-exec. The parent's own write
    // end has to be closed before reading, or the loop would never see the end of the output.
    const pid_t pid = spawnCurl(args, pipeFds[1]);
    ::close(pipeFds[1]);
    CurlRun run;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        run.output.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    if (pid > 0)
        run.status = waitProcess(pid, std::chrono::seconds(30));
    return run;
}

pid_t startCurl(const std::vector<std::string> &args)
{
    return spawnCurl(args, -1);
}

int waitProcess(pid_t pid, std::chrono::milliseconds timeout)
{
    // A process descriptor becomes readable when the child ends.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd ended {pidFd, POLLIN, 0};
    const bool done = pidFd >= 0 && ::poll(&ended, 1, static_cast<int>(timeout.count())) == 1;
    if (pidFd >= 0)
        ::close(pidFd);
    // A timeout leaves the child unreaped, so a later call can still collect it.
    if (!done)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace vantrel::standin::test
