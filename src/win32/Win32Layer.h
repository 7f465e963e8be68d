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

// The program the manager starts for a service, as registered (a command line;
// quotes are part of it). None when the service is absent or its configuration
// cannot be read.
std::optional<std::wstring> serviceCommandLine(const std::wstring &name);
// The program of a command line: inside its leading quotes, or, unquoted, up
// to the first ".exe" that ends a word (as the manager reads one too).
std::wstring commandLineProgram(const std::wstring &commandLine);

// Hands a program to the system to start elevated, as the shell does for
// "Run as administrator"; the system's result code (above 32 means started).
std::intptr_t runElevated(const std::wstring &file, const std::wstring &parameters, bool hideWindow);

// --- Folders and files ---

// Whether anyone but the system and its administrators may change what a
// program file runs: write into its folder (a program or a library placed
// beside it), replace or delete the file, move its folder or any folder above
// it aside (and put another in its place), or change who may do any of that.
// Decided by the security descriptors of the file and of the folders up to
// the drive's root, never by a token, so the answer is the same whoever runs
// the client (elevated with another administrator's credentials, with UAC
// off, as the built-in Administrator): SYSTEM, the Administrators and
// TrustedInstaller alone may own them or hold those rights. A link on the
// path (a junction, a symbolic link, a mount point) is refused whatever it
// leads to: whoever may change the link changes the program. So is a volume
// whose descriptors the user holds or that the system may find elsewhere: the
// program must lie on a fixed local NTFS volume under a drive letter that the
// system defines for every session, not one of the user's session alone, nor
// a removable drive, a share or a network drive. The first fault found, and
// where.
struct ProgramExposure {
    enum class Cause {
        none,
        // Not an absolute path with a drive or a share.
        noRoot,
        // A share or a network drive.
        network,
        // A removable drive, an optical drive or a RAM disk.
        removable,
        // A drive letter defined for the user's session alone (or not the
        // same there as for every session).
        sessionDrive,
        // A file system other than NTFS, which keeps no rights to judge.
        fileSystem,
        // Missing, or its rights cannot be read.
        unreadable,
        link,
        // Owned by someone else, who may always give themselves the rights.
        owner,
        rights,
    };
    Cause cause = Cause::none;
    // The file or folder that shows it.
    std::wstring path;
    // For an owner or rights: the account that owns it or holds the rights
    // ("MACHINE\name", or the SID's text where the system names none).
    std::wstring who;
};
ProgramExposure programExposure(const std::wstring &program);
bool othersMayChangeProgram(const std::wstring &program);
// The decision on the descriptors alone (self-relative) of the folders, the
// program's own first and the drive's root last, and of the program; true
// when any cannot be read.
bool rightsLetOthersChange(const std::vector<Bytes> &folders, const Bytes &program);
// The folders that hold a program, its own first, up to the root of its drive
// ("C:\" for "C:\x.exe", never the drive's current folder "C:") or of its share
// ("\\server\share\"). Empty for a path without such a root.
std::vector<std::wstring> programFolders(const std::wstring &program);

// Whether two paths name the same file (the same file on the same volume,
// whatever the spelling). False when either cannot be opened.
bool sameFile(const std::wstring &a, const std::wstring &b);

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

// --- Loopback connections ---

// A process as the system's list of processes shows it to every user, with
// no handle to the process itself (another user's service may not be opened).
struct ProcessEntry {
    std::uint32_t pid = 0;
    // The pid of the process that started it, which may have ended since and
    // its pid been given to another.
    std::uint32_t parentPid = 0;
    // When it was made, in the system's 100 ns units since 1601: a later
    // process that took a pid over is told apart by it.
    std::uint64_t created = 0;
};

std::optional<ProcessEntry> processEntry(std::uint32_t pid);

// The process at the other end of a connection to one of this machine's
// loopback ports: `peerPort` is its own end, `serverPort` the listener's.
struct LoopbackPeer {
    std::uint32_t pid = 0;
    // Only an established connection has a live owner; the system keeps the
    // rows of closing ones, some under pid 0.
    bool established = false;
    // None when the process's image cannot be read (another user's process).
    std::optional<std::wstring> image;
    // From the system's list of processes; none when it is not there.
    std::optional<std::uint32_t> parentPid;
    std::optional<std::uint64_t> created;
};

// One row of the system's table of IPv4 connections: addresses in host
// order (127.0.0.1 is 0x7F000001).
struct ConnectionRow {
    std::uint32_t localAddress = 0;
    std::uint16_t localPort = 0;
    std::uint32_t remoteAddress = 0;
    std::uint16_t remotePort = 0;
    bool established = false;
    std::uint32_t pid = 0;
};

// The peer's address as its socket gives it, in network order: 4 bytes for
// IPv4, 16 for IPv6.
using AddressBytes = std::vector<unsigned char>;

// The row of the one connection from `peerAddress`:`peerPort` to
// 127.0.0.1:`serverPort`, both ends matched; an established row is preferred
// to closing ones of the same ends. None when the peer is not on 127.0.0.1
// (the core connects from it; no row of another address's connection that
// shares its port may stand for it), when no row has both ends, or when
// more than one established row has them.
std::optional<ConnectionRow> connectionRow(const std::vector<ConnectionRow> &table, std::uint16_t serverPort,
    const AddressBytes &peerAddress, std::uint16_t peerPort);

// None when the system's table of connections does not show it (see
// connectionRow).
std::optional<LoopbackPeer> loopbackPeer(
    std::uint16_t serverPort, const AddressBytes &peerAddress, std::uint16_t peerPort);

// The process whose socket listens on 127.0.0.1:`port`, or else on every
// IPv4 address at that port (the one bound to 127.0.0.1 takes its
// connections); none when none listens there, the table names no owner (pid
// 0) or cannot be read.
std::optional<std::uint32_t> loopbackListenerPid(std::uint16_t port);

// The process that holds the server's end of the client's own connection from
// 127.0.0.1:`clientPort` to 127.0.0.1:`serverPort`: whoever accepted that very
// connection, whatever listened on the port before or after. None when the
// table shows no established row of that end or names no owner (pid 0).
std::optional<std::uint32_t> loopbackServerPid(std::uint16_t serverPort, std::uint16_t clientPort);

// The process of a running service, as the service manager tells any user;
// none when the service is absent, not running or cannot be asked.
std::optional<std::uint32_t> servicePid(const std::wstring &name);

// Whether `peer` is the process a start is waiting for: the child with
// `pid`, or else a process started by the helper service that runs
// `program` wherever its image can be read. Either must have been started by
// `parent` (this client for its child, the helper service's process for the
// helper's core), and after it was made: a pid is reused once its process has
// gone, and a process that took its parent's pid later is not its parent. A
// connection that is not established, or is owned by pid 0, is refused.
bool peerIsExpected(const LoopbackPeer &peer, std::optional<std::uint32_t> pid,
    const std::optional<std::wstring> &program, const std::optional<ProcessEntry> &parent);
// The same for the connection from the peer's end to the server's port, the
// helper being the service named `helperService`.
bool peerIsExpected(std::uint16_t serverPort, const AddressBytes &peerAddress, std::uint16_t peerPort,
    std::optional<std::uint32_t> pid, const std::optional<std::wstring> &program,
    const std::wstring &helperService);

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

// The end of the session (log-off, restart, shutdown) for every top-level
// window of the calling thread, and a hidden window of its own that the
// system tells as well, so the end is seen even with no other window.
//
// The system may end the process as soon as the end-of-session message
// returns, so the message is held while the orderly exit runs (ExitHold.h):
// every window's message is handed to the same hold.
class SessionWatcher final {
public:
    struct Handlers {
        // Runs the orderly exit and returns once it has finished or its limit
        // has passed; called for every window the system asks.
        std::function<void()> holdExit;
        std::function<void()> taskbarCreated;
    };

    explicit SessionWatcher(Handlers handlers);
    ~SessionWatcher();
    SessionWatcher(const SessionWatcher &) = delete;
    SessionWatcher &operator=(const SessionWatcher &) = delete;

    // The hidden window's handle (an HWND).
    void *window() const { return m_window; }

    // The answer to a message (an MSG) of any window of the thread when it is
    // one of the session's end, none for any other: the program's own
    // windows pass their messages here before they handle them.
    std::optional<std::intptr_t> take(const void *message);

    // The hidden window's answer to one message (-1: not its own); public so
    // that the window procedure, which has no object, can reach it.
    std::intptr_t handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    Handlers m_handlers;
    void *m_window = nullptr;
    unsigned m_taskbarCreated = 0;
};

} // namespace vantrel::win32
