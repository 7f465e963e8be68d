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

QCoro::Task<void> FallbackProxyService::takeTurn()
{
    while (m_turn) {
        const std::shared_ptr<Turn> busy = m_turn;
        co_await busy->wait();
    }
    m_turn = std::make_shared<Turn>();
}

void FallbackProxyService::releaseTurn()
{
    if (const std::shared_ptr<Turn> busy = std::exchange(m_turn, nullptr)) {
        busy->resolve(true);
    }
}

QCoro::Task<bool> FallbackProxyService::init(QStringList links)
{
    // Two set-ups at once would each take the other's temporary file for the user's.
    const quint64 generation = m_generation;
    // Outside the turn: the start-up's own apply takes the turn before the start-up settles.
    if (m_hooks.waitForStartUp) {
        auto settling = m_hooks.waitForStartUp();
        co_await settling;
    }
    ++m_pendingInits;
    auto waiting = takeTurn();
    co_await waiting;
    bool started = false;
    // The user's proxy listens on the user's ports; the temporary configuration would move them.
    if (generation == m_generation && !userProxyRunning()) {
        auto running = initInTurn(std::move(links), generation);
        started = co_await running;
    }
    --m_pendingInits;
    releaseTurn();
    co_return started;
}

bool FallbackProxyService::calledOff(
    quint64 generation, std::optional<Snapshot> &snapshot, bool listenerStarted)
{
    if (generation == m_generation) {
        return false;
    }
    if (m_callOff == CallOff::restore) {
        // The stopAndRestore waiting for its turn undoes what this init did.
        m_snapshot = std::move(snapshot);
        m_listenerStarted = listenerStarted;
    }
    m_active = false;
    return true;
}

QCoro::Task<bool> FallbackProxyService::initInTurn(QStringList links, quint64 generation)
{
    const QStringList cleaned = cleanLinks(links);
    if (m_active && cleaned == m_links) {
        co_return true;
    }
    if (m_active) {
        auto stopping = stopAndRestoreInTurn();
        co_await stopping;
    }
    m_links = cleaned;
    std::vector<Json> entries;
    if (!m_links.isEmpty()) {
        entries = ProxyLinkParser::parseAll(m_links);
    }
    if (entries.empty()) {
        auto stopping = stopAndRestoreInTurn();
        co_await stopping;
        co_return false;
    }

    // A core still being set up refuses every configuration; the user's proxy may have started
    // or the route been called off while this waited, and nothing has been written yet.
    auto settling = waitForCoreSetUp();
    co_await settling;
    if (generation != m_generation || userProxyRunning()) {
        co_return false;
    }

    std::optional<Snapshot> snapshot = m_snapshot ? m_snapshot : snapshotRuntimeConfig();
    if (!snapshot) {
        setIdle();
        co_return false;
    }
    bool started = false;
    try {
        auto setup = setupFallbackConfig(std::move(entries), *snapshot);
        const QString error = co_await setup;
        if (calledOff(generation, snapshot, false)) {
            co_return false;
        }
        if (error.isEmpty()) {
            auto listening = m_core.startListener();
            started = co_await listening;
            if (calledOff(generation, snapshot, started)) {
                co_return false;
            }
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

QCoro::Task<void> FallbackProxyService::waitForCoreSetUp()
{
    if (m_hooks.waitForCoreSetUp) {
        auto waiting = m_hooks.waitForCoreSetUp();
        co_await waiting;
    }
}

QCoro::Task<void> FallbackProxyService::beginApply()
{
    auto waiting = takeTurn();
    co_await waiting;
}

QCoro::Task<void> FallbackProxyService::finishApply(bool applied)
{
    if (applied && m_active) {
        // The file and the core hold the user's configuration now: nothing of the route's is
        // left to put back.
        const bool listenerStarted = m_listenerStarted;
        setIdle();
        m_written.reset();
        m_writtenOver.reset();
        if (!userProxyRunning()) {
            auto again = initInTurn(m_links, m_generation);
            const bool back = co_await again;
            if (!back && listenerStarted) {
                try {
                    auto stopping = m_core.stopListener();
                    co_await stopping;
                } catch (...) {
                    // A core that is gone has no listener left to close.
                }
            }
        }
    }
    releaseTurn();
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
    ++m_generation;
    m_callOff = CallOff::forget;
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
    ++m_generation;
    m_callOff = CallOff::restore;
    auto waiting = takeTurn();
    co_await waiting;
    auto stopping = stopAndRestoreInTurn();
    co_await stopping;
    releaseTurn();
}

QCoro::Task<void> FallbackProxyService::stopAndRestoreInTurn()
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
        if (m_written && bytes == *m_written) {
            // Still the temporary file: what it replaced is what the user had.
            return m_writtenOver;
        }
        snapshot.existed = true;
        snapshot.bytes = std::move(bytes);
        return snapshot;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<QString> FallbackProxyService::setupFallbackConfig(std::vector<Json> entries, Snapshot replaced)
{
    const Json config = buildFallbackConfig(entries);
    QByteArray bytes = QByteArray::fromStdString(runtime::encodeYaml(config));
    m_written = bytes;
    m_writtenOver = std::move(replaced);
    runtime::writeFileWhole(m_paths.configFilePath(), bytes);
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
        auto settling = waitForCoreSetUp();
        co_await settling;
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
    m_written.reset();
    m_writtenOver.reset();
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
