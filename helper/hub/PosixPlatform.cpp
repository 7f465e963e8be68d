#include "hub/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace vantrel::helper {

void OwnedHandle::reset(Native handle)
{
    if (m_handle != NONE)
        ::close(m_handle);
    m_handle = handle;
}

namespace platform {

namespace {

constexpr unsigned int CLOSE_RANGE_CLOEXEC_FLAG = 1U << 2;

// Runs between fork and exec, so only async-signal-safe calls are allowed. Every
// descriptor above the standard three gets close-on-exec: the core must not inherit the
// service's listening socket, or it would keep the port after the service ends.
void close_inherited_descriptors(long openMax)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC_FLAG) == 0)
        return;
#endif
    for (long fd = 3; fd < openMax; ++fd)
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void child_fail(int reportFd)
{
    const int code = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &code, sizeof code);
    ::_exit(127);
}

} // namespace

std::filesystem::path core_path()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path() / "DorvikCore";
}

bool names_same_file(const std::string &requested, const OwnedHandle &image)
{
    struct stat named { };
    struct stat opened { };
    if (requested.empty() || ::stat(requested.c_str(), &named) != 0 || ::fstat(image.get(), &opened) != 0)
        return false;
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

OwnedHandle open_core(const std::filesystem::path &path)
{
    return OwnedHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

long read_file(const OwnedHandle &file, unsigned char *buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, size);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
{
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    m_pid = std::exchange(other.m_pid, -1);
    return *this;
}

void ChildProcess::terminate_and_wait()
{
    if (m_pid <= 0)
        return;
    // The child is never reaped before this point, so the id cannot belong to
    // another process even when the core has already ended on its own.
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
}

std::variant<SpawnedCore, std::string> spawn_core(
    const OwnedHandle &image, const std::filesystem::path &path, const std::string &arg)
{
    int errors[2];
    int report[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        return os_error_text(static_cast<unsigned long>(errno));
    OwnedHandle errorsRead(errors[0]);
    OwnedHandle errorsWrite(errors[1]);
    if (::pipe2(report, O_CLOEXEC) != 0)
        return os_error_text(static_cast<unsigned long>(errno));
    OwnedHandle reportRead(report[0]);
    OwnedHandle reportWrite(report[1]);

    std::string program = path.string();
    std::string argument = arg;
    std::vector<char *> argv {program.data(), argument.data(), nullptr};

    // sysconf may allocate, which a forked child of a threaded process must not do.
    const long openMax = ::sysconf(_SC_OPEN_MAX) > 0 ? ::sysconf(_SC_OPEN_MAX) : 1024;
    const pid_t pid = ::fork();
    if (pid < 0)
        return os_error_text(static_cast<unsigned long>(errno));
    if (pid == 0) {
        if (errorsWrite.get() == STDERR_FILENO) {
            if (::fcntl(STDERR_FILENO, F_SETFD, 0) != 0)
                child_fail(reportWrite.get());
        } else if (::dup2(errorsWrite.get(), STDERR_FILENO) < 0) {
            child_fail(reportWrite.get());
        }
        // The service ignores SIGPIPE; an ignored signal would stay ignored in the core.
        struct sigaction fallback { };
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &fallback, nullptr);
        close_inherited_descriptors(openMax);
        ::fexecve(image.get(), argv.data(), environ);
        child_fail(reportWrite.get());
    }

    errorsWrite.reset();
    reportWrite.reset();
    // The report pipe closes on a successful exec; a written code means exec failed.
    int code = 0;
    ssize_t got = 0;
    while ((got = ::read(reportRead.get(), &code, sizeof code)) < 0 && errno == EINTR) { }
    if (got == static_cast<ssize_t>(sizeof code)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return os_error_text(static_cast<unsigned long>(code));
    }
    return SpawnedCore {ChildProcess(pid), std::move(errorsRead)};
}

long read_pipe(const OwnedHandle &pipe, char *buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(pipe.get(), buffer, size);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno == EPIPE)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

std::string os_error_text(unsigned long code)
{
    const int value = static_cast<int>(code);
    return std::system_category().message(value) + " (os error " + std::to_string(value) + ")";
}

} // namespace platform
} // namespace vantrel::helper
