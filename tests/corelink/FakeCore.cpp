// A scripted core for the link's own tests: it connects back like the real one, sends the bytes
// of a script (pieces split at 0x1f, sent apart so that they arrive in separate reads), and
// answers the methods named in an answer table; every other request stays unanswered. An entry
// of the table that is a list is sent as several lines in one write: its items without an "id"
// become answers to the request, the others (events, with the empty id) go out as written. It takes
// the port as its one argument, like the real core; the test names the two files in the
// environment it passes on: CORELINK_FAKE_ANSWERS and CORELINK_FAKE_SCRIPT. With
// CORELINK_FAKE_LINGER set it stays alive after the client closes the link, as a hung core would.
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string readFile(const char *variable)
{
    const char *path = std::getenv(variable);
    if (!path || !*path)
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool sendAll(int fd, const std::string &bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 1;
    const std::string answersText = readFile("CORELINK_FAKE_ANSWERS");
    const nlohmann::json answers
        = answersText.empty() ? nlohmann::json::object() : nlohmann::json::parse(answersText);

    std::istringstream script(readFile("CORELINK_FAKE_SCRIPT"));
    for (std::string piece; std::getline(script, piece, '\x1f');) {
        if (!sendAll(fd, piece))
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::string pending;
    char chunk[65536];
    for (;;) {
        const auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            while (std::getenv("CORELINK_FAKE_LINGER"))
                ::pause();
            return 0; // the client closed the link
        }
        pending.append(chunk, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const auto request = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
            pending.erase(0, end + 1);
            if (request.is_discarded() || !answers.contains(request.value("method", "")))
                continue;
            const nlohmann::json &entry = answers[request["method"].get<std::string>()];
            std::string lines;
            for (nlohmann::json line : entry.is_array() ? entry : nlohmann::json::array({entry})) {
                if (!entry.is_array() || !line.contains("id")) {
                    line["method"] = request["method"];
                    line["id"] = request["id"];
                }
                lines += line.dump() + "\n";
            }
            if (!sendAll(fd, lines))
                return 1;
        }
    }
}
