#include "platform/system/windows/WindowsProxyChannel.h"

#include "platform/system/Tool.h"

#include <windows.h>

#include <exception>

namespace vantrel::platform::system {

namespace {

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

class SettingsKey final {
public:
    SettingsKey()
    {
        const QString path = QString::fromLatin1(kInternetSettingsKey);
        m_ok = RegCreateKeyExW(
                   HKEY_CURRENT_USER, wide(path), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &m_key, nullptr)
            == ERROR_SUCCESS;
    }
    ~SettingsKey()
    {
        if (m_ok) {
            RegCloseKey(m_key);
        }
    }
    SettingsKey(const SettingsKey &) = delete;
    SettingsKey &operator=(const SettingsKey &) = delete;

    bool setNumber(const wchar_t *name, DWORD value)
    {
        return m_ok
            && RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value)
            == ERROR_SUCCESS;
    }
    bool setText(const wchar_t *name, const QString &value)
    {
        const auto bytes = DWORD((value.size() + 1) * sizeof(wchar_t));
        return m_ok
            && RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(wide(value)), bytes)
            == ERROR_SUCCESS;
    }

private:
    HKEY m_key = nullptr;
    bool m_ok = false;
};

// Running programs re-read the settings only when told; the call lives in
// wininet, looked up when needed so the client does not link it.
void announceChange()
{
    using SetOption = BOOL(WINAPI *)(void *, DWORD, void *, DWORD);
    constexpr DWORD settingsChanged = 39;
    constexpr DWORD refresh = 37;
    HMODULE library = LoadLibraryW(L"wininet.dll");
    if (library == nullptr) {
        return;
    }
    if (auto setOption = reinterpret_cast<SetOption>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, "InternetSetOptionW")))) {
        setOption(nullptr, settingsChanged, nullptr, 0);
        setOption(nullptr, refresh, nullptr, 0);
    }
    FreeLibrary(library);
}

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
    SettingsKey key;
    const bool ok = key.setText(L"ProxyServer", expectedProxyEntry(port))
        && key.setText(L"ProxyOverride", bypass.join(u';')) && key.setNumber(L"ProxyEnable", 1);
    announceChange();
    co_return ok;
}

QCoro::Task<std::optional<bool>> WindowsProxyChannel::stopProxy()
{
    SettingsKey key;
    const bool ok = key.setNumber(L"ProxyEnable", 0);
    announceChange();
    co_return ok;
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
