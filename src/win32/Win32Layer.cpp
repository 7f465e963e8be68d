#include "win32/Win32Layer.h"

#include <windows.h>

#include <dpapi.h>
#include <iphlpapi.h>
#include <psapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>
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

// Closes a handle however the operation ends; `Close` is the call for its kind of handle.
template <typename Handle, BOOL(WINAPI *Close)(Handle)> class ScopedHandle final {
public:
    explicit ScopedHandle(Handle handle)
        : m_handle(handle)
    {
    }
    ~ScopedHandle()
    {
        if (m_handle != nullptr) {
            Close(m_handle);
        }
    }
    ScopedHandle(const ScopedHandle &) = delete;
    ScopedHandle &operator=(const ScopedHandle &) = delete;
    Handle get() const { return m_handle; }

private:
    Handle m_handle;
};

using ServiceHandle = ScopedHandle<SC_HANDLE, CloseServiceHandle>;
using OwnedHandle = ScopedHandle<HANDLE, CloseHandle>;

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

OwnedHandle openForIdentity(const std::wstring &path)
{
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return OwnedHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

// A file's or folder's owner, group and access list, as one self-relative block.
std::optional<Bytes> fileSecurity(const std::wstring &path)
{
    const SECURITY_INFORMATION parts
        = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), parts, nullptr, 0, &needed);
    if (needed == 0) {
        return std::nullopt;
    }
    Bytes descriptor(needed);
    if (!GetFileSecurityW(path.c_str(), parts, descriptor.data(), needed, &needed)) {
        return std::nullopt;
    }
    return descriptor;
}

bool runsElevated(HANDLE token)
{
    TOKEN_ELEVATION_TYPE elevation = TokenElevationTypeDefault;
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevationType, &elevation, sizeof elevation, &size)
        && elevation == TokenElevationTypeFull;
}

// The token the rights are checked against, for AccessCheck: this process's,
// or, when it runs elevated, the user's linked unelevated one. An elevated
// client holds the Administrators' rights, which the user does not hold
// whenever the client runs without them. Null when neither can be had.
OwnedHandle checkToken()
{
    HANDLE processToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &processToken)) {
        return OwnedHandle(nullptr);
    }
    const OwnedHandle ownToken(processToken);
    if (runsElevated(ownToken.get())) {
        // An impersonation token already, at the identification level the check needs.
        TOKEN_LINKED_TOKEN linked {};
        DWORD size = 0;
        if (!GetTokenInformation(ownToken.get(), TokenLinkedToken, &linked, sizeof linked, &size)) {
            return OwnedHandle(nullptr);
        }
        return OwnedHandle(linked.LinkedToken);
    }
    HANDLE impersonation = nullptr;
    // The check needs an impersonation token; a primary one is refused.
    if (!DuplicateToken(ownToken.get(), SecurityImpersonation, &impersonation)) {
        return OwnedHandle(nullptr);
    }
    return OwnedHandle(impersonation);
}

// The rights in `wanted` that `token` holds under a security descriptor;
// none when the check cannot be made.
std::optional<DWORD> grantedRights(HANDLE token, const Bytes &descriptor, DWORD wanted)
{
    if (token == nullptr || descriptor.empty()
        || !IsValidSecurityDescriptor(const_cast<unsigned char *>(descriptor.data()))) {
        return std::nullopt;
    }
    GENERIC_MAPPING mapping {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD granted = 0;
    BOOL allowed = FALSE;
    PRIVILEGE_SET privileges {};
    DWORD privilegesSize = sizeof privileges;
    // One right at a time: asked together, the check grants all or nothing.
    DWORD out = 0;
    for (DWORD bit = 1; bit != 0; bit <<= 1) {
        if ((wanted & bit) == 0) {
            continue;
        }
        privilegesSize = sizeof privileges;
        if (!AccessCheck(const_cast<unsigned char *>(descriptor.data()), token, bit, &mapping, &privileges,
                &privilegesSize, &granted, &allowed)) {
            return std::nullopt;
        }
        if (allowed) {
            out |= bit;
        }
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

std::optional<std::wstring> serviceCommandLine(const std::wstring &name)
{
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager.get() == nullptr) {
        return std::nullopt;
    }
    const ServiceHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
    if (service.get() == nullptr) {
        return std::nullopt;
    }
    DWORD needed = 0;
    QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    if (needed == 0) {
        return std::nullopt;
    }
    // Aligned for the record at its start.
    std::vector<QUERY_SERVICE_CONFIGW> buffer(needed / sizeof(QUERY_SERVICE_CONFIGW) + 1);
    if (!QueryServiceConfigW(service.get(), buffer.data(), DWORD(buffer.size() * sizeof buffer[0]), &needed)
        || buffer[0].lpBinaryPathName == nullptr) {
        return std::nullopt;
    }
    return std::wstring(buffer[0].lpBinaryPathName);
}

std::wstring commandLineProgram(const std::wstring &commandLine)
{
    if (!commandLine.empty() && commandLine.front() == L'"') {
        const std::size_t end = commandLine.find(L'"', 1);
        return commandLine.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
    }
    std::wstring lower = commandLine;
    for (wchar_t &c : lower) {
        c = wchar_t(std::towlower(c));
    }
    for (std::size_t at = lower.find(L".exe"); at != std::wstring::npos; at = lower.find(L".exe", at + 1)) {
        const std::size_t end = at + 4;
        if (end == lower.size() || lower[end] == L' ' || lower[end] == L'\t') {
            return commandLine.substr(0, end);
        }
    }
    return commandLine.substr(0, commandLine.find(L' '));
}

std::intptr_t runElevated(const std::wstring &file, const std::wstring &parameters, bool hideWindow)
{
    const HINSTANCE result = ShellExecuteW(
        nullptr, L"runas", file.c_str(), parameters.c_str(), nullptr, hideWindow ? SW_HIDE : SW_SHOWNORMAL);
    return reinterpret_cast<std::intptr_t>(result);
}

std::vector<std::wstring> programFolders(const std::wstring &program)
{
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // The root keeps its separator: "C:" alone is the drive's current folder.
    std::size_t rootEnd = 0;
    if (program.size() >= 3 && program[1] == L':' && separator(program[2])) {
        rootEnd = 3;
    } else if (program.size() >= 2 && separator(program[0]) && separator(program[1])) {
        const std::size_t server = program.find_first_of(L"\\/", 2);
        const std::size_t share
            = server == std::wstring::npos ? server : program.find_first_of(L"\\/", server + 1);
        if (server == std::wstring::npos || share == std::wstring::npos || share == server + 1
            || server == 2) {
            return {};
        }
        rootEnd = share + 1;
    } else {
        return {};
    }
    std::size_t cut = program.find_last_of(L"\\/");
    if (cut + 1 == program.size()) {
        return {};
    }
    std::vector<std::wstring> folders;
    // The root ends in a separator, so the walk stops there.
    while (cut >= rootEnd) {
        if (!separator(program[cut - 1])) {
            folders.push_back(program.substr(0, cut));
        }
        cut = program.find_last_of(L"\\/", cut - 1);
    }
    folders.push_back(program.substr(0, rootEnd));
    return folders;
}

bool userMayChangeProgram(const std::wstring &program)
{
    const std::vector<std::wstring> paths = programFolders(program);
    if (paths.empty()) {
        return true;
    }
    std::vector<Bytes> folders;
    for (const std::wstring &path : paths) {
        auto rights = fileSecurity(path);
        if (!rights) {
            return true;
        }
        folders.push_back(std::move(*rights));
    }
    const auto onFile = fileSecurity(program);
    return !onFile || rightsLetUserChange(folders, *onFile);
}

bool rightsCheckedUnelevated()
{
    const OwnedHandle token = checkToken();
    TOKEN_ELEVATION_TYPE elevation = TokenElevationTypeDefault;
    DWORD size = 0;
    return token.get() != nullptr
        && GetTokenInformation(token.get(), TokenElevationType, &elevation, sizeof elevation, &size)
        && elevation == TokenElevationTypeLimited;
}

bool rightsLetUserChange(const std::vector<Bytes> &folders, const Bytes &program)
{
    if (folders.empty()) {
        return true;
    }
    const OwnedHandle token = checkToken();
    // A program or a library put beside it runs with the service's rights as
    // surely as a replaced program.
    const DWORD ownFolderRights
        = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
    const DWORD fileRights = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER;
    const auto onFile = grantedRights(token.get(), program, fileRights);
    if (!onFile || *onFile != 0) {
        return true;
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // A folder that may be renamed (DELETE on itself, FILE_DELETE_CHILD on its parent) can be
        // moved aside with everything in it and another put in its place; a root cannot be.
        DWORD rights = i == 0 ? ownFolderRights : FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
        if (i + 1 == folders.size()) {
            rights &= ~DWORD(DELETE);
        } else {
            rights |= DELETE;
        }
        const auto granted = grantedRights(token.get(), folders[i], rights);
        if (!granted || *granted != 0) {
            return true;
        }
    }
    return false;
}

bool sameFile(const std::wstring &a, const std::wstring &b)
{
    const OwnedHandle first = openForIdentity(a);
    const OwnedHandle second = openForIdentity(b);
    BY_HANDLE_FILE_INFORMATION one {};
    BY_HANDLE_FILE_INFORMATION two {};
    return first.get() != nullptr && second.get() != nullptr && GetFileInformationByHandle(first.get(), &one)
        && GetFileInformationByHandle(second.get(), &two)
        && one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh
        && one.nFileIndexLow == two.nFileIndexLow;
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

namespace {

// The table keeps ports in network order in the low two bytes.
std::uint16_t tablePort(DWORD value)
{
    return std::uint16_t(((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu));
}

// The IPv4 family, without the socket headers.
constexpr ULONG kIpv4 = 2;

std::vector<unsigned char> connectionTable()
{
    std::vector<unsigned char> table;
    DWORD size = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD result = GetExtendedTcpTable(
            table.empty() ? nullptr : table.data(), &size, FALSE, kIpv4, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (result == NO_ERROR && !table.empty()) {
            return table;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER && result != NO_ERROR) {
            break;
        }
        table.resize(std::max<DWORD>(size, sizeof(MIB_TCPTABLE_OWNER_PID)));
    }
    return {};
}

} // namespace

std::optional<LoopbackPeer> loopbackPeer(std::uint16_t serverPort, std::uint16_t peerPort)
{
    const auto table = connectionTable();
    if (table.empty()) {
        return std::nullopt;
    }
    const auto *rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(table.data());
    constexpr DWORD loopback = 0x0100007F; // 127.0.0.1 as the table keeps it
    const MIB_TCPROW_OWNER_PID *found = nullptr;
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const auto &row = rows->table[i];
        if (tablePort(row.dwLocalPort) != peerPort || tablePort(row.dwRemotePort) != serverPort
            || (row.dwLocalAddr & 0xFFu) != 127u || row.dwRemoteAddr != loopback) {
            continue;
        }
        if (found == nullptr || row.dwState == MIB_TCP_STATE_ESTAB) {
            found = &row;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    LoopbackPeer peer;
    peer.pid = found->dwOwningPid;
    peer.established = found->dwState == MIB_TCP_STATE_ESTAB;
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer.pid));
    std::wstring image(32768, L'\0');
    DWORD length = DWORD(image.size());
    if (process.get() != nullptr && QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) {
        image.resize(length);
        peer.image = image;
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    const OwnedHandle processes(snapshot == INVALID_HANDLE_VALUE ? nullptr : snapshot);
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (bool more = processes.get() != nullptr && Process32FirstW(processes.get(), &entry); more;
         more = Process32NextW(processes.get(), &entry)) {
        if (entry.th32ProcessID == peer.pid) {
            peer.parentPid = entry.th32ParentProcessID;
            break;
        }
    }
    return peer;
}

std::optional<std::uint32_t> servicePid(const std::wstring &name)
{
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager.get() == nullptr) {
        return std::nullopt;
    }
    const ServiceHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
    if (service.get() == nullptr) {
        return std::nullopt;
    }
    SERVICE_STATUS_PROCESS status {};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(
            service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE *>(&status), sizeof status, &needed)
        || status.dwCurrentState != SERVICE_RUNNING || status.dwProcessId == 0) {
        return std::nullopt;
    }
    return status.dwProcessId;
}

bool peerIsExpected(const LoopbackPeer &peer, std::optional<std::uint32_t> pid,
    const std::optional<std::wstring> &program, std::optional<std::uint32_t> helperPid)
{
    if (!peer.established || peer.pid == 0) {
        return false;
    }
    if (pid) {
        return peer.pid == *pid;
    }
    if (!program) {
        return false;
    }
    if (peer.image) {
        return sameFile(*peer.image, *program);
    }
    // The service's core runs as the service's user, whose processes another user may not
    // look into: only its parent shows whose it is.
    return helperPid && peer.parentPid == *helperPid;
}

bool peerIsExpected(std::uint16_t serverPort, std::uint16_t peerPort, std::optional<std::uint32_t> pid,
    const std::optional<std::wstring> &program, const std::wstring &helperService)
{
    const auto peer = loopbackPeer(serverPort, peerPort);
    if (!peer) {
        return false;
    }
    const auto helper = !pid && program && !peer->image ? servicePid(helperService) : std::nullopt;
    return peerIsExpected(*peer, pid, program, helper);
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

std::optional<std::intptr_t> SessionWatcher::take(const void *message)
{
    const auto *msg = static_cast<const MSG *>(message);
    if (msg == nullptr || (msg->message != WM_QUERYENDSESSION && msg->message != WM_ENDSESSION)) {
        return std::nullopt;
    }
    return handle(msg->message, msg->wParam, msg->lParam);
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
        if (wParam != FALSE && m_handlers.holdExit) {
            m_handlers.holdExit();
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
