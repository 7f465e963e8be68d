#pragma once

// The client's calls into the Windows API, with nothing but the standard
// library at their edge: the Qt side converts texts and bytes where it calls
// them. Built only for Windows.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::win32 {

using Bytes = std::vector<unsigned char>;

class Win32Error : public std::runtime_error {
public:
    Win32Error(const std::string &what, unsigned long code);
    unsigned long code() const { return m_code; }

private:
    unsigned long m_code;
};

// --- The current user's hive of the registry ---

struct RegistryData {
    enum class Kind { text, binary, number };
    Kind kind = Kind::binary;
    std::wstring text;
    Bytes binary;
    std::uint32_t number = 0;
};

// None when the key or the value is absent; throws on any other failure.
std::optional<RegistryData> readUserValue(const std::wstring &key, const std::wstring &name);
// The key is made when absent.
void writeUserText(const std::wstring &key, const std::wstring &name, const std::wstring &text);
void writeUserBinary(const std::wstring &key, const std::wstring &name, const Bytes &data);
void writeUserNumber(const std::wstring &key, const std::wstring &name, std::uint32_t number);
// False when there was nothing to delete.
bool deleteUserValue(const std::wstring &key, const std::wstring &name);
bool deleteUserTree(const std::wstring &key);

// --- The system proxy in the current user's Internet Settings ---

inline constexpr const wchar_t *kInternetSettingsKey
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Each writes the values and then tells running programs to read them again.
bool enableSystemProxy(const std::wstring &server, const std::wstring &bypass);
bool disableSystemProxy();
// True when the system's internet library took the notice.
bool announceProxyChange();

// --- Data protection of the signed-in user ---

// Throws when the system refuses.
Bytes protectForUser(const Bytes &clear);
// None for a blob that is not this user's or is damaged.
std::optional<Bytes> unprotectForUser(const Bytes &sealed);

// --- The service manager ---

enum class ServiceState { absent, stopped, starting, running, stopping, other };

// Needs no administrator rights. Throws when the manager cannot be reached.
ServiceState queryService(const std::wstring &name);

// Hands a program to the system to start elevated, as the shell does for
// "Run as administrator"; the system's result code (above 32 means started).
std::intptr_t runElevated(const std::wstring &file, const std::wstring &parameters, bool hideWindow);

// --- Folders ---

// Whether a path lies inside the machine's program folders, which only
// administrators may change.
bool inProtectedProgramFolder(const std::wstring &path);

// --- Files and the process ---

// Opens the file for writing (made when absent, emptied) and locks the whole
// of it for this handle alone, without waiting. None when it cannot be opened
// or another handle holds the lock. The lock lasts until closeHandle.
std::optional<void *> lockFileExclusively(const std::wstring &path);
void closeHandle(void *handle);

// The process's working set, none when the system does not say.
std::optional<std::int64_t> workingSetBytes();
// Hands the process's pages back to the system; they come back as needed.
void trimWorkingSet();

// --- System-wide hot keys of the calling thread ---

enum HotKeyModifier : unsigned { hotKeyAlt = 1, hotKeyControl = 2, hotKeyShift = 4, hotKeyWin = 8 };
enum class HotKeyResult { registered, taken, failed };

HotKeyResult registerThreadHotKey(int id, unsigned modifiers, unsigned virtualKey);
void unregisterThreadHotKey(int id);
// The id of a WM_HOTKEY message (an MSG), else none.
std::optional<int> hotKeyId(const void *message);

// --- The system's look and languages ---

struct SystemLookValues {
    // The accent colour as 0xAARRGGBB; none without one.
    std::optional<std::uint32_t> accentArgb;
    // "Make text bigger" as a factor (1 to 2.25).
    std::optional<double> textScale;
    // The switch that lets programs animate their own content.
    std::optional<bool> clientAreaAnimation;
    // The light/dark choice for programs.
    std::optional<bool> appsUseLightTheme;
    // The user's display languages, most wanted first ("zh-CN").
    std::vector<std::wstring> displayLanguages;
};

// What the system says now; a value it does not hold, or fails to give, is none.
SystemLookValues readSystemLook();
// Whether a message (an MSG) tells top-level windows that a system setting,
// the theme or the accent colour may have changed.
bool isLookChange(const void *message);

// --- The end of the user's session ---

// A hidden top-level window of the calling thread that the system tells
// when the session ends (log-off, restart, shutdown) and when the taskbar
// comes back. Its messages are dispatched by the thread's message loop.
class SessionWatcher final {
public:
    struct Handlers {
        // Runs inside the end-of-session message, so the process may end
        // as soon as it returns: it must finish what has to be done.
        std::function<void()> endSession;
        std::function<void()> taskbarCreated;
    };

    explicit SessionWatcher(Handlers handlers);
    ~SessionWatcher();
    SessionWatcher(const SessionWatcher &) = delete;
    SessionWatcher &operator=(const SessionWatcher &) = delete;

    // The window's handle (an HWND).
    void *window() const { return m_window; }

    // The window procedure's answer to one message; public so that the
    // procedure, which has no object, can reach it.
    std::intptr_t handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    Handlers m_handlers;
    void *m_window = nullptr;
    unsigned m_taskbarCreated = 0;
};

} // namespace vantrel::win32
