// The client's Windows layer against the real system calls, run under Wine:
// one process for every case, so that Wine starts once.
// Usage: Win32LayerWineTest.exe                 the cases
//        Win32LayerWineTest.exe --service       the test service's own entry
//        Win32LayerWineTest.exe --connect PORT  a foreign program connecting to a port
//        Win32LayerWineTest.exe --relay PORT    starts one that connects and ends, telling its pid

#include <winsock2.h>

#include "win32/ExitHold.h"
#include "win32/Win32Layer.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
const AddressBytes kLoopback {127, 0, 0, 1};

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

// A listener on a free loopback port, and the port.
SOCKET loopbackListener(std::uint16_t &port)
{
    WSADATA data {};
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    bind(listener, reinterpret_cast<sockaddr *>(&address), size);
    listen(listener, 4);
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
    port = ntohs(address.sin_port);
    return listener;
}

// The next connection to a listener and its peer's port, once it has sent its byte; none within
// a minute.
std::optional<std::pair<SOCKET, std::uint16_t>> acceptWithin(SOCKET listener)
{
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval limit {60, 0};
    if (select(0, &ready, nullptr, nullptr, &limit) != 1) {
        return std::nullopt;
    }
    sockaddr_in from {};
    int fromSize = sizeof from;
    const SOCKET accepted = accept(listener, reinterpret_cast<sockaddr *>(&from), &fromSize);
    char byte = 0;
    recv(accepted, &byte, 1, 0);
    return std::pair {accepted, ntohs(from.sin_port)};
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
    // starting the service with "sc". Started with a port, the service starts a core that
    // connects to it, as the helper does.
    std::uint16_t corePort = 0;
    const SOCKET coreListener = loopbackListener(corePort);
    const std::wstring line = L"/c sc create VantrelLayerTestService binPath= \"\\\"" + ownPath()
        + L"\\\" --service\" start= auto && sc start VantrelLayerTestService " + std::to_wstring(corePort);
    const std::intptr_t code = runElevated(L"cmd.exe", line, true);
    check(code > 32, "the elevated command is handed to the system");
    check(waitFor([] { return queryService(kServiceName) == ServiceState::running; }),
        "the service runs after the elevated install");
    const auto core = acceptWithin(coreListener);
    check(core && peerIsExpected(corePort, kLoopback, core->second, std::nullopt, ownPath(), kServiceName),
        "a core that the running helper service started is taken");
    check(core
            && !peerIsExpected(
                corePort, kLoopback, core->second, std::nullopt, ownPath(), L"VantrelNoSuchService"),
        "the same core is refused as another service's");
    if (core) {
        closesocket(core->first);
    }
    closesocket(coreListener);
    const auto registered = serviceCommandLine(kServiceName);
    check(registered == L"\"" + ownPath() + L"\" --service", "the registered program is read back quoted");
    check(registered && sameFile(commandLineProgram(*registered), ownPath()),
        "the registered program is this program");
    check(!serviceCommandLine(L"VantrelNoSuchService"), "an absent service has no program");
    const auto pid = servicePid(kServiceName);
    std::wstring image(MAX_PATH, L'\0');
    DWORD length = DWORD(image.size());
    const HANDLE process = pid ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid) : nullptr;
    if (process != nullptr && QueryFullProcessImageNameW(process, 0, image.data(), &length)) {
        image.resize(length);
    }
    if (process != nullptr) {
        CloseHandle(process);
    }
    check(sameFile(image, ownPath()), "the running service's process is told by the manager");
    check(!servicePid(L"VantrelNoSuchService"), "an absent service has no process");
    // A second copy of the same program elsewhere (an unzipped copy beside an installed one)
    // is not the service's program, though its bytes are the same.
    wchar_t temp[MAX_PATH] {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring secondCopy = std::wstring(temp) + L"Win32LayerWineTest copy.exe";
    CopyFileW(ownPath().c_str(), secondCopy.c_str(), FALSE);
    check(registered && !sameFile(commandLineProgram(*registered), secondCopy),
        "another copy of the program is not the registered one");
    DeleteFileW(secondCopy.c_str());
    check(commandLineProgram(L"C:\\Program Files\\Vantrel\\DorvikHelperService.exe --x")
                == L"C:\\Program Files\\Vantrel\\DorvikHelperService.exe"
            && commandLineProgram(L"\"C:\\a b\\x.EXE\" -y") == L"C:\\a b\\x.EXE",
        "the program of an unquoted and of a quoted command line");
    commandOutput("sc stop VantrelLayerTestService >nul 2>nul");
    check(waitFor([] { return queryService(kServiceName) == ServiceState::stopped; }),
        "the service is stopped through the manager");
    check(!servicePid(kServiceName), "a stopped service has no process");
    commandOutput("sc delete VantrelLayerTestService >nul 2>nul");
    check(
        waitFor([] { return queryService(kServiceName) == ServiceState::absent; }), "the service is deleted");
    check(runElevated(L"C:\\nowhere\\missing.exe", L"", true) <= 32,
        "a missing program is reported as not started");
}

// A security descriptor from its text form.
Bytes descriptor(const wchar_t *text)
{
    using Convert = BOOL(WINAPI *)(const wchar_t *, DWORD, PSECURITY_DESCRIPTOR *, PULONG);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(GetProcAddress(
        GetModuleHandleW(L"advapi32.dll"), "ConvertStringSecurityDescriptorToSecurityDescriptorW")));
    PSECURITY_DESCRIPTOR made = nullptr;
    ULONG size = 0;
    if (convert == nullptr || !convert(text, 1, &made, &size)) {
        return {};
    }
    const auto *bytes = static_cast<const unsigned char *>(made);
    Bytes out(bytes, bytes + size);
    LocalFree(made);
    return out;
}

// Owned by SYSTEM, with no access list at all (Wine reads "NO_ACCESS_CONTROL" as an empty one,
// which lets nobody in).
Bytes withoutAccessList()
{
    SECURITY_DESCRIPTOR absolute {};
    InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
    BYTE system[SECURITY_MAX_SID_SIZE] {};
    DWORD size = sizeof system;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
    SetSecurityDescriptorOwner(&absolute, system, FALSE);
    SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE);
    DWORD length = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &length);
    Bytes out(length);
    if (length == 0 || !MakeSelfRelativeSD(&absolute, out.data(), &length)) {
        return {};
    }
    return out;
}

void programRights()
{
    // Owned by the system, which alone may change it; everybody may read and run it. Wine
    // keeps no rights of its own on files (it gives every file to the user who runs it), so
    // the rights are given as the system would read them from the folders, up to the drive's
    // root, and the program. The decision reads no token: Wine runs its programs elevated, with
    // the Administrators' rights, and the rows below are judged the same.
    BYTE administrators[SECURITY_MAX_SID_SIZE] {};
    DWORD size = sizeof administrators;
    BOOL member = FALSE;
    check(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)
            && CheckTokenMembership(nullptr, administrators, &member) && member,
        "the test runs with the Administrators' rights, as a client with UAC off does");
    const std::wstring locked = L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)";
    const std::wstring trustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    const std::wstring otherUser = L"S-1-5-21-1004336348-1177238915-682003330-1001";
    // An install under the program files as the system leaves it: the folder owned by the
    // Administrators, the program files by TrustedInstaller, the root by SYSTEM, each opened to
    // the administrators (as a client that holds their rights, with UAC off or as the built-in
    // Administrator, is too), to users for reading alone and, on the root, for making folders
    // of their own; what only later files and folders inherit gives nothing here.
    const std::wstring installFolder = L"O:BAG:SYD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FA;;;"
        + trustedInstaller + L")(A;ID;0x1200a9;;;BU)(A;OICIIOID;GA;;;CO)";
    const std::wstring programFiles = L"O:" + trustedInstaller + L"G:" + trustedInstaller + L"D:PAI(A;;FA;;;"
        + trustedInstaller + L")(A;CIIO;GA;;;" + trustedInstaller
        + L")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)"
          L"(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;S-1-15-2-1)";
    const std::wstring driveRoot = L"O:SYG:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
                                   L"(A;OICIIO;SDGXGWGR;;;AU)(A;;0x4;;;AU)";
    const std::wstring installedProgram = L"O:BAG:SYD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FA;;;"
        + trustedInstaller + L")(A;ID;0x1200a9;;;BU)";
    const struct {
        std::vector<std::wstring> folders; // the program's own first, the root last
        std::wstring program;
        bool changeable;
        const char *what;
    } rows[] = {
        {{locked, locked, locked}, locked, false, "a program only the system may change is protected"},
        {{installFolder, programFiles, driveRoot}, installedProgram, false,
            "a program installed under the program files is protected, whoever holds the administrators' "
            "rights"},
        {{L"O:" + otherUser + L"G:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)", locked, locked}, locked, true,
            "a folder another user owns is refused, whoever runs the client"},
        {{L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FA;;;" + otherUser + L")", locked, locked}, locked, true,
            "a folder another user may change is refused, whoever runs the client"},
        {{locked, locked}, L"O:" + otherUser + L"G:SYD:PAI(A;;FA;;;SY)", true,
            "a program another user owns is refused"},
        {{L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FA;;;WD)", locked, locked}, locked, true,
            "a folder opened to users is refused"},
        {{L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;0x2;;;WD)", locked}, locked, true,
            "a folder where users may add a file is refused"},
        {{locked, locked}, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFXFW;;;WD)", true,
            "a program users may write is refused"},
        {{locked, locked}, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFXSD;;;WD)", true,
            "a program users may delete is refused"},
        {{L"O:WDG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)", locked}, locked, true,
            "a folder its users own (and may open) is refused"},
        // C:\Tools\Vantrel\DorvikHelperService.exe, where C:\Tools lets users modify it: the
        // install folder can be moved aside and another put in its place.
        {{locked, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;0x1301bf;;;WD)", locked}, locked, true,
            "a folder above that users may rename is refused"},
        {{locked, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;0x40;;;WD)", locked}, locked, true,
            "a folder above that lets users delete what it holds is refused"},
        {{locked, locked, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;0x40;;;WD)"}, locked, true,
            "a drive's root that lets users delete the folders on it is refused"},
        {{locked, L"O:WDG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)", locked}, locked, true,
            "a folder above that users own is refused"},
        {{locked, locked, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFXSD;;;WD)"}, locked, false,
            "a drive's root that users may delete moves nothing"},
        {{locked}, locked, false, "a program at a drive's root is judged by the root"},
        {{L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;0x40;;;WD)"}, locked, true,
            "a drive's root that lets users delete its programs is refused"},
        {{}, locked, true, "a program without folders is refused"},
        // One right alone is enough to take the rest: the rights' own (WRITE_DAC) or the
        // ownership (WRITE_OWNER); a generic grant counts as the file rights it stands for.
        {{L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;0x40000;;;WD)", locked}, locked, true,
            "a folder whose rights users may change (WRITE_DAC alone) is refused"},
        {{L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;0x80000;;;WD)", locked}, locked, true,
            "a folder users may take ownership of (WRITE_OWNER alone) is refused"},
        {{locked, locked}, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;0x40000;;;WD)", true,
            "a program whose rights users may change (WRITE_DAC alone) is refused"},
        {{locked, locked}, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;0x80000;;;WD)", true,
            "a program users may take ownership of (WRITE_OWNER alone) is refused"},
        {{locked, locked}, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;GW;;;WD)", true,
            "a program users hold GENERIC_WRITE on is refused"},
        {{L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;GW;;;WD)", locked}, locked, true,
            "a program's folder users hold GENERIC_WRITE on (they may add a file) is refused"},
        {{locked, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;FRFX;;;WD)(A;;GW;;;WD)", locked}, locked, false,
            "a folder above that users hold GENERIC_WRITE on (add, but neither rename nor delete) moves "
            "nothing"},
        {{locked, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;GA;;;WD)", locked}, locked, true,
            "a folder above that users hold GENERIC_ALL on is refused"},
        {{locked, locked}, L"O:SYG:SYD:PAI(A;;FA;;;SY)(A;;GA;;;WD)", true,
            "a program users hold GENERIC_ALL on is refused"},
    };
    for (const auto &row : rows) {
        std::vector<Bytes> folders;
        bool made = !descriptor(row.program.c_str()).empty();
        for (const std::wstring &folder : row.folders) {
            folders.push_back(descriptor(folder.c_str()));
            made = made && !folders.back().empty();
        }
        check(made && rightsLetOthersChange(folders, descriptor(row.program.c_str())) == row.changeable,
            row.what);
    }
    check(rightsLetOthersChange({Bytes {}, descriptor(locked.c_str())}, descriptor(locked.c_str())),
        "rights that cannot be read are refused");
    const Bytes open = withoutAccessList();
    check(!open.empty()
            && rightsLetOthersChange({open, descriptor(locked.c_str())}, descriptor(locked.c_str())),
        "a folder without an access list, which lets everybody do everything, is refused");

    const struct {
        const wchar_t *program;
        std::vector<std::wstring> folders;
    } paths[] = {
        {L"C:\\Tools\\Vantrel\\DorvikHelperService.exe", {L"C:\\Tools\\Vantrel", L"C:\\Tools", L"C:\\"}},
        {L"C:\\DorvikHelperService.exe", {L"C:\\"}},
        {L"D:/Vantrel/DorvikHelperService.exe", {L"D:/Vantrel", L"D:/"}},
        {L"\\\\server\\share\\Vantrel\\DorvikHelperService.exe",
            {L"\\\\server\\share\\Vantrel", L"\\\\server\\share\\"}},
        {L"C:DorvikHelperService.exe", {}},
        {L"DorvikHelperService.exe", {}},
        {L"C:\\Tools\\", {}},
    };
    for (const auto &path : paths) {
        check(vantrel::win32::programFolders(path.program) == path.folders,
            "a program's folders run up to its drive's root");
    }

    // The files' own rights, read from the disk: a user's own folder.
    using Cause = ProgramExposure::Cause;
    wchar_t temp[MAX_PATH] {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"VantrelOwn";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = folder + L"\\DorvikHelperService.exe";
    CloseHandle(CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const auto own = programExposure(program);
    wchar_t user[256] {};
    DWORD userSize = 256;
    GetUserNameW(user, &userSize);
    check(own.cause == Cause::owner && own.path == program && othersMayChangeProgram(program),
        "a program the user owns is refused as the user's");
    check(user[0] != L'\0' && own.who.find(user) != std::wstring::npos,
        "the refusal names the user who owns it");
    const auto missing = programExposure(L"C:\\nowhere\\DorvikHelperService.exe");
    check(
        missing.cause == Cause::unreadable && othersMayChangeProgram(L"C:\\nowhere\\DorvikHelperService.exe"),
        "a missing program is refused");
    check(programExposure(L"DorvikHelperService.exe").cause == Cause::noRoot, "a relative path is refused");
    // The volumes the script defines: R: a removable drive, N: a network drive, each with a helper.
    // Wine cannot give a user's session a drive letter of its own, nor a volume other than NTFS.
    const struct {
        std::wstring program;
        std::wstring root;
        Cause cause;
        const char *what;
    } volumes[] = {
        {L"R:\\VantrelHelper\\DorvikHelperService.exe", L"R:\\", Cause::removable,
            "a program on a removable drive is refused as such"},
        {L"N:\\VantrelHelper\\DorvikHelperService.exe", L"N:\\", Cause::network,
            "a program on a network drive is refused as such"},
        {L"\\\\VantrelServer\\share\\DorvikHelperService.exe", L"\\\\VantrelServer\\share\\", Cause::network,
            "a program on a share is refused as such"},
    };
    for (const auto &volume : volumes) {
        const auto found = programExposure(volume.program);
        check(found.cause == volume.cause && found.path == volume.root, volume.what);
    }
    // A folder link on the path, made by the script that runs this program (Wine's programs
    // cannot make one; Wine shows a folder's symbolic link to them as a reparse point). Judged
    // through the link, the target's rights would pass for the link's.
    const std::wstring linked = L"C:\\VantrelLinkTest\\Link\\DorvikHelperService.exe";
    const auto throughLink = programExposure(linked);
    check(throughLink.cause == Cause::link && throughLink.path == L"C:\\VantrelLinkTest\\Link",
        "a link on the program's path is refused as a link");
    check(programExposure(L"C:\\VantrelLinkTest\\Target\\DorvikHelperService.exe").cause != Cause::link,
        "the link's target is no link");
    const std::wstring self = ownPath();
    check(sameFile(self, self) && !sameFile(self, program), "a file is the same as itself and not another");
}

// The connections of a stand-in core to a listener of this program: the child a start waits
// for, and another program that connects first.
void peerCheck()
{
    WSADATA data {};
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    bind(listener, reinterpret_cast<sockaddr *>(&address), size);
    listen(listener, 4);
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
    const std::uint16_t serverPort = ntohs(address.sin_port);

    std::wstring line = L"\"" + ownPath() + L"\" --connect " + std::to_wstring(serverPort);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child {};
    check(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)
            != FALSE,
        "the foreign program starts");
    sockaddr_in from {};
    int fromSize = sizeof from;
    const SOCKET accepted = accept(listener, reinterpret_cast<sockaddr *>(&from), &fromSize);
    const std::uint16_t peerPort = ntohs(from.sin_port);
    char byte = 0;
    // The child writes one byte once it is connected: from then on the system knows it as the owner.
    recv(accepted, &byte, 1, 0);
    const auto peer = loopbackPeer(serverPort, kLoopback, peerPort);
    check(peer && peer->pid == child.dwProcessId && peer->established,
        "the table names the connecting program");
    check(peer && peer->image && sameFile(*peer->image, ownPath()), "its image is read");
    check(!loopbackPeer(serverPort, AddressBytes {127, 0, 0, 2}, peerPort),
        "the same ports from another loopback address are not its connection");
    // The helper's client judges its own connection by the server's end of it: the program that
    // accepted it, whoever listens on the port later. Wine's table names no owner of an accepted
    // end (pid 0, as for its listeners), so there it is unknown, and never another's.
    const auto server = loopbackServerPid(serverPort, peerPort);
    check(!server || *server == GetCurrentProcessId(),
        "the server's end of a connection never names another program than the one that accepted it");
    check(loopbackServerPid(peerPort, serverPort) == child.dwProcessId,
        "the other end of the same connection names the program that opened it");
    // Wine's table names no listener's owner (pid 0): there the listener's process is unknown.
    const auto listening = loopbackListenerPid(serverPort);
    check(!listening || *listening == GetCurrentProcessId(), "a listener's process is never another's");
    check(!loopbackListenerPid(peerPort), "a connection's port is no listener's");
    check(peer && peer->parentPid == GetCurrentProcessId(), "its parent is the program that started it");
    const auto self = processEntry(GetCurrentProcessId());
    FILETIME created {};
    FILETIME unused[3] {};
    GetProcessTimes(GetCurrentProcess(), &created, &unused[0], &unused[1], &unused[2]);
    check(self && self->created == (std::uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime),
        "the list of processes tells when a process was made");
    check(
        peer && self && peer->created && *peer->created > self->created, "a child is made after its parent");
    const std::wstring service = L"VantrelLayerTestNoService";
    check(peerIsExpected(serverPort, kLoopback, peerPort, child.dwProcessId, std::nullopt, service),
        "the child a start waits for is taken");
    check(!peerIsExpected(serverPort, kLoopback, peerPort, GetCurrentProcessId(), std::nullopt, service),
        "another process than the child is refused");
    check(!peerIsExpected(
              serverPort, kLoopback, peerPort, std::nullopt, L"C:\\windows\\system32\\cmd.exe", service),
        "a program other than the helper's core is refused");
    check(!peerIsExpected(serverPort, kLoopback, peerPort, std::nullopt, ownPath(), service),
        "the helper's core is refused when the helper service did not start it");
    check(!peerIsExpected(
              serverPort, kLoopback, std::uint16_t(peerPort + 1), child.dwProcessId, std::nullopt, service),
        "a connection the table does not show is refused");

    // A process that this client did not start holds the pid a start waits for (the child
    // ended and its pid was given again): here a program that a started program started before
    // it ended.
    std::wstring relayLine = L"\"" + ownPath() + L"\" --relay " + std::to_wstring(serverPort);
    PROCESS_INFORMATION relay {};
    DWORD grandchild = 0;
    if (CreateProcessW(
            nullptr, relayLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &relay)
        != FALSE) {
        WaitForSingleObject(relay.hProcess, 10000);
        GetExitCodeProcess(relay.hProcess, &grandchild);
        CloseHandle(relay.hProcess);
        CloseHandle(relay.hThread);
    }
    check(grandchild != 0, "a started program starts another");
    if (grandchild != 0) {
        const SOCKET second = accept(listener, reinterpret_cast<sockaddr *>(&from), &fromSize);
        const std::uint16_t secondPort = ntohs(from.sin_port);
        recv(second, &byte, 1, 0);
        const auto foreign = loopbackPeer(serverPort, kLoopback, secondPort);
        check(foreign && foreign->pid == grandchild && foreign->parentPid != GetCurrentProcessId(),
            "the table names a program this client did not start");
        check(!peerIsExpected(serverPort, kLoopback, secondPort, grandchild, std::nullopt, service),
            "a process with the awaited pid that this client did not start is refused");
        closesocket(second);
    }

    // Another user's process, whose image this one may not read: here this program stands for
    // the helper service that started it.
    if (peer && self) {
        const ProcessEntry helper = *self;
        ProcessEntry otherHelper = helper;
        otherHelper.pid += 4;
        // The process that started the peer ended, and the helper service (or this client) was
        // given its pid afterwards.
        ProcessEntry reused = helper;
        reused.created = peer->created.value_or(0) + 1;
        LoopbackPeer hidden = *peer;
        hidden.image.reset();
        LoopbackPeer closing = hidden;
        closing.established = false;
        LoopbackPeer noOwner = hidden;
        noOwner.pid = 0;
        LoopbackPeer orphan = hidden;
        orphan.parentPid.reset();
        orphan.created.reset();
        const std::optional<std::uint32_t> noPid;
        const std::optional<std::wstring> otherProgram = L"C:\\windows\\system32\\cmd.exe";
        const struct {
            const LoopbackPeer &peer;
            std::optional<std::uint32_t> pid;
            std::optional<std::wstring> program;
            std::optional<ProcessEntry> parent;
            bool taken;
            const char *what;
        } rows[] = {
            {hidden, noPid, otherProgram, helper, true,
                "a hidden owner that the helper service started is taken"},
            {hidden, noPid, otherProgram, otherHelper, false,
                "a hidden owner that another process started is refused"},
            {hidden, noPid, otherProgram, std::nullopt, false,
                "a hidden owner is refused while the helper service does not run"},
            {hidden, noPid, otherProgram, reused, false,
                "a hidden owner whose dead parent's pid the helper service took later is refused"},
            {orphan, noPid, otherProgram, helper, false,
                "a hidden owner missing from the list of processes is refused"},
            {closing, noPid, otherProgram, helper, false,
                "a connection that is no longer established is refused"},
            {noOwner, noPid, otherProgram, helper, false, "a row owned by pid 0 is refused"},
            {*peer, noPid, otherProgram, helper, false,
                "a readable owner running another program is refused, whoever started it"},
            {*peer, noPid, ownPath(), helper, true,
                "a readable owner running the core that the helper started is taken"},
            {*peer, noPid, ownPath(), reused, false,
                "a readable owner running the core whose dead parent's pid the helper took later is refused"},
            {*peer, peer->pid, std::nullopt, helper, true, "the child this client started is taken"},
            {*peer, peer->pid, std::nullopt, reused, false,
                "a child whose dead parent's pid this client took later is refused"},
        };
        for (const auto &row : rows) {
            check(peerIsExpected(row.peer, row.pid, row.program, row.parent) == row.taken, row.what);
        }
    }
    closesocket(accepted);
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    closesocket(listener);
}

// Which row of the table of connections stands for a peer: the one with both of its ends.
void connectionRows()
{
    constexpr std::uint32_t one = 0x7F000001;
    constexpr std::uint32_t two = 0x7F000002;
    // The link listens on port 2000; the core connected from port 3000 and holds that connection.
    const ConnectionRow closing {one, 3000, one, 2000, false, 0};
    const ConnectionRow core {one, 3000, one, 2000, true, 100};
    // Another program on 127.0.0.2 that took the core's port.
    const ConnectionRow foreign {two, 3000, one, 2000, true, 200};
    const ConnectionRow elsewhere {one, 3000, one, 2001, true, 300};
    const AddressBytes second {127, 0, 0, 2};
    const AddressBytes ipv6Loopback {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const AddressBytes mapped {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    const std::vector<ConnectionRow> table {closing, core, foreign, elsewhere};
    const struct {
        std::vector<ConnectionRow> table;
        AddressBytes peer;
        std::optional<std::uint32_t> pid;
        bool established;
        const char *what;
    } rows[] = {
        {table, second, std::nullopt, false, "a peer on 127.0.0.2 with the core's port has no row"},
        {table, kLoopback, 100, true, "the core beside it is found by its own row"},
        {{foreign, core}, kLoopback, 100, true, "the core's row is found whatever comes after it"},
        {table, ipv6Loopback, std::nullopt, false, "an IPv6 peer has no row"},
        {table, mapped, std::nullopt, false, "an IPv4-mapped IPv6 peer has no row"},
        {{foreign, elsewhere}, kLoopback, std::nullopt, false,
            "rows of other connections on the same port do not stand for it"},
        {{closing}, kLoopback, 0, false, "a closing row is found as closing"},
        {{core, foreign, closing}, kLoopback, 100, true, "the established row wins over a closing one"},
        {{core, ConnectionRow {one, 3000, one, 2000, true, 500}}, kLoopback, std::nullopt, false,
            "two established rows of the same ends name no owner"},
    };
    for (const auto &row : rows) {
        const auto found = connectionRow(row.table, 2000, row.peer, 3000);
        check(found.has_value() == row.pid.has_value()
                && (!found || (found->pid == *row.pid && found->established == row.established)),
            row.what);
    }
}

int connectTo(std::uint16_t port)
{
    WSADATA data {};
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET link = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(link, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        return 1;
    }
    send(link, "x", 1, 0);
    char byte = 0;
    // Until the listener has looked and closes its end.
    recv(link, &byte, 1, 0);
    closesocket(link);
    return 0;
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

// Runs the thread's messages for at most `limit`, as a program's loop would, but going on
// past a quit: the loop that a quit ends is the program's, not this one.
void runMessages(std::chrono::milliseconds limit)
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(limit.count()), QS_ALLINPUT);
    MSG msg {};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_QUIT) {
            DispatchMessageW(&msg);
        }
    }
}

// A top-level window of the program's own that hands the session's end to the watcher before
// it handles a message, and asks the program to quit at the end of the session, as a toolkit's
// windows do.
SessionWatcher *g_watcher = nullptr;
int g_quits = 0;

LRESULT CALLBACK programWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg {window, message, wParam, lParam, 0, {}};
    if (g_watcher != nullptr) {
        if (const auto answer = g_watcher->take(&msg)) {
            return *answer;
        }
    }
    if (message == WM_ENDSESSION && wParam != FALSE) {
        ++g_quits;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void sessionEnd()
{
    int begun = 0;
    int taskbars = 0;
    bool done = false;
    enableSystemProxy(L"127.0.0.1:7890", L"");
    // The exit goes on in the program's events: the proxy is switched off by a timer's turn, and
    // the exit ends on a later one.
    std::chrono::steady_clock::time_point begunAt;
    UINT_PTR turns = 0;
    ExitHold exitHold({.beginExit =
                           [&] {
                               ++begun;
                               begunAt = std::chrono::steady_clock::now();
                               turns = SetTimer(nullptr, 0, 200, nullptr);
                           },
        .exitDone =
            [&] {
                if (!done && std::chrono::steady_clock::now() - begunAt > std::chrono::milliseconds(400)) {
                    disableSystemProxy();
                    done = true;
                }
                return done;
            },
        .runEvents = runMessages});
    SessionWatcher watcher({.holdExit = [&] { exitHold.hold(std::chrono::milliseconds(4500)); },
        .taskbarCreated = [&] { ++taskbars; }});
    g_watcher = &watcher;
    const auto window = static_cast<HWND>(watcher.window());
    check(window != nullptr && GetParent(window) == nullptr && !IsWindowVisible(window),
        "the watcher is a hidden top-level window");

    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = programWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VantrelLayerTestProgramWindow";
    RegisterClassExW(&windowClass);
    const HWND own = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
        nullptr, windowClass.hInstance, nullptr);
    check(own != nullptr, "the program's own window is made");

    check(SendMessageW(own, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE,
        "the client never holds up a log-off");
    check(begun == 0, "the query alone ends nothing");
    SendMessageW(own, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    check(begun == 0, "a cancelled end of session ends nothing");
    // The program's window is asked first; its own handling would quit the program.
    SendMessageW(own, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    check(begun == 1 && done, "the end of the session is held until the exit has finished");
    check(g_quits == 0, "the program's window never sees the end of the session");
    const auto after = readUserValue(kInternetSettingsKey, L"ProxyEnable");
    check(after && after->number == 0, "the system proxy is off when the message returns");
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    check(begun == 1, "the watcher's own window, asked next, starts no second exit");
    MSG other {own, WM_PAINT, 0, 0, 0, {}};
    check(!watcher.take(&other), "other messages are left to the window");
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    check(taskbars == 1 && begun == 1, "a new taskbar is told apart from the end of the session");
    // A real broadcast reaches the hidden window through the thread's queue.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(
        HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
    check(taskbars == 2, "a broadcast of a new taskbar reaches the watcher");
    g_watcher = nullptr;
    KillTimer(nullptr, turns);
    DestroyWindow(own);

    // An exit that never finishes holds the message only so long.
    ExitHold stuckHold({.beginExit = [] {}, .exitDone = [] { return false; }, .runEvents = runMessages});
    SessionWatcher stuck(
        {.holdExit = [&] { stuckHold.hold(std::chrono::milliseconds(300)); }, .taskbarCreated = [] {}});
    const auto begin = std::chrono::steady_clock::now();
    SendMessageW(static_cast<HWND>(stuck.window()), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    const auto held = std::chrono::steady_clock::now() - begin;
    check(held >= std::chrono::milliseconds(290) && held < std::chrono::seconds(3),
        "a stuck exit is given up at the limit");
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

void WINAPI serviceMain(DWORD argc, wchar_t **argv)
{
    g_statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, control, nullptr);
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    report(SERVICE_RUNNING);
    if (argc > 1) {
        std::wstring line = L"\"" + ownPath() + L"\" --connect " + argv[1];
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION core {};
        if (CreateProcessW(
                nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &core)
            != FALSE) {
            CloseHandle(core.hProcess);
            CloseHandle(core.hThread);
        }
    }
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
    if (argc > 2 && std::wstring(argv[1]) == L"--connect") {
        return connectTo(std::uint16_t(std::stoi(argv[2])));
    }
    if (argc > 2 && std::wstring(argv[1]) == L"--relay") {
        // Starts a connecting program and ends at once, telling its pid as the exit code.
        std::wstring line = L"\"" + ownPath() + L"\" --connect " + argv[2];
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started {};
        if (CreateProcessW(
                nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)
            == FALSE) {
            return 0;
        }
        CloseHandle(started.hProcess);
        CloseHandle(started.hThread);
        return int(started.dwProcessId);
    }
    const struct {
        const char *name;
        void (*run)();
    } groups[] = {{"registry values", registryValues}, {"system proxy", systemProxy},
        {"data protection", dataProtection}, {"program folders", programRights}, {"peer check", peerCheck},
        {"connection rows", connectionRows}, {"file lock and memory", fileLockAndMemory},
        {"hot keys", hotKeys}, {"system look", systemLook}, {"session end", sessionEnd},
        {"service manager", serviceManager}};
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
