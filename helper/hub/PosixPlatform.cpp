#include "hub/Loopback.h"
#include "hub/PathText.h"
#include "hub/Platform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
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
    if (m_handle != none) {
        ::close(m_handle);
    }
    m_handle = handle;
}

namespace platform {

namespace {

constexpr unsigned int closeRangeCloexecFlag = 1U << 2;

// Runs between fork and exec, so only async-signal-safe calls are allowed. Every
// descriptor above the standard three gets close-on-exec: the core must not inherit the
// service's listening socket, or it would keep the port after the service ends.
void closeInheritedDescriptors(long openMax)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, closeRangeCloexecFlag) == 0) {
        return;
    }
#endif
    for (long fd = 3; fd < openMax; ++fd) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }
}

[[noreturn]] void childFail(int reportFd)
{
    const int code = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &code, sizeof code);
    ::_exit(127);
}

std::filesystem::path besideService(const char *name)
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path() / name;
}

// An address of /proc/net/tcp{,6}: 32-bit words in hexadecimal, each printed as the
// number the kernel holds in memory, so the bytes come back in this machine's order.
bool decodeAddress(std::string_view hex, std::array<unsigned char, 16> &bytes, std::size_t &size)
{
    if (hex.size() != 8 && hex.size() != 32) {
        return false;
    }
    size = hex.size() / 2;
    for (std::size_t word = 0; word * 8 < hex.size(); ++word) {
        std::uint32_t value = 0;
        for (const char c : hex.substr(word * 8, 8)) {
            const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'A' && c <= 'F')                                  ? c - 'A' + 10
                                                                          : -1;
            if (digit < 0) {
                return false;
            }
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        std::memcpy(bytes.data() + word * 4, &value, 4);
    }
    return true;
}

// Socket inodes of the listeners on `port` that reach 127.0.0.1.
std::set<std::string> loopbackListenerInodes(unsigned short port)
{
    std::set<std::string> inodes;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout
                >> inode;
            const auto colon = local.find(':');
            if (state != "0A" || colon == std::string::npos || inode.empty() || inode == "0") {
                continue;
            }
            std::array<unsigned char, 16> bytes {};
            std::size_t size = 0;
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port
                || !decodeAddress(std::string_view(local).substr(0, colon), bytes, size)) {
                continue;
            }
            if (reachesIpv4Loopback(bytes.data(), size)) {
                inodes.insert(inode);
            }
        }
    }
    return inodes;
}

} // namespace

std::filesystem::path corePath()
{
    return besideService("DorvikCore");
}

std::filesystem::path clientPath()
{
    return besideService("VantrelClient");
}

bool isLocalPath(const std::string &requested)
{
    return isLocalPosixPath(requested);
}

bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b)
{
    struct stat first { };
    struct stat second { };
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

namespace {

// Names in a folder of /proc. Processes come and go while it is read, so an error ends
// the listing instead of throwing.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path &folder)
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    return entries;
}

} // namespace

ListenerOwners loopbackListenerOwners(unsigned short port)
{
    std::set<std::string> unowned = loopbackListenerInodes(port);
    ListenerOwners owners;
    if (unowned.empty()) {
        return owners;
    }
    const std::set<std::string> wanted = unowned;
    for (const auto &process : entriesOf("/proc")) {
        if (process.filename().string().find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        bool holds = false;
        for (const auto &fd : entriesOf(process / "fd")) {
            std::error_code ignored;
            const std::string target = std::filesystem::read_symlink(fd, ignored).string();
            if (!target.starts_with("socket:[") || target.back() != ']') {
                continue;
            }
            const std::string inode = target.substr(8, target.size() - 9);
            if (wanted.count(inode)) {
                holds = true;
                unowned.erase(inode);
            }
        }
        // /proc/<pid>/exe leads to the very file the process runs, even a replaced one.
        if (holds) {
            owners.images.push_back(process / "exe");
        }
    }
    // A listener whose holder is hidden from us (another user's process) counts as foreign.
    owners.unknownHolder = !unowned.empty();
    return owners;
}

bool namesSameFile(const std::string &requested, const OwnedHandle &image)
{
    struct stat named { };
    struct stat opened { };
    if (requested.empty() || ::stat(requested.c_str(), &named) != 0 || ::fstat(image.get(), &opened) != 0) {
        return false;
    }
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

OwnedHandle openCore(const std::filesystem::path &path)
{
    return OwnedHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

long readFile(const OwnedHandle &file, unsigned char *buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, size);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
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

void ChildProcess::terminateAndWait()
{
    if (m_pid <= 0) {
        return;
    }
    // The child is never reaped before this point, so the id cannot belong to
    // another process even when the core has already ended on its own.
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
}

std::variant<SpawnedCore, std::string> spawnCore(
    const OwnedHandle &image, const std::filesystem::path &path, const std::string &arg)
{
    int errors[2];
    int report[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        return osErrorText(static_cast<unsigned long>(errno));
    }
    OwnedHandle errorsRead(errors[0]);
    OwnedHandle errorsWrite(errors[1]);
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return osErrorText(static_cast<unsigned long>(errno));
    }
    OwnedHandle reportRead(report[0]);
    OwnedHandle reportWrite(report[1]);

    std::string program = path.string();
    std::string argument = arg;
    std::vector<char *> argv {program.data(), argument.data(), nullptr};

    // sysconf may allocate, which a forked child of a threaded process must not do.
    const long openMax = ::sysconf(_SC_OPEN_MAX) > 0 ? ::sysconf(_SC_OPEN_MAX) : 1024;
    const pid_t pid = ::fork();
    if (pid < 0) {
        return osErrorText(static_cast<unsigned long>(errno));
    }
    if (pid == 0) {
        if (errorsWrite.get() == STDERR_FILENO) {
            if (::fcntl(STDERR_FILENO, F_SETFD, 0) != 0) {
                childFail(reportWrite.get());
            }
        } else if (::dup2(errorsWrite.get(), STDERR_FILENO) < 0) {
            childFail(reportWrite.get());
        }
        // The service ignores SIGPIPE; an ignored signal would stay ignored in the core.
        struct sigaction fallback { };
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &fallback, nullptr);
        closeInheritedDescriptors(openMax);
        ::fexecve(image.get(), argv.data(), environ);
        childFail(reportWrite.get());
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
        return osErrorText(static_cast<unsigned long>(code));
    }
    return SpawnedCore {ChildProcess(pid), std::move(errorsRead)};
}

long readPipe(const OwnedHandle &pipe, char *buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(pipe.get(), buffer, size);
        if (got >= 0) {
            return static_cast<long>(got);
        }
        if (errno == EPIPE) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

std::string osErrorText(unsigned long code)
{
    const int value = static_cast<int>(code);
    return std::system_category().message(value) + " (os error " + std::to_string(value) + ")";
}

} // namespace platform
} // namespace vantrel::helper
