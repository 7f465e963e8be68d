#include "panel/routing/FallbackProxyService.h"

#include "corelink/CoreController.h"
#include "panel/links/ProxyLinkParser.h"
#include "runtime/builder/FileWrite.h"
#include "runtime/builder/YamlWriter.h"

#include <QFile>
#include <QFileInfo>

namespace vantrel::panel {

using Json = nlohmann::ordered_json;

namespace {

QStringList cleanLinks(const QStringList &links)
{
    QStringList cleaned;
    for (const auto &link : links) {
        const QString trimmed = link.trimmed();
        if (!trimmed.isEmpty()) {
            cleaned.append(trimmed);
        }
    }
    return cleaned;
}

Json textList(const std::vector<QString> &texts)
{
    Json list = Json::array();
    for (const auto &text : texts) {
        list.push_back(text.toStdString());
    }
    return list;
}

} // namespace

FallbackProxyService::FallbackProxyService(corelink::CoreController &core, const platform::AppPath &paths,
    FallbackRouteHooks hooks, FallbackRouteSettings settings)
    : m_core(core)
    , m_paths(paths)
    , m_hooks(std::move(hooks))
    , m_settings(std::move(settings))
{
}

Json FallbackProxyService::buildFallbackConfig(const std::vector<Json> &entries) const
{
    Json names = Json::array();
    Json proxies = Json::array();
    for (const auto &entry : entries) {
        proxies.push_back(entry);
        const auto name = entry.find("name");
        if (name != entry.end() && name->is_string() && !name->get<std::string>().empty()) {
            names.push_back(*name);
        }
    }
    Json config;
    config["mixed-port"] = kPort;
    config["port"] = 0;
    config["socks-port"] = 0;
    config["allow-lan"] = false;
    config["mode"] = "rule";
    config["log-level"] = "warning";
    config["ipv6"] = true;
    config["unified-delay"] = true;
    config["tcp-concurrent"] = true;
    config["tun"] = Json {{"enable", false}};
    Json dns;
    dns["enable"] = true;
    dns["enhanced-mode"] = "fake-ip";
    dns["fake-ip-range"] = "198.18.0.1/16";
    dns["nameserver"] = textList(m_settings.nameservers);
    dns["fallback"] = textList(m_settings.fallbackNameservers);
    dns["fallback-filter"] = Json {{"geoip", true}, {"geoip-code", "CN"}};
    config["dns"] = std::move(dns);
    config["proxies"] = std::move(proxies);
    Json group;
    group["name"] = kGroupName;
    group["type"] = "url-test";
    group["proxies"] = std::move(names);
    group["url"] = m_settings.testUrl.toStdString();
    group["interval"] = 300;
    group["tolerance"] = 150;
    config["proxy-groups"] = Json::array({std::move(group)});
    config["rules"] = Json::array({std::string("MATCH,") + kGroupName});
    return config;
}

QCoro::Task<bool> FallbackProxyService::init(QStringList links)
{
    const QStringList cleaned = cleanLinks(links);
    if (m_active && cleaned == m_links) {
        co_return true;
    }
    if (m_active) {
        auto stopping = stopAndRestore();
        co_await stopping;
    }
    m_links = cleaned;
    std::vector<Json> entries;
    if (!m_links.isEmpty()) {
        entries = ProxyLinkParser::parseAll(m_links);
    }
    if (entries.empty()) {
        auto stopping = stopAndRestore();
        co_await stopping;
        co_return false;
    }

    std::optional<Snapshot> snapshot = m_snapshot ? m_snapshot : snapshotRuntimeConfig();
    if (!snapshot) {
        setIdle();
        co_return false;
    }
    bool started = false;
    try {
        auto setup = setupFallbackConfig(std::move(entries));
        const QString error = co_await setup;
        if (error.isEmpty()) {
            auto listening = m_core.startListener();
            started = co_await listening;
        }
        if (started) {
            // The core no longer runs what was applied last, so the next apply must not be
            // skipped as unchanged.
            if (m_hooks.forgetLastSetup) {
                m_hooks.forgetLastSetup();
            }
        }
    } catch (...) {
        started = false;
    }
    if (!started) {
        auto restoring = restoreRuntimeState(snapshot);
        co_await restoring;
        setIdle();
        co_return false;
    }
    m_snapshot = std::move(snapshot);
    m_listenerStarted = true;
    m_active = true;
    co_return true;
}

QCoro::Task<bool> FallbackProxyService::reinit()
{
    if (m_links.isEmpty()) {
        co_return false;
    }
    auto again = init(m_links);
    co_return co_await again;
}

void FallbackProxyService::markStopped()
{
    setIdle();
}

void FallbackProxyService::setIdle()
{
    m_active = false;
    m_listenerStarted = false;
    m_snapshot.reset();
}

QCoro::Task<void> FallbackProxyService::stopAndRestore()
{
    std::optional<Snapshot> snapshot = std::exchange(m_snapshot, std::nullopt);
    const bool listenerStarted = m_listenerStarted;
    m_active = false;
    m_listenerStarted = false;
    if (listenerStarted) {
        try {
            auto stopping = m_core.stopListener();
            co_await stopping;
        } catch (...) {
            // A core that is gone has no listener left to close.
        }
    }
    auto restoring = restoreRuntimeState(std::move(snapshot));
    co_await restoring;
}

std::optional<FallbackProxyService::Snapshot> FallbackProxyService::snapshotRuntimeConfig() const
{
    try {
        Snapshot snapshot;
        snapshot.path = m_paths.configFilePath();
        QFile file(snapshot.path);
        if (!file.exists()) {
            return snapshot;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            return std::nullopt;
        }
        snapshot.existed = true;
        snapshot.bytes = std::move(bytes);
        return snapshot;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<QString> FallbackProxyService::setupFallbackConfig(std::vector<Json> entries)
{
    const Json config = buildFallbackConfig(entries);
    runtime::writeFileWhole(m_paths.configFilePath(), QByteArray::fromStdString(runtime::encodeYaml(config)));
    auto setup = m_core.setupConfig(model::SetupParams {model::TextMap {}, m_settings.testUrl});
    co_return co_await setup;
}

QCoro::Task<void> FallbackProxyService::restoreRuntimeState(std::optional<Snapshot> snapshot)
{
    restoreRuntimeConfig(snapshot);
    if (!snapshot || !snapshot->existed) {
        co_return;
    }
    try {
        const model::SetupParams params = m_hooks.setupParams ? m_hooks.setupParams() : model::SetupParams {};
        auto setup = m_core.setupConfig(params);
        co_await setup;
    } catch (...) {
        // The user's configuration is back on disk; the next apply hands it to the core.
    }
}

void FallbackProxyService::restoreRuntimeConfig(const std::optional<Snapshot> &snapshot)
{
    if (!snapshot) {
        return;
    }
    try {
        if (snapshot->existed) {
            runtime::writeFileWhole(snapshot->path, snapshot->bytes.value_or(QByteArray()));
        } else if (QFileInfo::exists(snapshot->path)) {
            QFile::remove(snapshot->path);
        }
    } catch (...) {
        // Left as the failing step left it; nothing better can be done here.
    }
}

} // namespace vantrel::panel
