// The proxy view of the running core: groups and providers, the user's
// choices carried back to the core, the outbound mode, delay results and the
// reactions to network changes.
#include "app/AppController.h"

#include "app/CoreOwner.h"
#include "async/Retry.h"
#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "runtime/YamlValues.h"
#include "runtime/builder/LandingProxy.h"
#include "util/NetUtils.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

namespace vantrel::app {

using model::FunctionTag;
using model::LogLevel;
using namespace std::chrono_literals;

namespace {

// The groups of the user's configuration as its file names them, in the form the core lists them:
// what is shown while the core runs none of the user's configurations (the panel's route, none).
corelink::GroupList groupsOfConfig(const model::Json &config, const model::TextMap &selected)
{
    static const std::map<std::string, std::string> kGroupTypes
        = {{"select", "Selector"}, {"url-test", "URLTest"}, {"fallback", "Fallback"},
            {"load-balance", "LoadBalance"}, {"relay", "Relay"}};
    static const std::map<std::string, std::string> kProxyTypes = {{"ss", "Shadowsocks"},
        {"ssr", "ShadowsocksR"}, {"socks5", "Socks5"}, {"http", "Http"}, {"vmess", "Vmess"},
        {"vless", "Vless"}, {"trojan", "Trojan"}, {"wireguard", "WireGuard"}, {"tuic", "Tuic"}};
    const auto text = [](const model::Json &entry, const char *key) {
        const auto found = entry.find(key);
        return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    model::Json entries = model::Json::object();
    entries["DIRECT"] = {{"name", "DIRECT"}, {"type", "Direct"}};
    entries["REJECT"] = {{"name", "REJECT"}, {"type", "Reject"}};
    if (const auto proxies = config.find("proxies"); proxies != config.end() && proxies->is_array()) {
        for (const model::Json &proxy : *proxies) {
            const std::string name = proxy.is_object() ? text(proxy, "name") : std::string();
            if (name.empty()) {
                continue;
            }
            std::string type = text(proxy, "type");
            if (const auto known = kProxyTypes.find(type); known != kProxyTypes.end()) {
                type = known->second;
            } else if (!type.empty()) {
                type[0] = char(std::toupper(static_cast<unsigned char>(type[0])));
            }
            entries[name] = {{"name", name}, {"type", type}};
        }
    }
    model::Json names = model::Json::array();
    if (const auto groups = config.find("proxy-groups"); groups != config.end() && groups->is_array()) {
        for (const model::Json &group : *groups) {
            const std::string name = group.is_object() ? text(group, "name") : std::string();
            const auto type = kGroupTypes.find(group.is_object() ? text(group, "type") : std::string());
            if (name.empty() || type == kGroupTypes.end()) {
                continue;
            }
            model::Json members = model::Json::array();
            if (const auto listed = group.find("proxies"); listed != group.end() && listed->is_array()) {
                for (const model::Json &member : *listed) {
                    if (member.is_string()) {
                        members.push_back(member);
                    }
                }
            }
            model::Json entry = {{"name", name}, {"type", type->second}, {"all", members}};
            const QString chosen = selected.value(QString::fromStdString(name));
            if (!chosen.isEmpty()
                && std::find(members.begin(), members.end(), chosen.toStdString()) != members.end()) {
                entry["now"] = chosen.toStdString();
            } else if (!members.empty()) {
                entry["now"] = members.front();
            }
            // As the core lists it: a group the profile does not hide is shown.
            const auto hidden = group.find("hidden");
            entry["hidden"] = hidden != group.end() && hidden->is_boolean() && hidden->get<bool>();
            if (const std::string icon = text(group, "icon"); !icon.empty()) {
                entry["icon"] = icon;
            }
            entries[name] = std::move(entry);
            names.push_back(name);
        }
    }
    model::Json global = {{"name", "GLOBAL"}, {"type", "Selector"}, {"all", names}};
    if (!names.empty()) {
        global["now"] = names.front();
    }
    entries["GLOBAL"] = std::move(global);
    return corelink::buildProxyGroups(std::move(entries));
}

} // namespace

namespace {

const QString kGlobalGroup = QStringLiteral("GLOBAL");
// Shown in rule and direct mode when no other group qualifies.
const QString kFallbackGroup = QStringLiteral("Proxy");

constexpr auto kGroupAttempts = 3;
constexpr auto kGroupRetryDelay = 200ms;
constexpr auto kConnectivityDebounce = 1s;
// The network settles before the new local address is read.
constexpr auto kLocalIpSettle = 300ms;

} // namespace

// ---- groups and providers

QCoro::Task<void> AppController::updateGroups()
{
    // Destroying the controller ends the core link, which resumes this load; it then stops.
    const QPointer<AppController> self(this);
    const std::uint64_t load = ++m_groupsLoad;
    m_globalState.services().print().log(QStringLiteral("updateGroups"), LogLevel::info);
    // Only a core that runs the user's current configuration lists the user's groups: while it
    // runs the route's, none, or an earlier one (a hand-over refused, not yet made), the groups
    // shown are read from the current profile instead.
    const std::uint64_t epoch = coreRunsTheCurrentProfile() ? m_globalState.coreOwner().userEpoch() : 0;
    if (epoch == 0) {
        // Nor are the providers of such a core the current profile's.
        clearProvidersShown();
        auto reading = groupsOfTheCurrentProfile(load);
        co_await reading;
        co_return;
    }
    const QString testUrl = root().configStates().appSettingProvider().ref().testUrl;
    const auto delayMap = m_globalState.appState().delayMap;
    const auto profile = m_globalState.configViews().currentProfileProvider()->value();
    const model::TextMap selectedMap = profile ? profile->selectedMap : model::TextMap {};
    const auto sortType = root().configStates().proxiesStyleSettingProvider().ref().sortType;
    auto &core = m_globalState.coreController();
    corelink::GroupList groups;
    try {
        // A core that has just loaded a configuration may not list its groups yet.
        auto loading = async::retry(
            // A late answer after the controller went asks for no further wait: the clock may be
            // gone too.
            m_globalState.clock(), [self](const corelink::GroupList &list) { return self && list.isEmpty(); },
            [&] {
                // A wait between attempts can outlast the controller and the core it asks.
                if (!self) {
                    throw std::runtime_error("the controller is gone");
                }
                return core.getProxiesGroups(testUrl, delayMap, selectedMap, sortType);
            },
            kGroupAttempts, kGroupRetryDelay);
        groups = co_await loading;
    } catch (const std::exception &) {
        groups.clear();
    }
    if (!self || load != m_groupsLoad) {
        co_return;
    }
    if (m_globalState.coreOwner().userEpoch() != epoch || !coreRunsTheCurrentProfile()) {
        // The core moved on while it was asked (the route took it, it went, it took another
        // configuration): what it listed is not shown, and the groups are read again for what
        // runs now, as no road that moved it may ask for them.
        updateGroupsDebounce();
        co_return;
    }
    m_groupsProfile = m_globalState.config().currentProfileId.value_or(QString());
    root().runTimeStates().groupsProvider().set(std::move(groups));
}

QString AppController::profileOfGroupsShown() const
{
    return m_groupsProfile.value_or(m_globalState.config().currentProfileId.value_or(QString()));
}

bool AppController::groupsShownAreCurrent() const
{
    return !m_groupsProfile
        || *m_groupsProfile == m_globalState.config().currentProfileId.value_or(QString());
}

bool AppController::coreRunsTheCurrentProfile() const
{
    const CoreOwner &owner = m_globalState.coreOwner();
    return owner.userEpoch() != 0
        && owner.userProfile().value_or(QString())
        == m_globalState.config().currentProfileId.value_or(QString());
}

QCoro::Task<void> AppController::groupsOfTheCurrentProfile(std::uint64_t load)
{
    const QPointer<AppController> self(this);
    const auto profileId = m_globalState.config().currentProfileId;
    const model::TextMap selectedMap = currentSelectedMap();
    corelink::GroupList groups;
    if (profileId && !profileId->isEmpty()) {
        // Read from the profile's own file, not from a core: there may be none, or one going, and
        // the one there runs something else.
        model::Json config = model::Json::object();
        auto reading = async::runOnWorker(
            [](const QString &path) -> model::Json {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) {
                    throw std::runtime_error(file.errorString().toStdString());
                }
                return runtime::yamlProfileOutline(file.readAll().toStdString());
            },
            m_globalState.services().paths().getProfilePath(*profileId));
        try {
            config = co_await reading;
        } catch (const std::exception &error) {
            if (self) {
                m_globalState.services().print().log(QStringLiteral("The profile's file could not be read: ")
                        + QString::fromUtf8(error.what()),
                    LogLevel::warning);
            }
        }
        if (!self) {
            co_return;
        }
        try {
            groups = groupsOfConfig(config, selectedMap);
        } catch (const std::exception &error) {
            m_globalState.services().print().log(
                QStringLiteral("The profile's groups could not be read: ") + QString::fromUtf8(error.what()),
                LogLevel::warning);
        }
    }
    if (!self || load != m_groupsLoad) {
        co_return;
    }
    if (coreRunsTheCurrentProfile() || m_globalState.config().currentProfileId != profileId) {
        // What runs or the profile changed while the profile was read: read again for what is now.
        updateGroupsDebounce();
        co_return;
    }
    m_groupsProfile = profileId.value_or(QString());
    root().runTimeStates().groupsProvider().set(std::move(groups));
}

void AppController::updateGroupsDebounce()
{
    m_globalState.debouncer().call(
        FunctionTag::updateGroups, this, [this] { async::detach(updateGroups()); });
}

std::uint64_t AppController::providersEpoch() const
{
    return coreRunsTheCurrentProfile() ? m_globalState.coreOwner().userEpoch() : 0;
}

void AppController::clearProvidersShown()
{
    auto &shown = root().runTimeStates().providersProvider();
    if (!shown.ref().isEmpty()) {
        shown.set({});
    }
}

QCoro::Task<void> AppController::updateProviders()
{
    const QPointer<AppController> self(this);
    const std::uint64_t epoch = providersEpoch();
    if (epoch == 0) {
        // The route's core, none, or one that still runs another profile: the providers it knows
        // are not the current profile's.
        clearProvidersShown();
        co_return;
    }
    auto asking = m_globalState.coreController().getExternalProviders();
    auto providers = co_await asking;
    if (!self || providersEpoch() != epoch) {
        co_return;
    }
    root().runTimeStates().providersProvider().set(std::move(providers));
}

void AppController::setProvider(const model::ExternalProvider &provider)
{
    root().runTimeStates().providersProvider().setProvider(provider);
}

// ---- proxy choice

QCoro::Task<void> AppController::changeProxy(
    QString groupName, QString proxyName, std::optional<QString> profileId)
{
    if (groupName == kGlobalGroup && !proxyName.isEmpty() && !runtime::isBuiltinTarget(proxyName)
        && !runtime::isWrappedProxyName(proxyName) && !runtime::isTargetProxyName(proxyName)) {
        // The GLOBAL choice reaches the landing proxy through the chosen proxy.
        auto &landing = m_globalState.landingProxies();
        landing.loadStore();
        if (landing.getActiveItem()) {
            proxyName = runtime::targetProxyName(proxyName);
        }
    }
    const QPointer<AppController> self(this);
    // Always through the core's owner, even while the core runs something else: a hand-over
    // under way may have taken the stored choices before this one, and only the owner knows
    // when the core runs this profile again. It sends nothing to a core that runs another's.
    auto changing = m_globalState.coreOwner().chooseProxy(
        model::ChangeProxyParams {groupName, proxyName}, profileId.value_or(profileOfGroupsShown()));
    const QString refusal = co_await changing;
    if (!self) {
        co_return;
    }
    if (!refusal.isEmpty()) {
        // The groups reloaded after the choice show what the core kept.
        throw std::runtime_error(refusal.toStdString());
    }
    if (!coreRunsTheCurrentProfile()) {
        co_return;
    }
    if (root().configStates().appSettingProvider().ref().closeConnections) {
        m_globalState.coreController().closeConnections();
    }
    async::detach(refreshPanelApiRouteForRuntimeProxy());
    addCheckIpNumDebounce();
}

void AppController::changeProxyDebounce(QString groupName, QString proxyName)
{
    if (!groupsShownAreCurrent()) {
        return;
    }
    // A later choice in the same group replaces the earlier one; a choice in
    // another group is kept beside it, or the core would keep a proxy that
    // the cards no longer show.
    QString profileId = profileOfGroupsShown();
    auto pending = std::find_if(
        m_pendingProxyChoices.begin(), m_pendingProxyChoices.end(), [&](const PendingChoice &choice) {
            return choice.group == groupName && choice.profileId == profileId;
        });
    if (pending != m_pendingProxyChoices.end()) {
        pending->proxy = std::move(proxyName);
    } else {
        m_pendingProxyChoices.push_back(
            PendingChoice {std::move(groupName), std::move(proxyName), std::move(profileId)});
    }
    m_globalState.debouncer().call(FunctionTag::changeProxy, this, [this] {
        async::detach(
            [](QPointer<AppController> self, std::vector<PendingChoice> choices) -> QCoro::Task<void> {
                for (auto &[group, proxy, profile] : choices) {
                    std::exception_ptr failure;
                    try {
                        auto changing = self->changeProxy(group, proxy, profile);
                        co_await changing;
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!self) {
                        co_return;
                    }
                    if (failure) {
                        self->globalState().services().print().log(
                            QStringLiteral("changeProxy failed: ") + errorText(failure), LogLevel::warning);
                    }
                }
                // Whatever happened, the groups then show the core's actual choice.
                self->updateGroupsDebounce();
            }(QPointer<AppController>(this), std::exchange(m_pendingProxyChoices, {})));
    });
}

// ---- mode

void AppController::changeMode(model::Mode mode)
{
    root().configStates().patchClashConfigProvider().updateState(
        [mode](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            next.mode = mode;
            return next;
        });
    if (mode == model::Mode::global) {
        updateCurrentGroupName(kGlobalGroup);
    } else {
        QString shown = kFallbackGroup;
        for (const model::Group &group : root().runTimeStates().groupsProvider().ref()) {
            if (group.name != kGlobalGroup && !group.hidden.value_or(false)) {
                shown = group.name;
                break;
            }
        }
        updateCurrentGroupName(shown);
    }
    addCheckIpNumDebounce();
}

void AppController::updateMode()
{
    root().configStates().patchClashConfigProvider().updateState(
        [](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            switch (config.mode) {
            case model::Mode::rule:
                next.mode = model::Mode::global;
                break;
            case model::Mode::global:
                next.mode = model::Mode::direct;
                break;
            case model::Mode::direct:
                next.mode = model::Mode::rule;
                break;
            }
            return next;
        });
}

// ---- per-profile view data

void AppController::updateCurrentGroupName(const QString &groupName)
{
    auto profile = m_globalState.configViews().currentProfileProvider()->value();
    if (!profile || profile->currentGroupName == groupName) {
        return;
    }
    profile->currentGroupName = groupName;
    root().configStates().profilesProvider().setProfile(std::move(*profile));
}

std::optional<QString> AppController::getCurrentGroupName() const
{
    const auto profile = m_globalState.configViews().currentProfileProvider()->value();
    return profile ? profile->currentGroupName : std::nullopt;
}

QList<model::Group> AppController::getCurrentGroups() const
{
    auto &states = m_globalState.root();
    return viewstate::visibleGroups(states.runTimeStates().groupsProvider().ref(),
        states.configStates().patchClashConfigProvider().ref().mode)
        .value;
}

void AppController::updateCurrentSelectedMap(const QString &groupName, const QString &proxyName)
{
    auto profile = m_globalState.configViews().currentProfileProvider()->value();
    if (!profile || !groupsShownAreCurrent()) {
        return;
    }
    const QString *chosen = profile->selectedMap.find(groupName);
    if (chosen && *chosen == proxyName) {
        return;
    }
    profile->selectedMap.insertOrAssign(groupName, proxyName);
    root().configStates().profilesProvider().setProfile(std::move(*profile));
}

void AppController::updateCurrentUnfoldSet(const util::OrderedSet<QString> &unfoldSet)
{
    auto profile = m_globalState.configViews().currentProfileProvider()->value();
    if (!profile) {
        return;
    }
    profile->unfoldSet = unfoldSet;
    root().configStates().profilesProvider().setProfile(std::move(*profile));
}

// ---- delays

void AppController::setDelay(const model::Delay &delay, std::optional<qint64> epoch)
{
    if (epoch && *epoch != m_delayEpoch) {
        return; // a test of an earlier generation
    }
    root().runTimeStates().delayDataSourceProvider().setDelay(delay);
}

void AppController::setDelays(const std::vector<model::Delay> &delays, qint64 epoch)
{
    if (epoch != m_delayEpoch) {
        return;
    }
    root().runTimeStates().delayDataSourceProvider().setDelays(delays);
}

void AppController::clearDelay()
{
    ++m_delayEpoch;
    m_globalState.debouncer().cancel(FunctionTag::updateDelay);
    root().runTimeStates().delayDataSourceProvider().set({});
}

void AppController::addSortNum()
{
    root().runTimeStates().sortNumProvider().add();
}

viewstate::GroupList AppController::coreGroups() const
{
    return m_globalState.appState().groups;
}

model::TextMap AppController::currentSelectedMap() const
{
    const auto profile = m_globalState.configViews().currentProfileProvider()->value();
    return profile ? profile->selectedMap : model::TextMap {};
}

model::ProxiesSortType AppController::proxiesSortType() const
{
    return m_globalState.config().proxiesStyle.sortType;
}

namespace {

// The measurement of one proxy, asked of the core over its link, and only of a core that runs the
// user's current configuration: the route's core, or one that runs another configuration, knows
// not the proxies shown, and its answers would mark them failed. A test that cannot be measured so
// ends as failed (-1, shown as a timeout), with the reason in the log: a proxy left without a
// value would look as if it was never tested.
class CoreLinkDelayClient final : public viewstate::CoreDelayClient {
public:
    // `epoch`: the owner's count of the user's configurations while the core runs the current
    // profile's, else 0. `why`: the reason no core runs the current profile, for the log.
    CoreLinkDelayClient(corelink::CoreController &core, std::function<std::uint64_t()> epoch,
        std::function<QString()> why, std::function<void(const QString &)> print)
        : m_core(core)
        , m_epoch(std::move(epoch))
        , m_why(std::move(why))
        , m_print(std::move(print))
    {
    }
    QCoro::Task<model::Delay> getDelay(QString url, QString proxyName) override
    {
        const std::uint64_t epoch = m_epoch();
        if (epoch == 0) {
            m_print(QStringLiteral("Delay test failed for ") + proxyName + QStringLiteral(": ") + m_why());
            co_return model::Delay {proxyName, url, -1};
        }
        auto measuring = m_core.getDelay(url, proxyName);
        model::Delay delay = co_await measuring;
        if (m_epoch() != epoch) {
            m_print(QStringLiteral("Delay test failed for ") + proxyName
                + QStringLiteral(": the core took another configuration while it measured"));
            co_return model::Delay {proxyName, url, -1};
        }
        co_return delay;
    }

private:
    corelink::CoreController &m_core;
    std::function<std::uint64_t()> m_epoch;
    std::function<QString()> m_why;
    std::function<void(const QString &)> m_print;
};

} // namespace

viewstate::CoreDelayClient &AppController::delayClient()
{
    if (!m_delayClient) {
        m_delayClient = std::make_unique<CoreLinkDelayClient>(
            m_globalState.coreController(),
            [this] { return coreRunsTheCurrentProfile() ? m_globalState.coreOwner().userEpoch() : 0; },
            [this] {
                switch (m_globalState.coreOwner().runs()) {
                case CoreOwner::Runs::nothing:
                    return QStringLiteral("no core runs a configuration");
                case CoreOwner::Runs::route:
                    return QStringLiteral("the core runs the panel's route, not the current profile");
                case CoreOwner::Runs::user:
                    break;
                }
                return QStringLiteral("the core runs another profile than the current one");
            },
            [this](const QString &text) { logDelayWarning(text); });
    }
    return *m_delayClient;
}

void AppController::logDelayWarning(const QString &text) const
{
    m_globalState.services().print().log(text, LogLevel::warning);
}

viewstate::ProxyDelayTester &AppController::proxyDelayTester()
{
    if (!m_proxyDelayTester) {
        m_proxyDelayTester = std::make_unique<viewstate::ProxyDelayTester>(*this, delayClient(),
            root().appState(), root().config(), [this](const QString &text) { logDelayWarning(text); });
    }
    return *m_proxyDelayTester;
}

viewstate::GroupDelayTest &AppController::groupDelayTest()
{
    if (!m_groupDelayTest) {
        m_groupDelayTest = std::make_unique<viewstate::GroupDelayTest>(
            *this, delayClient(), [this](const QString &text) { logDelayWarning(text); });
    }
    return *m_groupDelayTest;
}

QString AppController::getRealTestUrl(const std::optional<QString> &url) const
{
    if (url && !url->isEmpty()) {
        return *url;
    }
    return m_globalState.config().appSetting.testUrl;
}

std::optional<QString> AppController::getSelectedProxyName(const QString &groupName) const
{
    const auto &groups = m_globalState.appState().groups;
    const model::Group *group = model::getGroup(groups, groupName);
    if (!group) {
        return std::nullopt;
    }
    const auto profile = m_globalState.configViews().currentProfileProvider()->value();
    const QString chosen = profile ? profile->selectedMap.value(groupName) : QString();
    return group->getCurrentSelectedName(chosen);
}

int AppController::getProxiesColumns() const
{
    const double width = m_globalState.configViews().contentWidthProvider()->value();
    return viewstate::proxiesColumns(width, m_globalState.config().proxiesStyle.layout);
}

// ---- public IP, local address and network changes

void AppController::addCheckIpNumDebounce()
{
    m_globalState.debouncer().call(
        FunctionTag::addCheckIpNum, this, [this] { root().runTimeStates().checkIpNumProvider().add(); });
}

QCoro::Task<void> AppController::updateLocalIp()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto &localIp = root().runTimeStates().localIpProvider();
    localIp.set(std::nullopt);
    co_await m_globalState.clock().sleep(kLocalIpSettle, alive);
    alive.throwIfCancelled();
    localIp.set(util::getLocalIpAddress());
}

void AppController::handleConnectivityChanged()
{
    m_globalState.debouncer().call(
        FunctionTag::connectivityChanged, this,
        [this] {
            if (root().runTimeStates().coreStatusProvider().value() != model::CoreStatus::connected) {
                return;
            }
            auto &core = m_globalState.coreController();
            core.closeConnections();
            core.resetConnections();
        },
        kConnectivityDebounce);
}

} // namespace vantrel::app
