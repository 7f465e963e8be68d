/*
 * Does the hub's system work through Win32: locating programs beside the service, comparing files,
 * finding who listens on a loopback port, and starting, reading from and ending the core. For a
 * start, openCore locks the file against changes, readFile can read it through that handle, and
 * spawnCore must run while the handle is still held. readPipe then reads the core's error output
 * from the pipe spawnCore returned. Files are compared by the identity the system gives them, not
 * by path text, and OwnedHandle closes what an early return leaves behind.
 */
#include "hub/Loopback.h"
#include "hub/PathText.h"
#include "hub/Platform.h"
#include "hub/WideText.h"

#include <iphlpapi.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <set>
#include <vector>

namespace vantrel::helper {

// Takes ownership of `handle`, which must not be the one already held, since that one is closed
// first.
void OwnedHandle::reset(Native handle)
{
    if (m_handle != none) {
        ::CloseHandle(m_handle);
    }
    m_handle = handle;
}

namespace platform {

namespace {

// CreateFileW reports failure with INVALID_HANDLE_VALUE, the other calls with null;
// OwnedHandle knows only null.
OwnedHandle ownFile(HANDLE handle)
{
    return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

bool fileIdentity(HANDLE file, BY_HANDLE_FILE_INFORMATION &info)
{
    return ::GetFileInformationByHandle(file, &info) != 0;
}

// Opened without asking for access, so it never conflicts with the deny-write handle.
OwnedHandle openForIdentity(const std::wstring &path)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets the call open folders as well as files.
    return ownFile(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Volume serial number and file index together name a file, so two hard links to it compare equal.
// Both handles must stay open meanwhile, because an index can be reused once its file is gone. A
// failed query counts as different.
bool sameIdentity(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first {};
    BY_HANDLE_FILE_INFORMATION second {};
    return fileIdentity(a, first) && fileIdentity(b, second)
        && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber
        && first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::filesystem::path besideService(const wchar_t *name)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A cut-off name returns the full buffer size, so only a smaller length is a complete
        // path. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path() / name;
}

// An inheritable duplicate of a standard handle the service has, or nothing.
OwnedHandle inheritableCopy(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE
        || !::DuplicateHandle(
            ::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return {};
    }
    return OwnedHandle(copy);
}

// Rows of one family's table of listening TCP sockets with their owning processes.
std::vector<unsigned char> listenerTable(ULONG family)
{
    std::vector<unsigned char> table;
    DWORD size = 0;
    // The first call has no buffer and only learns the size. The table can grow between calls,
    // hence the retries; after eight calls or another error the result is empty, which callers
    // take as no table.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD result = ::GetExtendedTcpTable(
            table.empty() ? nullptr : table.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (result == NO_ERROR) {
            return table;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        table.resize(size);
    }
    return {};
}

} // namespace

std::filesystem::path corePath()
{
    return besideService(L"DorvikCore.exe");
}

std::filesystem::path clientPath()
{
    return besideService(L"VantrelClient.exe");
}

bool isLocalPath(const std::string &requested)
{
    if (!isLocalWindowsPath(requested)) {
        return false;
    }
    // A drive letter may stand for a share (a mapped drive, or subst of a UNC path); what
    // it stands for is read from the object namespace, which contacts nobody.
    const wchar_t drive[] = {static_cast<wchar_t>(requested[0]), L':', L'\0'};
    std::wstring target(4096, L'\0');
    const DWORD length = ::QueryDosDeviceW(drive, target.data(), static_cast<DWORD>(target.size()));
    if (length == 0) {
        return false;
    }
    // QueryDosDeviceW returns a list of NUL-terminated strings with the current mapping first;
    // cutting at the first NUL keeps that one.
    target.resize(std::wcslen(target.c_str()));
    std::transform(target.begin(), target.end(), target.begin(), [](wchar_t c) { return std::towupper(c); });
    return target.rfind(L"\\??\\UNC\\", 0) != 0 && target.find(L"\\DEVICE\\MUP") == std::wstring::npos
        && target.find(L"REDIRECTOR") == std::wstring::npos;
}

bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b)
{
    // Both paths are checked before either is opened, because opening a network path would contact
    // its server.
    if (!isLocalPath(fromWide(a.wstring())) || !isLocalPath(fromWide(b.wstring()))) {
        return false;
    }
    const OwnedHandle first = openForIdentity(a.wstring());
    const OwnedHandle second = openForIdentity(b.wstring());
    return first && second && sameIdentity(first.get(), second.get());
}

ListenerOwners loopbackListenerOwners(unsigned short port)
{
    // A set, so a process listening through several sockets or on both address families is looked
    // up once.
    std::set<DWORD> pids;
    ListenerOwners owners;
    const auto table4 = listenerTable(AF_INET);
    if (table4.empty()) {
        // Without the IPv4 table nothing can be told about the port.
        owners.unknownHolder = true;
        return owners;
    }
    const auto *rows4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(table4.data());
    for (DWORD i = 0; i < rows4->dwNumEntries; ++i) {
        const auto &row = rows4->table[i];
        unsigned char address[4];
        // The address is stored in network order, so copying its bytes gives 127, 0, 0, 1 in that
        // sequence.
        std::memcpy(address, &row.dwLocalAddr, 4);
        // The port sits in the low 16 bits in network order: port 80 arrives as 0x5000 and ntohs
        // turns it back into 80.
        if (::ntohs(static_cast<u_short>(row.dwLocalPort)) == port && reachesIpv4Loopback(address, 4)) {
            pids.insert(row.dwOwningPid);
        }
    }
    // A system without IPv6 has no such table; that hides nothing.
    const auto table6 = listenerTable(AF_INET6);
    if (!table6.empty()) {
        const auto *rows6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID *>(table6.data());
        for (DWORD i = 0; i < rows6->dwNumEntries; ++i) {
            const auto &row = rows6->table[i];
            if (::ntohs(static_cast<u_short>(row.dwLocalPort)) == port
                && reachesIpv4Loopback(row.ucLocalAddr, 16)) {
                pids.insert(row.dwOwningPid);
            }
        }
    }
    for (const DWORD pid : pids) {
        const OwnedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        std::wstring image(32768, L'\0');
        DWORD length = static_cast<DWORD>(image.size());
        // An owner that cannot be opened or named sets unknownHolder, yet the loop goes on so that
        // the others are still listed. On success `length` changes from the buffer's size to the
        // path's length.
        if (pid == 0 || !process || !::QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) {
            owners.unknownHolder = true;
            continue;
        }
        image.resize(length);
        owners.images.emplace_back(image);
    }
    return owners;
}

bool namesSameFile(const std::string &requested, const OwnedHandle &image)
{
    if (requested.empty()) {
        return false;
    }
    // The other side is the open handle, so the comparison is with the file actually opened,
    // whatever its path names by now.
    const OwnedHandle named = openForIdentity(toWide(requested));
    return named && sameIdentity(named.get(), image.get());
}

OwnedHandle openCore(const std::filesystem::path &path)
{
    // Sharing read only: nobody may write, rename or delete the file until the core
    // has been started from it.
    return ownFile(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Returns 0 at the end of the file and -1 on failure, a difference sha256File depends on. Since
// long has 32 bits on Windows, `size` must stay below 2^31.
long readFile(const OwnedHandle &file, unsigned char *buffer, std::size_t size)
{
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, static_cast<DWORD>(size), &got, nullptr)) {
        return -1;
    }
    return static_cast<long>(got);
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept = default;
ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept = default;

void ChildProcess::terminateAndWait()
{
    // An empty m_process means there is nothing to end, so a second call does nothing. Termination
    // is only requested by TerminateProcess, hence the wait; if the core has already ended, the
    // wait returns at once.
    if (!m_process) {
        return;
    }
    ::TerminateProcess(m_process.get(), 1);
    ::WaitForSingleObject(m_process.get(), INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(m_process.get(), &exitCode);
    m_process.reset();
    m_thread.reset();
}

std::variant<SpawnedCore, std::string> spawnCore(
    const OwnedHandle &image, const std::filesystem::path &path, const std::string &arg)
{
    // `image` is not used directly: holding it keeps writing and deleting denied while
    // CreateProcessW opens the same file again.
    static_cast<void>(image);
    // Both ends start inheritable because the handle list below takes only inheritable handles.
    // The read end then loses the flag, as it belongs to the service alone.
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return osErrorText(::GetLastError());
    }
    OwnedHandle errorsRead(readEnd);
    OwnedHandle errorsWrite(writeEnd);
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    // The core inherits its three standard handles and nothing else: whatever else the
    // service has open (sockets of other requests, files) stays with the service, even
    // when another thread makes a handle inheritable meanwhile.
    const OwnedHandle input = inheritableCopy(::GetStdHandle(STD_INPUT_HANDLE));
    const OwnedHandle output = inheritableCopy(::GetStdHandle(STD_OUTPUT_HANDLE));
    std::vector<HANDLE> handles {writeEnd};
    for (const OwnedHandle *handle : {&input, &output}) {
        // A missing standard handle is left out, since the list may hold only valid handles.
        if (*handle) {
            handles.push_back(handle->get());
        }
    }
    // This first call is expected to fail; it only reports how much memory a list with one
    // attribute needs.
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listMemory(listSize);
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &listSize)) {
        return osErrorText(::GetLastError());
    }
    // Deletes the list on every return from here on. Being declared after `handles` and
    // `listMemory`, the guard is destroyed before them, which matters because the list keeps a
    // pointer to the handle array.
    struct ListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListGuard() { ::DeleteProcThreadAttributeList(list); }
    } guard {attributes};
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
            handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
        return osErrorText(::GetLastError());
    }

    STARTUPINFOEXW startup {};
    // The size must be that of the extended structure, or the attribute list would not be
    // accepted.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = writeEnd;
    startup.lpAttributeList = attributes;

    // `arg` is a validated decimal port, so it needs no quoting of its own.
    std::wstring commandLine = L"\"" + path.wstring() + L"\" " + toWide(arg);
    PROCESS_INFORMATION info {};
    // CreateProcessW may modify the command line, so it gets a writable buffer, such as
    // "C:\x\DorvikCore.exe" 5000 with the quotes kept. Inheritance must be TRUE for the handle
    // list to work; the list then narrows it.
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
            EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &info)) {
        // The error code is read before the destructors run, as closing handles could change it.
        return osErrorText(::GetLastError());
    }
    // Returning also closes the service's own write end through errorsWrite; while that stayed
    // open, readPipe would never see the end of the output.
    return SpawnedCore {
        ChildProcess(OwnedHandle(info.hProcess), OwnedHandle(info.hThread)), std::move(errorsRead)};
}

long readPipe(const OwnedHandle &pipe, char *buffer, std::size_t size)
{
    DWORD got = 0;
    if (::ReadFile(pipe.get(), buffer, static_cast<DWORD>(size), &got, nullptr)) {
        return static_cast<long>(got);
    }
    // A pipe with no writer left fails with ERROR_BROKEN_PIPE, which is the normal end of output
    // and becomes 0.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

std::string osErrorText(unsigned long code)
{
    wchar_t *message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    // For a code without a system text the length is 0 and `message` stays null, which LocalFree
    // accepts; the result is then just the number in brackets.
    std::string text = length > 0 ? fromWide(std::wstring_view(message, length)) : std::string();
    ::LocalFree(message);
    // System messages end in a line break, which would split the text from the code: "Access is
    // denied. (os error 5)".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text + " (os error " + std::to_string(code) + ")";
}

} // namespace platform
} // namespace vantrel::helper
