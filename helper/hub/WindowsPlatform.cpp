#include "hub/Platform.h"
#include "hub/WideText.h"

#include <windows.h>

namespace vantrel::helper {

void OwnedHandle::reset(Native handle)
{
    if (m_handle != NONE)
        ::CloseHandle(m_handle);
    m_handle = handle;
}

namespace platform {

namespace {

// CreateFileW reports failure with INVALID_HANDLE_VALUE, the other calls with null;
// OwnedHandle knows only null.
OwnedHandle own_file(HANDLE handle)
{
    return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

bool file_identity(HANDLE file, BY_HANDLE_FILE_INFORMATION &info)
{
    return ::GetFileInformationByHandle(file, &info) != 0;
}

} // namespace

std::filesystem::path core_path()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path() / L"DorvikCore.exe";
}

bool names_same_file(const std::string &requested, const OwnedHandle &image)
{
    if (requested.empty())
        return false;
    // No access is asked for, so this open never conflicts with the deny-write handle.
    const OwnedHandle named = own_file(
        ::CreateFileW(to_wide(requested).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION a {};
    BY_HANDLE_FILE_INFORMATION b {};
    if (!named || !file_identity(named.get(), a) || !file_identity(image.get(), b))
        return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
}

OwnedHandle open_core(const std::filesystem::path &path)
{
    // Sharing read only: nobody may write, rename or delete the file until the core
    // has been started from it.
    return own_file(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

long read_file(const OwnedHandle &file, unsigned char *buffer, std::size_t size)
{
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, static_cast<DWORD>(size), &got, nullptr))
        return -1;
    return static_cast<long>(got);
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept = default;
ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept = default;

void ChildProcess::terminate_and_wait()
{
    if (!m_process)
        return;
    ::TerminateProcess(m_process.get(), 1);
    ::WaitForSingleObject(m_process.get(), INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(m_process.get(), &exitCode);
    m_process.reset();
    m_thread.reset();
}

std::variant<SpawnedCore, std::string> spawn_core(
    const OwnedHandle &image, const std::filesystem::path &path, const std::string &arg)
{
    // `image` is not used directly: holding it keeps writing and deleting denied while
    // CreateProcessW opens the same file again.
    static_cast<void>(image);
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return os_error_text(::GetLastError());
    OwnedHandle errorsRead(readEnd);
    OwnedHandle errorsWrite(writeEnd);
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = writeEnd;

    // `arg` is a validated decimal port, so it needs no quoting of its own.
    std::wstring commandLine = L"\"" + path.wstring() + L"\" " + to_wide(arg);
    PROCESS_INFORMATION info {};
    if (!::CreateProcessW(
            path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return os_error_text(::GetLastError());
    return SpawnedCore {
        ChildProcess(OwnedHandle(info.hProcess), OwnedHandle(info.hThread)), std::move(errorsRead)};
}

long read_pipe(const OwnedHandle &pipe, char *buffer, std::size_t size)
{
    DWORD got = 0;
    if (::ReadFile(pipe.get(), buffer, static_cast<DWORD>(size), &got, nullptr))
        return static_cast<long>(got);
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

std::string os_error_text(unsigned long code)
{
    wchar_t *message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    std::string text = length > 0 ? from_wide(std::wstring_view(message, length)) : std::string();
    ::LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text + " (os error " + std::to_string(code) + ")";
}

} // namespace platform
} // namespace vantrel::helper
