// Windows service shell: the process belongs to the service control manager's
// dispatcher, and the hub runs on the dispatcher's service thread once the service has
// reported itself running.

#include "CoreDigest.h"
#include "hub/Hub.h"
#include "hub/Platform.h"
#include "hub/Runtime.h"
#include "hub/WideText.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantrel::helper;

constexpr const wchar_t *serviceName = L"DorvikHelperService";

DWORD WINAPI controlHandler(DWORD control, DWORD, LPVOID, LPVOID)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        // Nothing is wound down: a started core must keep running, and the control
        // manager only needs the process gone.
        std::_Exit(0);
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// False when the service could not register or report; it then never serves.
bool runService(Runtime &runtime)
{
    const SERVICE_STATUS_HANDLE status
        = ::RegisterServiceCtrlHandlerExW(serviceName, controlHandler, nullptr);
    if (status == nullptr) {
        return false;
    }
    SERVICE_STATUS running {};
    running.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    running.dwCurrentState = SERVICE_RUNNING;
    running.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    if (!::SetServiceStatus(status, &running)) {
        return false;
    }
    runHub(runtime.io(), {std::string(CORE_SHA256), platform::corePath(), platform::clientPath()});
    return true;
}

void WINAPI helperServiceMain(DWORD argc, LPWSTR *argv)
{
    // Start arguments are accepted and ignored: the service takes no options.
    std::vector<std::string> arguments;
    for (DWORD i = 0; i < argc; ++i) {
        arguments.push_back(fromWide(argv[i]));
    }

    std::unique_ptr<Runtime> runtime;
    try {
        runtime = std::make_unique<Runtime>();
    } catch (const std::exception &) {
        return;
    }
    if (runService(*runtime)) {
        runtime->join();
    }
    runtime->shutdown();
}

} // namespace

int main()
{
    std::wstring name(serviceName);
    SERVICE_TABLE_ENTRYW table[] = {{name.data(), helperServiceMain}, {nullptr, nullptr}};
    if (::StartServiceCtrlDispatcherW(table)) {
        return 0;
    }
    const DWORD code = ::GetLastError();
    std::fprintf(stderr, "Error: %s\n", platform::osErrorText(code).c_str());
    return 1;
}
