#include "OtherUsers.h"

#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string_view>

namespace vantrel::test {

// In shared memory, so the forked listener's counts are seen here.
struct OtherUsers::Counts {
    std::atomic<int> requests {0};
    std::atomic<int> starts {0};
};

namespace {

// In a child forked from this multi-threaded program only system calls and plain memory are safe
// until it ends: no allocation, no lock, no Qt.

void becomeUser(pid_t test, uid_t user)
{
    // The test may be running as a normal user's client: its saved id is still root's.
    if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 || ::setgroups(0, nullptr) != 0
        || ::setgid(user) != 0 || ::setuid(user) != 0) {
        ::_exit(2);
    }
    // Ended with a test that dies before it could end it, or it would hold the port and the
    // test's output. Set after the change of user, which clears it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test) {
        ::_exit(2);
    }
}

// Holds what the child has open until the test ends it.
[[noreturn]] void hold()
{
    while (true) {
        ::pause();
    }
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A connection to the loopback `port`, left open; -1 when refused.
int connectTo(quint16 port)
{
    const int link = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    if (link < 0 || ::connect(link, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        return -1;
    }
    return link;
}

void writeAll(int connection, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(connection, text.data(), text.size());
        if (written <= 0) {
            return;
        }
        text.remove_prefix(std::size_t(written));
    }
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::size_t findCaseless(std::string_view text, std::string_view word)
{
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < word.size() && lower(text[at + i]) == word[i]) {
            ++i;
        }
        if (i == word.size()) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The number at the start of `text` after any spaces; 0 when there is none.
unsigned leadingNumber(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    unsigned value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 1000000; ++at) {
        value = value * 10 + unsigned(text[at] - '0');
    }
    return value;
}

// One whole request (head and the body its length names); empty when the connection ended first.
std::string_view readRequest(int connection, char *buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read = ::read(connection, buffer + got, size - got);
        if (read <= 0) {
            return {};
        }
        got += std::size_t(read);
        const std::string_view text(buffer, got);
        const std::size_t end = text.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            continue;
        }
        const std::size_t lengthAt = findCaseless(text.substr(0, end), "content-length:");
        const unsigned length
            = lengthAt == std::string_view::npos ? 0 : leadingNumber(text.substr(lengthAt + 15));
        if (got >= end + 4 + length) {
            return text;
        }
    }
    return {};
}

[[noreturn]] void serveHelper(
    int listener, std::string_view pingAnswer, std::atomic<int> &requests, std::atomic<int> &starts)
{
    constexpr std::string_view done = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    constexpr std::string_view argKey = "\"arg\":\"";
    char buffer[8192];
    while (true) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) {
            continue;
        }
        const std::string_view request = readRequest(connection, buffer, sizeof buffer);
        if (request.empty()) {
            ::close(connection);
            continue;
        }
        requests.fetch_add(1);
        if (request.substr(0, 10) == "GET /ping ") {
            writeAll(connection, pingAnswer);
            ::close(connection);
            continue;
        }
        writeAll(connection, done);
        ::close(connection);
        if (request.substr(0, 12) == "POST /start ") {
            starts.fetch_add(1);
            const std::size_t arg = request.find(argKey);
            if (arg != std::string_view::npos) {
                // Held open for as long as this process lives.
                connectTo(quint16(leadingNumber(request.substr(arg + argKey.size()))));
            }
        }
    }
}

} // namespace

bool canActAsOtherUsers()
{
    return ::geteuid() == 0;
}

OtherUsers::OtherUsers()
{
    void *shared = ::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) {
        m_counts = new (shared) Counts;
    }
}

OtherUsers::~OtherUsers()
{
    for (const pid_t child : m_children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    if (m_counts) {
        m_counts->~Counts();
        ::munmap(m_counts, sizeof(Counts));
    }
}

bool OtherUsers::listenAs(uid_t user, quint16 port)
{
    return listen(user, port, nullptr);
}

bool OtherUsers::serveHelperAs(uid_t user, quint16 port, const QByteArray &digest)
{
    return m_counts && listen(user, port, &digest);
}

bool OtherUsers::listen(uid_t user, quint16 port, const QByteArray *digest)
{
    // Made before the fork: the child may not allocate.
    QByteArray pingAnswer;
    if (digest) {
        pingAnswer.append("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ")
            .append(QByteArray::number(digest->size()))
            .append("\r\nConnection: close\r\n\r\n")
            .append(*digest);
    }
    int ready[2];
    if (::pipe(ready) != 0) {
        return false;
    }
    const pid_t test = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        becomeUser(test, user);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        const sockaddr_in address = loopback(port);
        const bool listening
            = ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::listen(listener, 8) == 0;
        const char answer = listening ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        if (digest && listening) {
            serveHelper(listener, std::string_view(pingAnswer.constData(), std::size_t(pingAnswer.size())),
                m_counts->requests, m_counts->starts);
        }
        hold();
    }
    ::close(ready[1]);
    if (child < 0) {
        ::close(ready[0]);
        return false;
    }
    m_children.push_back(child);
    char answer = 0;
    const bool read = ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    return read && answer == 'y';
}

void OtherUsers::connectAs(uid_t user, quint16 port)
{
    const pid_t test = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        becomeUser(test, user);
        if (connectTo(port) < 0) {
            ::_exit(1);
        }
        hold();
    }
    if (child > 0) {
        m_children.push_back(child);
    }
}

quint16 OtherUsers::connectFromAs(uid_t user, quint16 port, quint32 from, quint16 fromPort)
{
    int ready[2];
    if (::pipe(ready) != 0) {
        return 0;
    }
    const pid_t test = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        becomeUser(test, user);
        const int link = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(fromPort);
        local.sin_addr.s_addr = htonl(from);
        const sockaddr_in address = loopback(port);
        socklen_t size = sizeof local;
        quint16 bound = 0;
        if (link >= 0 && ::bind(link, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0
            && ::connect(link, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(link, reinterpret_cast<sockaddr *>(&local), &size) == 0) {
            bound = ntohs(local.sin_port);
        }
        (void)!::write(ready[1], &bound, sizeof bound);
        hold();
    }
    ::close(ready[1]);
    if (child < 0) {
        ::close(ready[0]);
        return 0;
    }
    m_children.push_back(child);
    quint16 bound = 0;
    if (::read(ready[0], &bound, sizeof bound) != sizeof bound) {
        bound = 0;
    }
    ::close(ready[0]);
    return bound;
}

int OtherUsers::requests() const
{
    return m_counts ? m_counts->requests.load() : 0;
}

int OtherUsers::starts() const
{
    return m_counts ? m_counts->starts.load() : 0;
}

ClientAsUser::ClientAsUser(uid_t user)
{
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        m_groups.resize(std::size_t(count));
        ::getgroups(count, m_groups.data());
    }
    const gid_t group = user;
    // Everything the system judges a process by (its real, effective and file ids, its groups,
    // its effective rights) becomes the user's; only the saved ids stay root's, so that the test
    // can come back.
    m_changed
        = ::setgroups(1, &group) == 0 && ::setresgid(group, group, 0) == 0 && ::setresuid(user, user, 0) == 0;
}

ClientAsUser::~ClientAsUser()
{
    (void)!::setresuid(0, 0, 0);
    (void)!::setresgid(0, 0, 0);
    (void)!::setgroups(m_groups.size(), m_groups.data());
}

} // namespace vantrel::test
