#include "win32/Win32Layer.h"

#include <windows.h>

#include <dpapi.h>
#include <psapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winsvc.h>

#include <algorithm>
#include <cwctype>

namespace vantrel::win32 {

Win32Error::Win32Error(const std::string &what, unsigned long code)
    : std::runtime_error(what + " failed with " + std::to_string(code))
    , m_code(code)
{
}

namespace {

std::string narrow(const std::wstring &text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        out.push_back(c < 0x80 ? char(c) : '?');
    }
    return out;
}

// Closes the key however the operation ends.
class OpenKey final {
public:
    OpenKey() = default;
    ~OpenKey()
    {
        if (handle != nullptr) {
            RegCloseKey(handle);
        }
    }
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;

    HKEY handle = nullptr;
};

class ServiceHandle final {
public:
    explicit ServiceHandle(SC_HANDLE handle)
        : m_handle(handle)
    {
    }
    ~ServiceHandle()
    {
        if (m_handle != nullptr) {
            CloseServiceHandle(m_handle);
        }
    }
    ServiceHandle(const ServiceHandle &) = delete;
    ServiceHandle &operator=(const ServiceHandle &) = delete;
    SC_HANDLE get() const { return m_handle; }

private:
    SC_HANDLE m_handle;
};

void writeRaw(const std::wstring &key, const std::wstring &name, DWORD type, const void *data, DWORD size)
{
    OpenKey opened;
    LSTATUS status = RegCreateKeyExW(
        HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened.handle, nullptr);
    if (status != ERROR_SUCCESS) {
        throw Win32Error("creating " + narrow(key), DWORD(status));
    }
    status = RegSetValueExW(opened.handle, name.c_str(), 0, type, static_cast<const BYTE *>(data), size);
    if (status != ERROR_SUCCESS) {
        throw Win32Error("writing " + narrow(key) + "\\" + narrow(name), DWORD(status));
    }
}

Bytes takeBlob(DATA_BLOB &blob)
{
    Bytes out(blob.pbData, blob.pbData + blob.cbData);
    LocalFree(blob.pbData);
    return out;
}

std::optional<std::wstring> knownFolder(const KNOWNFOLDERID &id)
{
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::wstring> out;
    if (SUCCEEDED(result) && path != nullptr) {
        out = std::wstring(path);
    }
    CoTaskMemFree(path);
    return out;
}

// The absolute form with one kind of separator and no "." or ".." steps, so
// that a prefix test cannot be walked around.
std::optional<std::wstring> fullPath(const std::wstring &path)
{
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring out(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, out.data(), nullptr);
    if (written == 0 || written >= needed) {
        return std::nullopt;
    }
    out.resize(written);
    for (wchar_t &c : out) {
        c = c == L'/' ? L'\\' : wchar_t(std::towlower(c));
    }
    while (out.size() > 3 && out.back() == L'\\') {
        out.pop_back();
    }
    return out;
}

LRESULT CALLBACK sessionWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // The system hands the creation record over as an integer.
        const auto *create
            = reinterpret_cast<const CREATESTRUCTW *>(lParam); // NOLINT(performance-no-int-to-ptr)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // The watcher's own address, stored as the window's user data at creation.
    auto *watcher = reinterpret_cast<SessionWatcher *>( // NOLINT(performance-no-int-to-ptr)
        GetWindowLongPtrW(window, GWLP_USERDATA));
    if (watcher != nullptr && watcher->window() == window) {
        const std::intptr_t answer = watcher->handle(message, wParam, lParam);
        if (answer != -1) {
            return answer;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr const wchar_t *kSessionWindowClass = L"VantrelSessionWatcher";

} // namespace

std::optional<RegistryData> readUserValue(const std::wstring &key, const std::wstring &name)
{
    OpenKey opened;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &opened.handle);
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS) {
        throw Win32Error("opening " + narrow(key), DWORD(status));
    }
    DWORD type = 0;
    DWORD size = 0;
    status = RegQueryValueExW(opened.handle, name.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    Bytes data;
    // The value may grow between the two calls; ask again with the new size.
    for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
        data.resize(size);
        status = RegQueryValueExW(opened.handle, name.c_str(), nullptr, &type, data.data(), &size);
        if (status == ERROR_SUCCESS) {
            data.resize(size);
            break;
        }
        if (attempt == 3) {
            break;
        }
    }
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS) {
        throw Win32Error("reading " + narrow(key) + "\\" + narrow(name), DWORD(status));
    }
    RegistryData out;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        out.kind = RegistryData::Kind::text;
        out.text.assign(reinterpret_cast<const wchar_t *>(data.data()), data.size() / sizeof(wchar_t));
        // Stored text may or may not end in terminators; drop what there is.
        while (!out.text.empty() && out.text.back() == L'\0') {
            out.text.pop_back();
        }
    } else if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        out.kind = RegistryData::Kind::number;
        DWORD number = 0;
        std::copy(data.begin(), data.end(), reinterpret_cast<unsigned char *>(&number));
        out.number = number;
    } else {
        out.kind = RegistryData::Kind::binary;
        out.binary = std::move(data);
    }
    return out;
}

void writeUserText(const std::wstring &key, const std::wstring &name, const std::wstring &text)
{
    // The terminator is part of a stored string.
    writeRaw(key, name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
}

void writeUserBinary(const std::wstring &key, const std::wstring &name, const Bytes &data)
{
    writeRaw(key, name, REG_BINARY, data.data(), DWORD(data.size()));
}

void writeUserNumber(const std::wstring &key, const std::wstring &name, std::uint32_t number)
{
    const DWORD value = number;
    writeRaw(key, name, REG_DWORD, &value, sizeof value);
}

bool deleteUserValue(const std::wstring &key, const std::wstring &name)
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str());
    if (status == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (status != ERROR_SUCCESS) {
        throw Win32Error("deleting " + narrow(key) + "\\" + narrow(name), DWORD(status));
    }
    return true;
}

bool deleteUserTree(const std::wstring &key)
{
    // With a subkey named, the call removes that key as well as everything
    // below it.
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    if (status == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (status != ERROR_SUCCESS) {
        throw Win32Error("deleting " + narrow(key), DWORD(status));
    }
    return true;
}

bool announceProxyChange()
{
    // The call lives in wininet, looked up when needed so the client does not
    // link it.
    using SetOption = BOOL(WINAPI *)(void *, DWORD, void *, DWORD);
    constexpr DWORD settingsChanged = 39;
    constexpr DWORD refresh = 37;
    HMODULE library = LoadLibraryW(L"wininet.dll");
    if (library == nullptr) {
        return false;
    }
    bool told = false;
    if (auto setOption = reinterpret_cast<SetOption>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, "InternetSetOptionW")))) {
        told = setOption(nullptr, settingsChanged, nullptr, 0) != FALSE;
        // Not every version of the library takes the refresh; the change
        // notice above is the one that counts.
        setOption(nullptr, refresh, nullptr, 0);
    }
    FreeLibrary(library);
    return told;
}

bool enableSystemProxy(const std::wstring &server, const std::wstring &bypass)
{
    bool written = true;
    try {
        writeUserText(kInternetSettingsKey, L"ProxyServer", server);
        writeUserText(kInternetSettingsKey, L"ProxyOverride", bypass);
        // Last, so that the proxy is never on with the previous server.
        writeUserNumber(kInternetSettingsKey, L"ProxyEnable", 1);
    } catch (const Win32Error &) {
        written = false;
    }
    announceProxyChange();
    return written;
}

bool disableSystemProxy()
{
    bool written = true;
    try {
        writeUserNumber(kInternetSettingsKey, L"ProxyEnable", 0);
    } catch (const Win32Error &) {
        written = false;
    }
    announceProxyChange();
    return written;
}

Bytes protectForUser(const Bytes &clear)
{
    Bytes input = clear; // the API takes a mutable blob
    DATA_BLOB in {DWORD(input.size()), input.data()};
    DATA_BLOB out {};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        throw Win32Error("CryptProtectData", GetLastError());
    }
    return takeBlob(out);
}

std::optional<Bytes> unprotectForUser(const Bytes &sealed)
{
    if (sealed.empty()) {
        return std::nullopt;
    }
    Bytes input = sealed;
    DATA_BLOB in {DWORD(input.size()), input.data()};
    DATA_BLOB out {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    return takeBlob(out);
}

ServiceState queryService(const std::wstring &name)
{
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager.get() == nullptr) {
        throw Win32Error("opening the service manager", GetLastError());
    }
    const ServiceHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
    if (service.get() == nullptr) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST || error == ERROR_SERVICE_MARKED_FOR_DELETE) {
            return ServiceState::absent;
        }
        throw Win32Error("opening the service " + narrow(name), error);
    }
    SERVICE_STATUS status {};
    if (!QueryServiceStatus(service.get(), &status)) {
        throw Win32Error("querying the service " + narrow(name), GetLastError());
    }
    switch (status.dwCurrentState) {
    case SERVICE_STOPPED:
        return ServiceState::stopped;
    case SERVICE_START_PENDING:
        return ServiceState::starting;
    case SERVICE_RUNNING:
        return ServiceState::running;
    case SERVICE_STOP_PENDING:
        return ServiceState::stopping;
    default:
        return ServiceState::other;
    }
}

std::intptr_t runElevated(const std::wstring &file, const std::wstring &parameters, bool hideWindow)
{
    const HINSTANCE result = ShellExecuteW(
        nullptr, L"runas", file.c_str(), parameters.c_str(), nullptr, hideWindow ? SW_HIDE : SW_SHOWNORMAL);
    return reinterpret_cast<std::intptr_t>(result);
}

bool inProtectedProgramFolder(const std::wstring &path)
{
    const auto target = fullPath(path);
    if (!target) {
        return false;
    }
    for (const KNOWNFOLDERID *id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
        const auto folder = knownFolder(*id);
        const auto base = folder ? fullPath(*folder) : std::nullopt;
        if (!base || base->empty()) {
            continue;
        }
        // Strictly inside, at a separator: "Program Files Extra" is not in it.
        if (target->size() > base->size() + 1 && target->compare(0, base->size(), *base) == 0
            && (*target)[base->size()] == L'\\') {
            return true;
        }
    }
    return false;
}

std::optional<void *> lockFileExclusively(const std::wstring &path)
{
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    OVERLAPPED whole {};
    if (!LockFileEx(
            handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        CloseHandle(handle);
        return std::nullopt;
    }
    return handle;
}

void closeHandle(void *handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
}

std::optional<std::int64_t> workingSetBytes()
{
    PROCESS_MEMORY_COUNTERS counters {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(counters.WorkingSetSize);
}

void trimWorkingSet()
{
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

HotKeyResult registerThreadHotKey(int id, unsigned modifiers, unsigned virtualKey)
{
    UINT flags = MOD_NOREPEAT;
    flags |= (modifiers & hotKeyAlt) != 0 ? MOD_ALT : 0;
    flags |= (modifiers & hotKeyControl) != 0 ? MOD_CONTROL : 0;
    flags |= (modifiers & hotKeyShift) != 0 ? MOD_SHIFT : 0;
    flags |= (modifiers & hotKeyWin) != 0 ? MOD_WIN : 0;
    if (RegisterHotKey(nullptr, id, flags, virtualKey)) {
        return HotKeyResult::registered;
    }
    return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? HotKeyResult::taken : HotKeyResult::failed;
}

void unregisterThreadHotKey(int id)
{
    UnregisterHotKey(nullptr, id);
}

std::optional<int> hotKeyId(const void *message)
{
    const auto *msg = static_cast<const MSG *>(message);
    if (msg == nullptr || msg->message != WM_HOTKEY) {
        return std::nullopt;
    }
    return int(msg->wParam);
}

SystemLookValues readSystemLook()
{
    SystemLookValues look;
    auto number = [](const wchar_t *key, const wchar_t *name) -> std::optional<std::uint32_t> {
        try {
            const auto value = readUserValue(key, name);
            if (value && value->kind == RegistryData::Kind::number) {
                return value->number;
            }
        } catch (const Win32Error &) {
            // A value the system refuses is one it does not give.
        }
        return std::nullopt;
    };
    // The system keeps the accent as red in the low byte (0xAABBGGRR).
    if (const auto abgr = number(L"Software\\Microsoft\\Windows\\DWM", L"AccentColor")) {
        look.accentArgb = 0xFF000000u | ((*abgr & 0xFFu) << 16) | (*abgr & 0xFF00u) | ((*abgr >> 16) & 0xFFu);
    }
    if (const auto percent = number(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor");
        percent && *percent >= 100 && *percent <= 225) {
        look.textScale = *percent / 100.0;
    }
    if (const auto light = number(
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme")) {
        look.appsUseLightTheme = *light != 0;
    }
    BOOL animate = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0) != FALSE) {
        look.clientAreaAnimation = animate != FALSE;
    }
    ULONG count = 0;
    ULONG size = 0;
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) != FALSE && size > 0) {
        std::wstring names(size, L'\0');
        if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size) != FALSE) {
            // Names one after another, each ended by a zero, the list by a second one.
            for (std::size_t at = 0; at < names.size() && names[at] != L'\0';) {
                const std::size_t end = std::min(names.find(L'\0', at), names.size());
                look.displayLanguages.push_back(names.substr(at, end - at));
                at = end + 1;
            }
        }
    }
    return look;
}

bool isLookChange(const void *message)
{
    const auto *msg = static_cast<const MSG *>(message);
    return msg != nullptr
        && (msg->message == WM_SETTINGCHANGE || msg->message == WM_THEMECHANGED
            || msg->message == WM_DWMCOLORIZATIONCOLORCHANGED);
}

SessionWatcher::SessionWatcher(Handlers handlers)
    : m_handlers(std::move(handlers))
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = sessionWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kSessionWindowClass;
    // A second watcher finds the class already there.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Win32Error("registering the session window class", GetLastError());
    }
    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    // Top-level and never shown: a message-only window would not be told
    // that the session ends.
    m_window = CreateWindowExW(
        WS_EX_TOOLWINDOW, kSessionWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);
    if (m_window == nullptr) {
        throw Win32Error("creating the session window", GetLastError());
    }
}

SessionWatcher::~SessionWatcher()
{
    if (m_window != nullptr) {
        SetWindowLongPtrW(static_cast<HWND>(m_window), GWLP_USERDATA, 0);
        DestroyWindow(static_cast<HWND>(m_window));
    }
}

std::intptr_t SessionWatcher::handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    (void)lParam;
    switch (message) {
    case WM_QUERYENDSESSION:
        // The client never holds the session up; it ends in order below.
        return TRUE;
    case WM_ENDSESSION:
        // wParam is false when another program cancelled the end.
        if (wParam != FALSE && m_handlers.endSession) {
            m_handlers.endSession();
        }
        return 0;
    default:
        break;
    }
    if (m_taskbarCreated != 0 && message == m_taskbarCreated) {
        if (m_handlers.taskbarCreated) {
            m_handlers.taskbarCreated();
        }
        return 0;
    }
    return -1;
}

} // namespace vantrel::win32
