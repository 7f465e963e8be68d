#pragma once

#include "platform/desktop/Registry.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel::platform::system {

// The host the client's system proxy always points at.
inline constexpr auto kProxyLoopbackHost = "127.0.0.1";
inline constexpr auto kInternetSettingsKey = R"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)";

// Setting and clearing the current user's system proxy, and telling whether
// the setting in force is the client's own. Answers of none mean the system
// gave no answer; callers treat anything but true as failure.
class ProxyChannel {
public:
    ProxyChannel() = default;
    ProxyChannel(const ProxyChannel &) = delete;
    ProxyChannel &operator=(const ProxyChannel &) = delete;
    virtual ~ProxyChannel() = default;

    virtual QCoro::Task<std::optional<bool>> startProxy(int port, QStringList bypass) = 0;
    virtual QCoro::Task<std::optional<bool>> stopProxy() = 0;
    // None when the setting could not be read.
    virtual QCoro::Task<std::optional<bool>> isProxyApplied(int port) = 0;
};

// Reading the output of the system's "reg query".
bool isWindowsProxyEnabled(const QString &output);
std::optional<QString> readWindowsRegistryValue(const QString &output, const QString &name);
// Both stored forms: "host:port", and "scheme=host:port" entries joined by ";".
bool matchWindowsProxyServer(const QString &value, const QString &expected);
QString expectedProxyEntry(int port);

// A desktop's own proxy setting, kept in step with the system one.
class DesktopProxyTool {
public:
    DesktopProxyTool() = default;
    DesktopProxyTool(const DesktopProxyTool &) = delete;
    DesktopProxyTool &operator=(const DesktopProxyTool &) = delete;
    virtual ~DesktopProxyTool() = default;

    virtual QCoro::Task<bool> apply(int port, QStringList bypass) = 0;
    virtual QCoro::Task<bool> clear() = 0;
};

// A desktop setting written through a command-line program.
class ProgramProxyTool : public DesktopProxyTool {
public:
    ProgramProxyTool(QString program, QProcessEnvironment environment);

protected:
    // True when the program ran and succeeded.
    QCoro::Task<bool> run(QStringList arguments);

private:
    QString m_program;
    QProcessEnvironment m_environment;
};

// GNOME's proxy keys through "gsettings".
class GnomeProxyTool final : public ProgramProxyTool {
public:
    using ProgramProxyTool::ProgramProxyTool;
    QCoro::Task<bool> apply(int port, QStringList bypass) override;
    QCoro::Task<bool> clear() override;

private:
    QCoro::Task<bool> set(QString schema, QString key, QString value);
};

// KDE's proxy settings through "kwriteconfig".
class KdeProxyTool final : public ProgramProxyTool {
public:
    using ProgramProxyTool::ProgramProxyTool;
    QCoro::Task<bool> apply(int port, QStringList bypass) override;
    QCoro::Task<bool> clear() override;

private:
    QCoro::Task<bool> write(QString key, QString value);
};

// The desktop tools found on the search path (or in `searchPaths` when given).
std::vector<std::unique_ptr<DesktopProxyTool>> findDesktopProxyTools(
    const QProcessEnvironment &environment, const QStringList &searchPaths = {});

// Where the system keeps no proxy setting of its own: the setting is recorded
// in the registry store under the same names the system would use
// (ProxyEnable, ProxyServer, ProxyOverride), and handed on to each desktop
// tool present. A start or stop is true when the record and every tool took it.
class RecordedProxyChannel final : public ProxyChannel {
public:
    RecordedProxyChannel(Registry &registry, std::vector<std::unique_ptr<DesktopProxyTool>> tools);

    QCoro::Task<std::optional<bool>> startProxy(int port, QStringList bypass) override;
    QCoro::Task<std::optional<bool>> stopProxy() override;
    QCoro::Task<std::optional<bool>> isProxyApplied(int port) override;

private:
    Registry &m_registry;
    std::vector<std::unique_ptr<DesktopProxyTool>> m_tools;
};

} // namespace vantrel::platform::system
