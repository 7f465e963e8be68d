#include "platform/system/windows/WindowsServiceInstaller.h"

#include "platform/system/Tool.h"

#include <QDir>

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

namespace vantrel::platform::system {

namespace {

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// The machine's program folder, which only administrators may change.
std::optional<QString> protectedInstallDir()
{
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &path))) {
        CoTaskMemFree(path);
        return std::nullopt;
    }
    const QString base = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return QDir::toNativeSeparators(base + QStringLiteral("/Vantrel"));
}

} // namespace

bool runas(const CommonPrint &print, const QString &file, const QString &parameters, bool hideWindow)
{
    const QString verb = QStringLiteral("runas");
    const auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, wide(verb), wide(file), wide(parameters), nullptr, hideWindow ? SW_HIDE : SW_SHOWNORMAL));
    print.log(QStringLiteral("windows runas: %1 %2 resultCode:%3").arg(file, parameters).arg(qint64(code)),
        model::LogLevel::warning);
    return code > 32;
}

WindowsServiceInstaller::WindowsServiceInstaller(
    const CommonPrint &print, HelperRequests &requests, QString helperPath)
    : m_print(print)
    , m_requests(requests)
    , m_helperPath(std::move(helperPath))
{
}

QCoro::Task<HelperServiceStatus> WindowsServiceInstaller::checkService()
{
    QStringList arguments {QStringLiteral("query"), QString::fromLatin1(kHelperServiceName)};
    auto run = runTool(QStringLiteral("sc"), std::move(arguments));
    const ToolResult query = co_await std::move(run);
    if (query.exitCode != 0) {
        co_return HelperServiceStatus::none;
    }
    if (query.output.contains("RUNNING")) {
        auto pinging = m_requests.ping();
        if (co_await std::move(pinging)) {
            co_return HelperServiceStatus::running;
        }
    }
    co_return HelperServiceStatus::presence;
}

QCoro::Task<bool> WindowsServiceInstaller::install(HelperServiceStatus current)
{
    const auto dir = protectedInstallDir();
    const auto line = dir ? serviceInstallCommandLine(current, m_helperPath, *dir) : std::nullopt;
    if (!line) {
        m_print.log(QStringLiteral("windows registerService: the helper's path cannot be installed from"),
            model::LogLevel::warning);
        co_return false;
    }
    co_return runas(m_print, QStringLiteral("cmd.exe"), *line, true);
}

} // namespace vantrel::platform::system
