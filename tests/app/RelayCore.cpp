// Stands where the core stands, for tests that play the core themselves: started by the client as
// its core (so that the link's peer check finds the connection among its own descriptors), it
// connects back to the client's port given as its one argument, connects to the test's port named
// in OWNER_RELAY_PORT, and passes bytes both ways until either end closes; then it exits, as a
// core that went.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return -1;
    return fd;
}

bool pass(int from, int to)
{
    char chunk[65536];
    const auto n = ::recv(from, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    for (std::size_t sent = 0; sent < static_cast<std::size_t>(n);) {
        const auto m = ::send(to, chunk + sent, static_cast<std::size_t>(n) - sent, MSG_NOSIGNAL);
        if (m <= 0)
            return false;
        sent += static_cast<std::size_t>(m);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const char *testPort = std::getenv("OWNER_RELAY_PORT");
    if (argc != 2 || !testPort)
        return 2;
    const int client = connectTo(std::stoi(argv[1]));
    const int test = connectTo(std::stoi(testPort));
    if (client < 0 || test < 0)
        return 1;
    pollfd fds[2] = {{client, POLLIN, 0}, {test, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0)
            return 1;
        if (fds[0].revents && !pass(client, test))
            return 0;
        if (fds[1].revents && !pass(test, client))
            return 0;
    }
}
