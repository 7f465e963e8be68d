#include "FakeServiceManager.h"

#include <algorithm>
#include <cwctype>

namespace vantrel::test {

FakeServiceManager &FakeServiceManager::instance()
{
    static FakeServiceManager manager;
    return manager;
}

namespace {

// As the manager compares the paths of one volume: either separator, any case.
std::wstring normalised(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'/', L'\\');
    std::transform(
        path.begin(), path.end(), path.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return path;
}

// The value of `binPath= "..."` as the service control program reads it: \" is a quote kept in the
// value, a bare quote ends it.
std::optional<std::wstring> binPathOf(const std::wstring &line)
{
    const std::wstring key = L"binPath= \"";
    std::size_t at = line.find(key);
    if (at == std::wstring::npos) {
        return std::nullopt;
    }
    std::wstring value;
    for (at += key.size(); at < line.size(); ++at) {
        if (line[at] == L'\\' && at + 1 < line.size() && line[at + 1] == L'"') {
            value += L'"';
            ++at;
        } else if (line[at] == L'"') {
            return value;
        } else {
            value += line[at];
        }
    }
    return std::nullopt;
}

} // namespace

} // namespace vantrel::test

namespace vantrel::win32 {

using test::FakeServiceManager;

Win32Error::Win32Error(const std::string &what, unsigned long code)
    : std::runtime_error(what)
    , m_code(code)
{
}

ServiceState queryService(const std::wstring &)
{
    return FakeServiceManager::instance().state;
}

std::optional<std::uint32_t> servicePid(const std::wstring &)
{
    return FakeServiceManager::instance().servicePid;
}

std::optional<std::uint32_t> loopbackListenerPid(std::uint16_t)
{
    return FakeServiceManager::instance().listenerPid;
}

std::optional<std::wstring> serviceCommandLine(const std::wstring &)
{
    return FakeServiceManager::instance().commandLine;
}

std::wstring commandLineProgram(const std::wstring &commandLine)
{
    if (!commandLine.empty() && commandLine.front() == L'"') {
        const std::size_t end = commandLine.find(L'"', 1);
        return commandLine.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
    }
    const std::wstring lower = test::normalised(commandLine);
    const std::size_t at = lower.find(L".exe");
    return commandLine.substr(0, at == std::wstring::npos ? commandLine.find(L' ') : at + 4);
}

std::intptr_t runElevated(const std::wstring &file, const std::wstring &parameters, bool)
{
    FakeServiceManager &manager = FakeServiceManager::instance();
    manager.elevated.emplace_back(file, parameters);
    if (file == L"cmd.exe" && parameters.find(L"sc create") != std::wstring::npos) {
        if (const auto program = test::binPathOf(parameters)) {
            manager.commandLine = *program;
            manager.state = ServiceState::running;
        }
    }
    // Above 32: the system took the program.
    return 42;
}

ProgramExposure programExposure(const std::wstring &program)
{
    const auto &changeable = FakeServiceManager::instance().changeable;
    if (std::find(changeable.begin(), changeable.end(), program) == changeable.end()) {
        return {};
    }
    return {ProgramExposure::Cause::rights, program, FakeServiceManager::instance().changer};
}

bool sameFile(const std::wstring &a, const std::wstring &b)
{
    return test::normalised(a) == test::normalised(b);
}

} // namespace vantrel::win32
