#include "platform/system/windows/WindowsProxyChannel.h"

#include "platform/system/Tool.h"

#include "win32/Win32Layer.h"

#include <exception>

namespace vantrel::platform::system {

namespace {

QCoro::Task<std::optional<ToolResult>> query(QString name)
{
    try {
        QStringList arguments {QStringLiteral("query"),
            QStringLiteral("HKCU\\") + QString::fromLatin1(kInternetSettingsKey), QStringLiteral("/v"),
            std::move(name)};
        auto run = runTool(QStringLiteral("reg"), std::move(arguments));
        auto result = co_await std::move(run);
        co_return result;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<bool>> WindowsProxyChannel::startProxy(int port, QStringList bypass)
{
    co_return win32::enableSystemProxy(
        expectedProxyEntry(port).toStdWString(), bypass.join(u';').toStdWString());
}

QCoro::Task<std::optional<bool>> WindowsProxyChannel::stopProxy()
{
    co_return win32::disableSystemProxy();
}

QCoro::Task<std::optional<bool>> WindowsProxyChannel::isProxyApplied(int port)
{
    auto readEnable = query(QStringLiteral("ProxyEnable"));
    const auto enable = co_await std::move(readEnable);
    if (!enable || enable->exitCode != 0) {
        co_return std::nullopt;
    }
    if (!isWindowsProxyEnabled(QString::fromLocal8Bit(enable->output))) {
        co_return false;
    }
    auto readServer = query(QStringLiteral("ProxyServer"));
    const auto server = co_await std::move(readServer);
    if (!server || server->exitCode != 0) {
        co_return std::nullopt;
    }
    const auto value
        = readWindowsRegistryValue(QString::fromLocal8Bit(server->output), QStringLiteral("ProxyServer"));
    if (!value || value->isEmpty()) {
        co_return false;
    }
    co_return matchWindowsProxyServer(*value, expectedProxyEntry(port));
}

} // namespace vantrel::platform::system
