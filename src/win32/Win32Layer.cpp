#include "win32/Win32Layer.h"

#include <windows.h>

#include <dpapi.h>
#include <iphlpapi.h>
#include <psapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winsvc.h>
#include <winternl.h>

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

// The only ones who may own or change what the helper service runs as SYSTEM: SYSTEM, the
// Administrators and TrustedInstaller (who owns the system's own folders).
bool trustedSid(PSID sid)
{
    struct Trusted {
        Trusted()
        {
            SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
            AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &sids[0]);
            AllocateAndInitializeSid(
                &nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sids[1]);
            // NT SERVICE\TrustedInstaller: the service's name hashed, the same on every machine.
            AllocateAndInitializeSid(&nt, 6, SECURITY_SERVICE_ID_BASE_RID, 956008885u, 3418522649u,
                1831038044u, 1853292631u, 2271478464u, 0, 0, &sids[2]);
        }
        PSID sids[3] {};
    };
    static const Trusted trusted;
    return sid != nullptr && IsValidSid(sid)
        && std::any_of(std::begin(trusted.sids), std::end(trusted.sids),
            [sid](PSID one) { return one != nullptr && EqualSid(one, sid); });
}

// An account as the user knows it ("MACHINE\\name"), or its SID's text where the system does
// not name it.
std::wstring accountText(PSID sid)
{
    wchar_t name[256] {};
    wchar_t domain[256] {};
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use {};
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        return domain[0] != L'\0' ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    }
    wchar_t *text = nullptr;
    if (ConvertSidToStringSidW(sid, &text)) {
        std::wstring out(text);
        LocalFree(text);
        return out;
    }
    return {};
}

// Whether anyone untrusted owns the object of a descriptor or is given any of `rights` on it, and
// who (into `who`, when given). Denials are not weighed: they only take away, so leaving them out
// can refuse more, never less.
ProgramExposure::Cause descriptorExposure(const Bytes &descriptor, DWORD rights, std::wstring *who = nullptr)
{
    using Cause = ProgramExposure::Cause;
    auto *security = const_cast<unsigned char *>(descriptor.data());
    if (descriptor.empty() || !IsValidSecurityDescriptor(security)) {
        return Cause::unreadable;
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(security, &owner, &defaulted) || owner == nullptr) {
        return Cause::unreadable;
    }
    if (!trustedSid(owner)) {
        if (who != nullptr) {
            *who = accountText(owner);
        }
        return Cause::owner;
    }
    BOOL present = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorDacl(security, &present, &list, &defaulted)) {
        return Cause::unreadable;
    }
    // Without a list, everybody may do everything.
    if (!present || list == nullptr) {
        if (who != nullptr) {
            SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
            PSID everyone = nullptr;
            if (AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
                *who = accountText(everyone);
                FreeSid(everyone);
            }
        }
        return Cause::rights;
    }
    GENERIC_MAPPING mapping {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void *entry = nullptr;
        if (!GetAce(list, i, &entry)) {
            return Cause::unreadable;
        }
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        // Only handed down to what is made inside; it gives nothing on the object itself.
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType == ACCESS_DENIED_ACE_TYPE
            || header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE) {
            continue;
        }
        // A conditional grant is read as a grant; a kind of entry that files do not carry is
        // not read at all.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE
            && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
            return Cause::rights;
        }
        const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
        ACCESS_MASK mask = allowed->Mask;
        MapGenericMask(&mask, &mapping);
        if ((mask & rights) != 0 && !trustedSid(const_cast<DWORD *>(&allowed->SidStart))) {
            if (who != nullptr) {
                *who = accountText(const_cast<DWORD *>(&allowed->SidStart));
            }
            return Cause::rights;
        }
    }
    return Cause::none;
}

// What may not be open to others on the program itself: its bytes, its deletion, its rights.
constexpr DWORD kProgramRights = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER;

// The same for the folder `index` of `count` (the program's own first, the root last). A program
// or a library put beside the program runs with the service's rights as surely as a replaced
// program; a folder above that may be renamed (DELETE on itself, FILE_DELETE_CHILD on its parent)
// can be moved aside with everything in it and another put in its place; a root cannot be.
DWORD folderRights(std::size_t index, std::size_t count)
{
    DWORD rights = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
    if (index == 0) {
        rights |= FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    }
    if (index + 1 == count) {
        rights &= ~DWORD(DELETE);
    }
    return rights;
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

namespace {

// What a DOS device name (a drive letter, "Global\\" and one) stands for; none when it is not
// defined.
std::optional<std::wstring> dosDevice(const std::wstring &name)
{
    std::wstring target(1024, L'\0');
    const DWORD length = QueryDosDeviceW(name.c_str(), target.data(), DWORD(target.size()));
    if (length == 0) {
        return std::nullopt;
    }
    // A list of names, each ended by a NUL; the first is the one in force.
    target.resize(wcsnlen(target.c_str(), length));
    return target;
}

// Whether the volume of a program's root is one the service may run a program from: the
// system runs it as SYSTEM, from the volume SYSTEM's own names lead to.
ProgramExposure::Cause volumeExposure(const std::wstring &root)
{
    using Cause = ProgramExposure::Cause;
    if (root.size() < 3 || root[1] != L':') {
        return Cause::network;
    }
    switch (GetDriveTypeW(root.c_str())) {
    case DRIVE_FIXED:
        break;
    case DRIVE_REMOTE:
        return Cause::network;
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK:
        return Cause::removable;
    default:
        return Cause::unreadable;
    }
    // The user's session may define a letter of its own, which the service does not see, or see
    // the same letter lead elsewhere.
    const std::wstring letter = root.substr(0, 2);
    const auto own = dosDevice(letter);
    const auto global = dosDevice(L"Global\\" + letter);
    if (!own || !global || *own != *global) {
        return Cause::sessionDrive;
    }
    std::wstring fileSystem(MAX_PATH + 1, L'\0');
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem.data(),
            DWORD(fileSystem.size()))) {
        return Cause::unreadable;
    }
    fileSystem.resize(wcsnlen(fileSystem.c_str(), fileSystem.size()));
    return fileSystem == L"NTFS" ? Cause::none : Cause::fileSystem;
}

} // namespace

ProgramExposure programExposure(const std::wstring &program)
{
    using Cause = ProgramExposure::Cause;
    const std::vector<std::wstring> folders = programFolders(program);
    if (folders.empty()) {
        return {Cause::noRoot, program, {}};
    }
    if (const Cause volume = volumeExposure(folders.back()); volume != Cause::none) {
        return {volume, folders.back(), {}};
    }
    std::vector<std::wstring> path {program};
    path.insert(path.end(), folders.begin(), folders.end());
    // A link's own attributes, not its target's; its descriptors would be read through it.
    for (const std::wstring &step : path) {
        const DWORD attributes = GetFileAttributesW(step.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return {Cause::unreadable, step, {}};
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return {Cause::link, step, {}};
        }
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto rights = fileSecurity(path[i]);
        std::wstring who;
        const Cause cause = rights
            ? descriptorExposure(*rights, i == 0 ? kProgramRights : folderRights(i - 1, folders.size()), &who)
            : Cause::unreadable;
        if (cause != Cause::none) {
            return {cause, path[i], who};
        }
    }
    return {};
}

bool othersMayChangeProgram(const std::wstring &program)
{
    return programExposure(program).cause != ProgramExposure::Cause::none;
}

bool rightsLetOthersChange(const std::vector<Bytes> &folders, const Bytes &program)
{
    using Cause = ProgramExposure::Cause;
    if (folders.empty() || descriptorExposure(program, kProgramRights) != Cause::none) {
        return true;
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (descriptorExposure(folders[i], folderRights(i, folders.size())) != Cause::none) {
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

// And addresses in network order: the first byte of the address in the low byte.
std::uint32_t tableAddress(DWORD value)
{
    return std::uint32_t(
        (value & 0xFFu) << 24 | (value & 0xFF00u) << 8 | (value >> 8 & 0xFF00u) | value >> 24);
}

// The IPv4 family, without the socket headers.
constexpr ULONG kIpv4 = 2;

std::vector<unsigned char> connectionTable(TCP_TABLE_CLASS rows = TCP_TABLE_OWNER_PID_CONNECTIONS)
{
    std::vector<unsigned char> table;
    DWORD size = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD result
            = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, kIpv4, rows, 0);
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

// The system's list of processes, as every user may read it, with when each was made (which a
// snapshot of the processes leaves out).
std::vector<ProcessEntry> processList()
{
    using Query = LONG(WINAPI *)(int, void *, ULONG, ULONG *);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) {
        return {};
    }
    constexpr int processInformation = 5;
    constexpr LONG lengthMismatch = LONG(0xC0000004);
    // Records of 8-byte fields: the buffer is kept aligned for them.
    std::vector<std::uint64_t> buffer(64 * 1024);
    LONG status = lengthMismatch;
    // The list grows between the calls; ask again with room to spare.
    for (int attempt = 0; attempt < 8 && status == lengthMismatch; ++attempt) {
        ULONG needed = 0;
        status = query(processInformation, buffer.data(), ULONG(buffer.size() * sizeof buffer[0]), &needed);
        if (status == lengthMismatch) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed / sizeof buffer[0] + 4096));
        }
    }
    if (status < 0) {
        return {};
    }
    std::vector<ProcessEntry> out;
    const auto *bytes = reinterpret_cast<const unsigned char *>(buffer.data());
    for (std::size_t at = 0;;) {
        const auto *record = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION *>(bytes + at);
        out.push_back({std::uint32_t(reinterpret_cast<std::uintptr_t>(record->UniqueProcessId)),
            std::uint32_t(reinterpret_cast<std::uintptr_t>(record->InheritedFromUniqueProcessId)),
            std::uint64_t(record->CreateTime.QuadPart)});
        if (record->NextEntryOffset == 0) {
            break;
        }
        at += record->NextEntryOffset;
    }
    return out;
}

std::optional<ProcessEntry> findProcess(const std::vector<ProcessEntry> &list, std::uint32_t pid)
{
    const auto found = std::find_if(
        list.begin(), list.end(), [pid](const ProcessEntry &entry) { return entry.pid == pid; });
    return found == list.end() ? std::nullopt : std::optional(*found);
}

} // namespace

std::optional<ConnectionRow> connectionRow(const std::vector<ConnectionRow> &table, std::uint16_t serverPort,
    const AddressBytes &peerAddress, std::uint16_t peerPort)
{
    constexpr std::uint32_t loopback = 0x7F000001;
    if (peerAddress != AddressBytes {127, 0, 0, 1}) {
        return std::nullopt;
    }
    std::optional<ConnectionRow> found;
    int established = 0;
    for (const ConnectionRow &row : table) {
        if (row.localAddress != loopback || row.localPort != peerPort || row.remoteAddress != loopback
            || row.remotePort != serverPort) {
            continue;
        }
        if (row.established) {
            ++established;
            found = row;
        } else if (!found) {
            found = row;
        }
    }
    // One connection has one live row; two would leave the owner in doubt.
    return established > 1 ? std::nullopt : found;
}

namespace {

std::vector<ConnectionRow> connectionRows()
{
    const auto table = connectionTable();
    std::vector<ConnectionRow> read;
    if (table.empty()) {
        return read;
    }
    const auto *rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(table.data());
    read.reserve(rows->dwNumEntries);
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const auto &row = rows->table[i];
        read.push_back(
            {tableAddress(row.dwLocalAddr), tablePort(row.dwLocalPort), tableAddress(row.dwRemoteAddr),
                tablePort(row.dwRemotePort), row.dwState == MIB_TCP_STATE_ESTAB, row.dwOwningPid});
    }
    return read;
}

} // namespace

std::optional<LoopbackPeer> loopbackPeer(
    std::uint16_t serverPort, const AddressBytes &peerAddress, std::uint16_t peerPort)
{
    const auto read = connectionRows();
    if (read.empty()) {
        return std::nullopt;
    }
    const auto found = connectionRow(read, serverPort, peerAddress, peerPort);
    if (!found) {
        return std::nullopt;
    }
    LoopbackPeer peer;
    peer.pid = found->pid;
    peer.established = found->established;
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer.pid));
    std::wstring image(32768, L'\0');
    DWORD length = DWORD(image.size());
    if (process.get() != nullptr && QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) {
        image.resize(length);
        peer.image = image;
    }
    if (const auto entry = findProcess(processList(), peer.pid)) {
        peer.parentPid = entry->parentPid;
        peer.created = entry->created;
    }
    return peer;
}

std::optional<std::uint32_t> loopbackListenerPid(std::uint16_t port)
{
    const auto table = connectionTable(TCP_TABLE_OWNER_PID_LISTENER);
    if (table.empty()) {
        return std::nullopt;
    }
    const auto *rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(table.data());
    std::optional<std::uint32_t> everywhere;
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const auto &row = rows->table[i];
        if (tablePort(row.dwLocalPort) != port) {
            continue;
        }
        // Pid 0 names no owner (Wine's table gives it for every listener).
        const std::optional<std::uint32_t> owner
            = row.dwOwningPid == 0 ? std::nullopt : std::optional(std::uint32_t(row.dwOwningPid));
        const std::uint32_t address = tableAddress(row.dwLocalAddr);
        if (address == 0x7F000001) {
            return owner;
        }
        if (address == 0) {
            everywhere = owner;
        }
    }
    return everywhere;
}

std::optional<std::uint32_t> loopbackServerPid(std::uint16_t serverPort, std::uint16_t clientPort)
{
    // The server's end of the connection is the row whose own end is the server's port and whose
    // other end is the client's.
    const auto row = connectionRow(connectionRows(), clientPort, AddressBytes {127, 0, 0, 1}, serverPort);
    if (!row || !row->established || row->pid == 0) {
        return std::nullopt;
    }
    return row->pid;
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

std::optional<ProcessEntry> processEntry(std::uint32_t pid)
{
    return findProcess(processList(), pid);
}

bool peerIsExpected(const LoopbackPeer &peer, std::optional<std::uint32_t> pid,
    const std::optional<std::wstring> &program, const std::optional<ProcessEntry> &parent)
{
    if (!peer.established || peer.pid == 0) {
        return false;
    }
    // The list names a parent by its pid alone; whoever holds that pid now is the parent only if
    // it was made before the peer.
    const bool startedByParent
        = parent && peer.parentPid == parent->pid && peer.created && parent->created < *peer.created;
    if (pid) {
        return peer.pid == *pid && startedByParent;
    }
    if (!program || !startedByParent) {
        return false;
    }
    // The service's core runs as the service's user, whose processes another user may not look
    // into: there its parent alone shows whose it is.
    return !peer.image || sameFile(*peer.image, *program);
}

bool peerIsExpected(std::uint16_t serverPort, const AddressBytes &peerAddress, std::uint16_t peerPort,
    std::optional<std::uint32_t> pid, const std::optional<std::wstring> &program,
    const std::wstring &helperService)
{
    const auto peer = loopbackPeer(serverPort, peerAddress, peerPort);
    if (!peer) {
        return false;
    }
    std::optional<ProcessEntry> parent;
    if (pid) {
        parent = processEntry(GetCurrentProcessId());
    } else if (const auto helper = program ? servicePid(helperService) : std::nullopt) {
        parent = processEntry(*helper);
    }
    return peerIsExpected(*peer, pid, program, parent);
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
