#pragma once

#include "hub/OwnedHandle.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

// The operating-system edge of the launcher: one implementation per platform.
namespace vantrel::helper::platform {

// The only program the service starts: the core that lies beside its own executable.
std::filesystem::path corePath();

// The client program beside the service: the only program the started core may serve.
std::filesystem::path clientPath();

// True when `requested` is a local path that may be opened; decided on the text (and on
// Windows on what the drive letter stands for) before anything is opened.
bool isLocalPath(const std::string &requested);

// True when both paths name one file (not merely equal bytes or names).
bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b);

// The programs holding a listening socket that a connection to 127.0.0.1:<port> could
// reach (bound to that address or to any address).
struct ListenerOwners {
    std::vector<std::filesystem::path> images; // one per holding process, opened as files
    bool unknownHolder = false; // a listener whose holder could not be told
};
ListenerOwners loopbackListenerOwners(unsigned short port);

// True when `requested` names the file behind `image` (any spelling, link or case the
// file system treats as equal).
bool namesSameFile(const std::string &requested, const OwnedHandle &image);

// Opens the core for hashing and starting. On Windows writing and deleting are denied
// while the handle is held; on Linux the start runs the very file behind the handle.
OwnedHandle openCore(const std::filesystem::path &path);

// Reads from the start of the file on the first call and onwards after that.
// Returns the bytes read, 0 at the end, -1 on error.
long readFile(const OwnedHandle &file, unsigned char *buffer, std::size_t size);

// A started core. Ending it is explicit: a core outlives the service unless stopped.
class ChildProcess final {
public:
    ChildProcess() = default;
#ifdef _WIN32
    ChildProcess(OwnedHandle process, OwnedHandle thread)
        : m_process(std::move(process))
        , m_thread(std::move(thread))
    {
    }
#else
    explicit ChildProcess(int pid)
        : m_pid(pid)
    {
    }
#endif
    ChildProcess(ChildProcess &&) noexcept;
    ChildProcess &operator=(ChildProcess &&) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess() = default;

    // Terminates with exit code 1 and waits without limit; every failure is ignored
    // because the process may already have ended on its own.
    void terminateAndWait();

private:
#ifdef _WIN32
    OwnedHandle m_process;
    OwnedHandle m_thread;
#else
    int m_pid = -1;
#endif
};

struct SpawnedCore {
    ChildProcess child;
    OwnedHandle errors; // read end of the child's error output
};

// Starts the opened core with `arg` as its one argument and a new pipe as its error
// output. On failure returns the system's message followed by " (os error N)".
std::variant<SpawnedCore, std::string> spawnCore(
    const OwnedHandle &image, const std::filesystem::path &path, const std::string &arg);

// Reads from a pipe: bytes read, 0 at the end (a broken pipe included), -1 on error.
// Interrupted reads are repeated.
long readPipe(const OwnedHandle &pipe, char *buffer, std::size_t size);

// "message (os error N)" for a system error code.
std::string osErrorText(unsigned long code);

} // namespace vantrel::helper::platform
