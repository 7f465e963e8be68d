// Linux shell of the helper service: the hub run in the foreground, as a service
// manager unit would start it. It stands in for the Windows service shell on this
// platform and in every test.

#include "CoreDigest.h"
#include "hub/Hub.h"
#include "hub/Platform.h"
#include "hub/Runtime.h"

#include <csignal>

int main()
{
    // A client that goes away mid-answer must not take the service down with it.
    std::signal(SIGPIPE, SIG_IGN);
    vantrel::helper::Runtime runtime;
    namespace helper = vantrel::helper;
    helper::runHub(runtime.io(),
        {std::string(helper::CORE_SHA256), helper::platform::corePath(), helper::platform::clientPath()});
    runtime.join();
    return 0;
}
