/*
 * Serves loopback HTTP requests one after another on a single background thread. The constructor
 * opens the listener before it starts the thread, so early connections wait in the backlog. The
 * thread leaves its loop when accept fails, which the destructor brings about before it joins.
 * Connections kept open are collected in m_held under the mutex and closed only after the join.
 */
#include "PageServer.h"

#include "CoreProcess.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::standin::test {

PageServer::PageServer()
{
    m_listener = loopbackListener(m_port, 16);
    m_thread = std::thread([this] { serve(); });
}

PageServer::~PageServer()
{
    // Shutting the listener down wakes the blocked accept.
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
    const std::lock_guard lock(m_mutex);
    for (const int fd : m_held)
        ::close(fd);
}

void PageServer::serve()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::string head;
        char chunk[4096];
        // The head may arrive in several pieces, so reading goes on until its closing blank line.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            head.append(chunk, static_cast<std::size_t>(n));
        }
        // The space after the path makes this an exact match: "/holding" gets the normal page.
        const bool hold = head.rfind("GET /hold ", 0) == 0;
        std::string reply;
        if (hold) {
            // The head promises 1000000 bytes and only 1024 follow, so the client keeps waiting
            // for the rest.
            reply = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(1024, 'x');
        } else {
            reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(std::strlen(kPage))
                + "\r\nConnection: close\r\n\r\n" + kPage;
        }
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        if (hold) {
            const std::lock_guard lock(m_mutex);
            m_held.push_back(fd);
        } else {
            ::close(fd);
        }
    }
}

} // namespace vantrel::standin::test
