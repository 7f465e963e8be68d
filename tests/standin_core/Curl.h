#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel::standin::test {

// curl as an outside program, so the listeners are tested against a client
// that is not ours.
struct CurlRun {
    int status = -1;
    std::string output;
};

CurlRun runCurl(const std::vector<std::string> &args);
// Starts curl without waiting; its output is discarded.
pid_t startCurl(const std::vector<std::string> &args);
// Exit status of a started process, or -1 when it is still running.
int waitProcess(pid_t pid, std::chrono::milliseconds timeout);

} // namespace vantrel::standin::test
