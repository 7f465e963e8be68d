#include "viewstate/ConfigViewStates.h"

#include <algorithm>
#include <utility>

namespace vantrel::viewstate {

namespace {

using state::derive;
using Profiles = decltype(model::Config::profiles);

std::optional<model::Profile> findProfile(const Profiles &profiles, const std::optional<QString> &id)
{
    const model::Profile *found = id ? model::getProfile(profiles, *id) : nullptr;
    return found ? std::optional<model::Profile>(*found) : std::nullopt;
}

bool isRunning(const std::optional<qint64> &runTime)
{
    return runTime.has_value();
}

} // namespace

ConfigViewStates::ConfigViewStates(state::StateRoot &root)
    : m_root(root)
    , m_configState([this] {
        return derive([](const model::Config &config) -> model::Config { return config; }, m_root.config());
    })
    , m_currentProfile([this] {
        auto &cfg = m_root.configStates();
        return derive(&findProfile, cfg.profilesProvider(), cfg.currentProfileIdProvider());
    })
    , m_profile([this](const QString &id) {
        return derive([id](const Profiles &profiles) { return findProfile(profiles, id); },
            m_root.configStates().profilesProvider());
    })
    , m_profileOverwrite([this](const QString &id) {
        return derive(
            [](const std::optional<model::Profile> &profile) {
                return profile ? std::optional<model::Overwrite>(profile->overwrite) : std::nullopt;
            },
            m_profile.get(id));
    })
    , m_selectedMap([this] {
        return derive(
            [](const std::optional<model::Profile> &profile) {
                return profile ? profile->selectedMap : model::TextMap {};
            },
            m_currentProfile.get());
    })
    , m_unfoldSet([this] {
        return derive(
            [](const std::optional<model::Profile> &profile) {
                return profile ? profile->unfoldSet : util::OrderedSet<QString> {};
            },
            m_currentProfile.get());
    })
    , m_hotKeyAction([this](const model::HotAction &action) {
        return derive(
            [action](const decltype(model::Config::hotKeyActions) &all) {
                const auto it = std::find_if(all.cbegin(), all.cend(),
                    [&](const model::HotKeyAction &candidate) { return candidate.action == action; });
                return it == all.cend() ? model::HotKeyAction {action, std::nullopt, {}} : *it;
            },
            m_root.configStates().hotKeyActionsProvider());
    })
    , m_setupState([this](const QString &id) {
        auto &cfg = m_root.configStates();
        // Built from the configuration as a whole; the inputs only decide
        // when to build it again.
        return derive([this, id](const auto &...) { return getSetupState(m_root.config().get(), id); },
            m_profile.get(id), cfg.overrideDnsProvider(), cfg.scriptsProvider(), cfg.rulesProvider(),
            state::select(cfg.patchClashConfigProvider(), [](const model::ClashConfig &c) { return c.dns; }));
    })
    , m_needSetup([this] {
        auto &cfg = m_root.configStates();
        return derive(
            [](const std::optional<QString> &id, bool overrideDns, const model::Dns &dns,
                bool appendSystemDns) {
                return NeedSetup {
                    id, overrideDns ? std::optional<model::Dns>(dns) : std::nullopt, appendSystemDns};
            },
            cfg.currentProfileIdProvider(), cfg.overrideDnsProvider(),
            state::select(cfg.patchClashConfigProvider(), [](const model::ClashConfig &c) { return c.dns; }),
            state::select(cfg.networkSettingProvider(),
                [](const model::NetworkProps &n) { return n.appendSystemDns; }));
    })
    , m_updateParams([this] {
        auto &cfg = m_root.configStates();
        return derive(
            [](model::RouteMode routeMode, const model::ClashConfig &c) {
                return model::UpdateParams {c.tun.getRealTun(routeMode), c.mixedPort, c.allowLan,
                    c.findProcessMode, c.mode, c.logLevel, c.ipv6, c.tcpConcurrent, c.externalController,
                    c.unifiedDelay};
            },
            state::select(
                cfg.networkSettingProvider(), [](const model::NetworkProps &n) { return n.routeMode; }),
            cfg.patchClashConfigProvider());
    })
    , m_isStart([this] {
        return derive([](bool running) { return running; },
            state::select(m_root.runTimeStates().runTimeProvider(), &isRunning));
    })
    , m_proxyState([this] {
        auto &cfg = m_root.configStates();
        return derive(
            [](bool running, const VM2<bool, QStringList> &network, qint64 port) {
                return ProxyState {running, network.a, network.b, port};
            },
            state::select(m_root.runTimeStates().runTimeProvider(), &isRunning),
            state::select(cfg.networkSettingProvider(),
                [](const model::NetworkProps &n) {
                    return VM2<bool, QStringList> {n.systemProxy, n.bypassDomain};
                }),
            state::select(
                cfg.patchClashConfigProvider(), [](const model::ClashConfig &c) { return c.mixedPort; }));
    })
    , m_autoSetSystemDnsState([this] {
        auto &run = m_root.runTimeStates();
        return derive(
            [](bool running, bool realTun, bool autoSetSystemDns) {
                return VM2<bool, bool> {running && realTun, autoSetSystemDns};
            },
            state::select(run.runTimeProvider(), &isRunning), run.realTunEnableProvider(),
            state::select(m_root.configStates().networkSettingProvider(),
                [](const model::NetworkProps &n) { return n.autoSetSystemDns; }));
    })
    , m_contentWidth([this] {
        auto &run = m_root.runTimeStates();
        return derive([](double viewWidth, double sideWidth) { return viewWidth - sideWidth; },
            run.viewWidthProvider(), run.sideWidthProvider());
    })
{
}

} // namespace vantrel::viewstate
