// The client's Windows layer against the real system calls, run under Wine:
// one process for every case, so that Wine starts once.
// Usage: Win32LayerWineTest.exe            the cases
//        Win32LayerWineTest.exe --service  the test service's own entry

#include "win32/Win32Layer.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace vantrel::win32;

namespace {

int g_passed = 0;
int g_failed = 0;

void check(bool ok, const char *what)
{
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL: %s\n", what);
    }
}

template <typename Condition> bool waitFor(Condition condition)
{
    // A generous limit; each case returns at the first success.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(size);
    return path;
}

const std::wstring kKey = L"Software\\VantrelLayerTest";

void registryValues()
{
    deleteUserTree(kKey);
    check(!readUserValue(kKey, L"Run"), "a value under a missing key reads as absent");
    writeUserText(kKey, L"Run", L"C:\\Program Files\\Vantrel\\VantrelClient.exe");
    const Bytes approved {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    writeUserBinary(kKey, L"Approved", approved);
    writeUserNumber(kKey, L"Count", 7);
    const auto text = readUserValue(kKey, L"Run");
    check(text && text->kind == RegistryData::Kind::text
            && text->text == L"C:\\Program Files\\Vantrel\\VantrelClient.exe",
        "a text comes back without its terminator");
    const auto binary = readUserValue(kKey, L"Approved");
    check(binary && binary->kind == RegistryData::Kind::binary && binary->binary == approved,
        "bytes come back as written");
    const auto number = readUserValue(kKey, L"Count");
    check(number && number->kind == RegistryData::Kind::number && number->number == 7, "a number comes back");
    writeUserText(kKey, L"Empty", L"");
    const auto empty = readUserValue(kKey, L"Empty");
    check(
        empty && empty->kind == RegistryData::Kind::text && empty->text.empty(), "an empty text is a value");
    check(deleteUserValue(kKey, L"Run") && !readUserValue(kKey, L"Run"), "a deleted value is gone");
    check(!deleteUserValue(kKey, L"Run"), "deleting a missing value says so");
    writeUserText(kKey + L"\\shell\\open\\command", L"", L"x");
    check(deleteUserTree(kKey) && !readUserValue(kKey + L"\\shell\\open\\command", L""),
        "a key goes with everything below it");
    check(!deleteUserTree(kKey), "deleting a missing key says so");
}

std::string commandOutput(const char *command)
{
    std::string out;
    if (FILE *pipe = _popen(command, "r")) {
        char buffer[512];
        size_t read = 0;
        while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, read);
        }
        _pclose(pipe);
    }
    return out;
}

void systemProxy()
{
    check(enableSystemProxy(L"127.0.0.1:7890", L"localhost;127.*"), "the proxy is switched on");
    const auto enable = readUserValue(kInternetSettingsKey, L"ProxyEnable");
    const auto server = readUserValue(kInternetSettingsKey, L"ProxyServer");
    const auto bypass = readUserValue(kInternetSettingsKey, L"ProxyOverride");
    check(enable && enable->number == 1, "ProxyEnable reads 1");
    check(server && server->text == L"127.0.0.1:7890", "ProxyServer reads the loopback entry");
    check(bypass && bypass->text == L"localhost;127.*", "ProxyOverride reads the bypass list");
    // The client's own check reads the settings back through the "reg" tool.
    const std::string shown = commandOutput(
        "reg query \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\" /v ProxyEnable");
    check(shown.find("REG_DWORD") != std::string::npos && shown.find("0x1") != std::string::npos,
        "reg shows ProxyEnable as a DWORD of 0x1");
    check(disableSystemProxy(), "the proxy is switched off");
    const auto after = readUserValue(kInternetSettingsKey, L"ProxyEnable");
    check(after && after->number == 0, "ProxyEnable reads 0 after the switch-off");
    check(announceProxyChange(), "the internet library takes the change notice");
}

void dataProtection()
{
    const Bytes secret {'t', 'o', 'k', 'e', 'n', 0, 0xff};
    const Bytes sealed = protectForUser(secret);
    check(sealed != secret && sealed.size() > secret.size(), "the sealed blob is not the clear text");
    const auto opened = unprotectForUser(sealed);
    check(opened && *opened == secret, "a sealed blob opens to the same bytes");
    const Bytes foreign(64, 0x5a);
    check(!unprotectForUser(foreign), "a foreign blob is refused");
    check(!unprotectForUser(Bytes {}), "an empty blob is refused");
    const Bytes cut(sealed.begin(), sealed.begin() + long(sealed.size() / 2));
    check(!unprotectForUser(cut), "a cut blob is refused");
}

const wchar_t *const kServiceName = L"VantrelLayerTestService";

void serviceManager()
{
    // Left over from a broken earlier run: Wine keeps a deleted service until
    // its last handle goes, so it is stopped and reused in place.
    if (queryService(kServiceName) != ServiceState::absent) {
        commandOutput("sc stop VantrelLayerTestService >nul 2>nul");
        commandOutput("sc delete VantrelLayerTestService >nul 2>nul");
        waitFor([] { return queryService(kServiceName) == ServiceState::absent; });
    }
    check(queryService(kServiceName) == ServiceState::absent, "a service that is not installed is absent");
    // The client's install road: an elevated command processor creating and
    // starting the service with "sc".
    const std::wstring line = L"/c sc create VantrelLayerTestService binPath= \"" + ownPath()
        + L" --service\" start= auto && sc start VantrelLayerTestService";
    const std::intptr_t code = runElevated(L"cmd.exe", line, true);
    check(code > 32, "the elevated command is handed to the system");
    check(waitFor([] { return queryService(kServiceName) == ServiceState::running; }),
        "the service runs after the elevated install");
    commandOutput("sc stop VantrelLayerTestService >nul 2>nul");
    check(waitFor([] { return queryService(kServiceName) == ServiceState::stopped; }),
        "the service is stopped through the manager");
    commandOutput("sc delete VantrelLayerTestService >nul 2>nul");
    check(
        waitFor([] { return queryService(kServiceName) == ServiceState::absent; }), "the service is deleted");
    check(runElevated(L"C:\\nowhere\\missing.exe", L"", true) <= 32,
        "a missing program is reported as not started");
}

void programFolders()
{
    wchar_t buffer[MAX_PATH] {};
    GetEnvironmentVariableW(L"ProgramFiles", buffer, MAX_PATH);
    const std::wstring programFiles = buffer;
    check(
        inProtectedProgramFolder(programFiles + L"\\Vantrel"), "a folder in the program files is protected");
    check(inProtectedProgramFolder(programFiles + L"/vantrel/bin"), "separators and case do not matter");
    check(!inProtectedProgramFolder(programFiles), "the program files folder itself is not an install");
    check(!inProtectedProgramFolder(programFiles + L" Extra\\Vantrel"),
        "a sibling with a longer name is not in it");
    check(!inProtectedProgramFolder(programFiles + L"\\..\\Users\\Vantrel"), "a walk out of it is not in it");
    check(!inProtectedProgramFolder(L"C:\\users\\me\\Downloads\\Vantrel"), "a user folder is not protected");
}

void fileLockAndMemory()
{
    wchar_t folder[MAX_PATH] {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"Vantrel.lock";
    const auto first = lockFileExclusively(path);
    check(first.has_value(), "the lock is taken");
    check(!lockFileExclusively(path), "a second open of the locked file is refused at once");
    closeHandle(first.value_or(nullptr));
    const auto again = lockFileExclusively(path);
    check(again.has_value(), "the lock is free once its handle is closed");
    closeHandle(again.value_or(nullptr));
    DeleteFileW(path.c_str());
    const auto before = workingSetBytes();
    check(before && *before > 0, "the working set is reported");
    trimWorkingSet();
    check(workingSetBytes().has_value(), "the working set is still reported after a trim");
}

void hotKeys()
{
    constexpr unsigned keyF9 = 0x78;
    check(registerThreadHotKey(1, hotKeyControl | hotKeyAlt, keyF9) == HotKeyResult::registered,
        "a free combination is registered");
    check(registerThreadHotKey(2, hotKeyControl | hotKeyAlt, keyF9) == HotKeyResult::taken,
        "a combination already held is reported as taken");
    PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, 1, 0);
    MSG msg {};
    const bool got = PeekMessageW(&msg, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE) != FALSE;
    check(got && hotKeyId(&msg) == 1, "a hot-key message gives its id");
    MSG other {};
    other.message = WM_KEYDOWN;
    check(!hotKeyId(&other), "another message gives no id");
    unregisterThreadHotKey(1);
    check(registerThreadHotKey(3, hotKeyControl | hotKeyAlt, keyF9) == HotKeyResult::registered,
        "a released combination can be registered again");
    unregisterThreadHotKey(3);
}

void systemLook()
{
    const std::wstring dwm = L"Software\\Microsoft\\Windows\\DWM";
    const std::wstring accessibility = L"Software\\Microsoft\\Accessibility";
    const std::wstring personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    // As the system's settings keep them: the accent red in the low byte, text at 125 %, dark
    // programs, and no animations inside programs.
    writeUserNumber(dwm, L"AccentColor", 0xFF7B8900u);
    writeUserNumber(accessibility, L"TextScaleFactor", 125);
    writeUserNumber(personalize, L"AppsUseLightTheme", 0);
    BOOL before = TRUE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &before, 0);
    check(SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, nullptr, SPIF_SENDCHANGE) != FALSE,
        "the animation switch is turned off");
    SystemLookValues look = readSystemLook();
    check(look.accentArgb == 0xFF00897Bu, "the accent reads as red, green, blue");
    check(look.textScale == 1.25, "the text scale reads as a factor");
    check(look.appsUseLightTheme == false, "dark programs read as dark");
    check(look.clientAreaAnimation == false, "the animation switch reads off");
    check(!look.displayLanguages.empty() && look.displayLanguages.front().size() >= 2
            && look.displayLanguages.front().find(L'\0') == std::wstring::npos,
        "the display languages come as names, most wanted first");

    writeUserNumber(accessibility, L"TextScaleFactor", 900);
    writeUserNumber(personalize, L"AppsUseLightTheme", 1);
    SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void *>(std::uintptr_t(TRUE)), 0);
    deleteUserValue(dwm, L"AccentColor");
    look = readSystemLook();
    check(!look.accentArgb, "no accent value is no accent");
    check(!look.textScale, "a text scale out of the system's range is none");
    check(look.appsUseLightTheme == true, "light programs read as light");
    check(look.clientAreaAnimation == true, "the animation switch reads on");
    deleteUserValue(accessibility, L"TextScaleFactor");
    deleteUserValue(personalize, L"AppsUseLightTheme");
    SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void *>(std::uintptr_t(before)), 0);

    MSG setting {};
    setting.message = WM_SETTINGCHANGE;
    MSG theme {};
    theme.message = WM_THEMECHANGED;
    MSG other {};
    other.message = WM_PAINT;
    check(isLookChange(&setting) && isLookChange(&theme) && !isLookChange(&other),
        "a settings or theme notice is a change of the look, a paint is not");
}

void sessionEnd()
{
    int ended = 0;
    int taskbars = 0;
    bool proxyOffInside = false;
    enableSystemProxy(L"127.0.0.1:7890", L"");
    SessionWatcher watcher({.endSession =
                                [&] {
                                    ++ended;
                                    // What the orderly exit does first, inside the message.
                                    disableSystemProxy();
                                    const auto enable = readUserValue(kInternetSettingsKey, L"ProxyEnable");
                                    proxyOffInside = enable && enable->number == 0;
                                },
        .taskbarCreated = [&] { ++taskbars; }});
    const auto window = static_cast<HWND>(watcher.window());
    check(window != nullptr && GetParent(window) == nullptr && !IsWindowVisible(window),
        "the watcher is a hidden top-level window");
    check(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE,
        "the client never holds up a log-off");
    check(ended == 0, "the query alone ends nothing");
    SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    check(ended == 0, "a cancelled end of session ends nothing");
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    check(ended == 1 && proxyOffInside, "the end of the session runs the exit inside the message");
    const auto after = readUserValue(kInternetSettingsKey, L"ProxyEnable");
    check(after && after->number == 0, "the system proxy is off after the session ends");
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    check(taskbars == 1 && ended == 1, "a new taskbar is told apart from the end of the session");
    // A real broadcast reaches the hidden window through the thread's queue.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(
        HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
    check(taskbars == 2, "a broadcast of a new taskbar reaches the watcher");
}

// The test service: reports running and ends on the stop control.
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
HANDLE g_stopEvent = nullptr;

void report(DWORD state)
{
    SERVICE_STATUS status {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(g_statusHandle, &status);
}

DWORD WINAPI control(DWORD code, DWORD, void *, void *)
{
    if (code == SERVICE_CONTROL_STOP) {
        report(SERVICE_STOP_PENDING);
        SetEvent(g_stopEvent);
    }
    return NO_ERROR;
}

void WINAPI serviceMain(DWORD, wchar_t **)
{
    g_statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, control, nullptr);
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    report(SERVICE_RUNNING);
    WaitForSingleObject(g_stopEvent, INFINITE);
    report(SERVICE_STOPPED);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc > 1 && std::wstring(argv[1]) == L"--service") {
        wchar_t name[] = L"VantrelLayerTestService";
        SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
        return StartServiceCtrlDispatcherW(table) ? 0 : 1;
    }
    const struct {
        const char *name;
        void (*run)();
    } groups[] = {{"registry values", registryValues}, {"system proxy", systemProxy},
        {"data protection", dataProtection}, {"program folders", programFolders},
        {"file lock and memory", fileLockAndMemory}, {"hot keys", hotKeys}, {"system look", systemLook},
        {"session end", sessionEnd}, {"service manager", serviceManager}};
    for (const auto &group : groups) {
        const int failedBefore = g_failed;
        const auto begin = std::chrono::steady_clock::now();
        try {
            group.run();
        } catch (const std::exception &error) {
            ++g_failed;
            std::printf("FAIL: %s threw: %s\n", group.name, error.what());
        }
        const auto took
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        std::printf("%s %s (%lld ms)\n", g_failed == failedBefore ? "ok:" : "FAILED:", group.name,
            static_cast<long long>(took.count()));
    }
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    std::fflush(stdout);
    return g_failed == 0 ? 0 : 1;
}
