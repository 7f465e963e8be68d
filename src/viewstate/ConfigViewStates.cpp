#include "viewstate/ConfigViewStates.h"

#include "viewstate/Selection.h"

#include <algorithm>
#include <utility>

namespace vantrel::viewstate {

namespace {

template <typename T> using Derived = state::Derived<T>;

std::optional<model::Profile> findProfile(
    const decltype(model::Config::profiles) &profiles, const QString &id)
{
    const model::Profile *found = model::getProfile(profiles, id);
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
        auto derived = std::make_shared<Derived<model::Config>>(
            [this]() -> model::Config { return m_root.config().get(); });
        derived->dependsOn(m_root.config());
        return derived;
    })
    , m_currentProfile([this] {
        auto &cfg = m_root.configStates();
        auto derived = std::make_shared<Derived<std::optional<model::Profile>>>(
            [&cfg]() -> std::optional<model::Profile> {
                const auto &id = cfg.currentProfileIdProvider().ref();
                return id ? findProfile(cfg.profilesProvider().ref(), *id) : std::nullopt;
            });
        derived->dependsOn(cfg.currentProfileIdProvider()).dependsOn(cfg.profilesProvider());
        return derived;
    })
    , m_profile([this](const QString &id) {
        auto &profiles = m_root.configStates().profilesProvider();
        auto derived = std::make_shared<Derived<std::optional<model::Profile>>>(
            [&profiles, id]() -> std::optional<model::Profile> { return findProfile(profiles.ref(), id); });
        derived->dependsOn(profiles);
        return derived;
    })
    , m_profileOverwrite([this](const QString &id) {
        auto profile = m_profile.get(id);
        auto derived = std::make_shared<Derived<std::optional<model::Overwrite>>>(
            [profile]() -> std::optional<model::Overwrite> {
                const auto &value = profile->value();
                return value ? std::optional<model::Overwrite>(value->overwrite) : std::nullopt;
            });
        derived->dependsOn(*profile);
        return derived;
    })
    , m_selectedMap([this] {
        auto current = m_currentProfile.get();
        auto derived = std::make_shared<Derived<model::TextMap>>([current]() -> model::TextMap {
            const auto &profile = current->value();
            return profile ? profile->selectedMap : model::TextMap {};
        });
        derived->dependsOn(*current);
        return derived;
    })
    , m_unfoldSet([this] {
        auto current = m_currentProfile.get();
        auto derived
            = std::make_shared<Derived<util::OrderedSet<QString>>>([current]() -> util::OrderedSet<QString> {
                  const auto &profile = current->value();
                  return profile ? profile->unfoldSet : util::OrderedSet<QString> {};
              });
        derived->dependsOn(*current);
        return derived;
    })
    , m_hotKeyAction([this](const model::HotAction &action) {
        auto &actions = m_root.configStates().hotKeyActionsProvider();
        auto derived
            = std::make_shared<Derived<model::HotKeyAction>>([&actions, action]() -> model::HotKeyAction {
                  const auto &all = actions.ref();
                  const auto it = std::find_if(all.cbegin(), all.cend(),
                      [&](const model::HotKeyAction &candidate) { return candidate.action == action; });
                  return it == all.cend() ? model::HotKeyAction {action, std::nullopt, {}} : *it;
              });
        derived->dependsOn(actions);
        return derived;
    })
    , m_setupState([this](const QString &id) {
        auto &cfg = m_root.configStates();
        auto profile = m_profile.get(id);
        // Built from the configuration as a whole; the dependencies only
        // decide when to build it again.
        auto derived = std::make_shared<Derived<SetupState>>(
            [this, profile, id]() -> SetupState { return getSetupState(m_root.config().get(), id); });
        derived->dependsOn(*profile)
            .dependsOn(cfg.overrideDnsProvider())
            .dependsOn(cfg.scriptsProvider())
            .dependsOn(cfg.rulesProvider());
        dependsOnPart(
            *derived, cfg.patchClashConfigProvider(), [](const model::ClashConfig &c) { return c.dns; });
        return derived;
    })
    , m_needSetup([this] {
        auto &cfg = m_root.configStates();
        auto derived = std::make_shared<Derived<NeedSetup>>([&cfg]() -> NeedSetup {
            return NeedSetup {cfg.currentProfileIdProvider().value(),
                cfg.patchClashConfigProvider().ref().dns, cfg.networkSettingProvider().ref().appendSystemDns};
        });
        derived->dependsOn(cfg.currentProfileIdProvider());
        dependsOnPart(
            *derived, cfg.patchClashConfigProvider(), [](const model::ClashConfig &c) { return c.dns; });
        dependsOnPart(*derived, cfg.networkSettingProvider(),
            [](const model::NetworkProps &n) { return n.appendSystemDns; });
        return derived;
    })
    , m_updateParams([this] {
        auto &cfg = m_root.configStates();
        auto derived = std::make_shared<Derived<model::UpdateParams>>([&cfg]() -> model::UpdateParams {
            const model::ClashConfig &c = cfg.patchClashConfigProvider().ref();
            return model::UpdateParams {c.tun.getRealTun(cfg.networkSettingProvider().ref().routeMode),
                c.mixedPort, c.allowLan, c.findProcessMode, c.mode, c.logLevel, c.ipv6, c.tcpConcurrent,
                c.externalController, c.unifiedDelay};
        });
        derived->dependsOn(cfg.patchClashConfigProvider());
        dependsOnPart(
            *derived, cfg.networkSettingProvider(), [](const model::NetworkProps &n) { return n.routeMode; });
        return derived;
    })
    , m_isStart([this] {
        auto &runTime = m_root.runTimeStates().runTimeProvider();
        auto derived
            = std::make_shared<Derived<bool>>([&runTime]() -> bool { return isRunning(runTime.ref()); });
        dependsOnPart(*derived, runTime, &isRunning);
        return derived;
    })
    , m_proxyState([this] {
        auto &cfg = m_root.configStates();
        auto &runTime = m_root.runTimeStates().runTimeProvider();
        auto derived = std::make_shared<Derived<ProxyState>>([&cfg, &runTime]() -> ProxyState {
            const model::NetworkProps &network = cfg.networkSettingProvider().ref();
            return ProxyState {isRunning(runTime.ref()), network.systemProxy, network.bypassDomain,
                cfg.patchClashConfigProvider().ref().mixedPort};
        });
        dependsOnPart(*derived, runTime, &isRunning);
        dependsOnPart(*derived, cfg.networkSettingProvider(), [](const model::NetworkProps &n) {
            return VM2<bool, QStringList> {n.systemProxy, n.bypassDomain};
        });
        dependsOnPart(*derived, cfg.patchClashConfigProvider(),
            [](const model::ClashConfig &c) { return c.mixedPort; });
        return derived;
    })
    , m_autoSetSystemDnsState([this] {
        auto &cfg = m_root.configStates();
        auto &run = m_root.runTimeStates();
        auto derived = std::make_shared<Derived<VM2<bool, bool>>>([&cfg, &run]() -> VM2<bool, bool> {
            return VM2<bool, bool> {
                isRunning(run.runTimeProvider().ref()) && run.realTunEnableProvider().value(),
                cfg.networkSettingProvider().ref().autoSetSystemDns};
        });
        dependsOnPart(*derived, run.runTimeProvider(), &isRunning);
        derived->dependsOn(run.realTunEnableProvider());
        dependsOnPart(*derived, cfg.networkSettingProvider(),
            [](const model::NetworkProps &n) { return n.autoSetSystemDns; });
        return derived;
    })
    , m_contentWidth([this] {
        auto &run = m_root.runTimeStates();
        auto derived = std::make_shared<Derived<double>>(
            [&run]() -> double { return run.viewWidthProvider().value() - run.sideWidthProvider().value(); });
        derived->dependsOn(run.viewWidthProvider()).dependsOn(run.sideWidthProvider());
        return derived;
    })
{
}

} // namespace vantrel::viewstate
