#pragma once

#include "model/CommonRecords.h"
#include "model/Config.h"
#include "model/CoreLinkRecords.h"
#include "model/Enums.h"
#include "state/Derived.h"
#include "state/Family.h"
#include "state/StateRoot.h"
#include "viewstate/ScreenStates.h"
#include "viewstate/SetupState.h"
#include "viewstate/Tuples.h"

#include <QString>

#include <memory>
#include <optional>

namespace vantrel::viewstate {

template <typename T> using DerivedHandle = std::shared_ptr<state::Derived<T>>;

// The derived values of the configuration, the current profile and what is
// sent to the core. Each exists while somebody holds its handle and is
// computed afresh from the containers after that; equal arguments of a
// family share one value.
class ConfigViewStates final {
public:
    explicit ConfigViewStates(state::StateRoot &root);
    ConfigViewStates(const ConfigViewStates &) = delete;
    ConfigViewStates &operator=(const ConfigViewStates &) = delete;

    DerivedHandle<model::Config> configStateProvider() { return m_configState.get(); }
    DerivedHandle<std::optional<model::Profile>> currentProfileProvider() { return m_currentProfile.get(); }
    DerivedHandle<std::optional<model::Profile>> profileProvider(const QString &id)
    {
        return m_profile.get(id);
    }
    DerivedHandle<std::optional<model::Overwrite>> profileOverwriteProvider(const QString &id)
    {
        return m_profileOverwrite.get(id);
    }
    DerivedHandle<model::TextMap> selectedMapProvider() { return m_selectedMap.get(); }
    DerivedHandle<util::OrderedSet<QString>> unfoldSetProvider() { return m_unfoldSet.get(); }
    DerivedHandle<model::HotKeyAction> getHotKeyActionProvider(model::HotAction action)
    {
        return m_hotKeyAction.get(action);
    }
    DerivedHandle<SetupState> setupStateProvider(const QString &id) { return m_setupState.get(id); }
    // The current profile id, the user's DNS while it overrides the
    // profile's (none while the override is off) and whether system DNS is
    // appended: a change of any of them applies the profile again. With the
    // override off a DNS edit is only stored; it reaches the core with the
    // next apply.
    using NeedSetup = VM3<std::optional<QString>, std::optional<model::Dns>, bool>;
    DerivedHandle<NeedSetup> needSetupProvider() { return m_needSetup.get(); }
    DerivedHandle<model::UpdateParams> updateParamsProvider() { return m_updateParams.get(); }
    DerivedHandle<bool> isStartProvider() { return m_isStart.get(); }
    DerivedHandle<ProxyState> proxyStateProvider() { return m_proxyState.get(); }
    DerivedHandle<VM2<bool, bool>> autoSetSystemDnsStateProvider() { return m_autoSetSystemDnsState.get(); }
    DerivedHandle<double> contentWidthProvider() { return m_contentWidth.get(); }

    state::StateRoot &root() { return m_root; }

private:
    state::StateRoot &m_root;
    state::Single<state::Derived<model::Config>> m_configState;
    state::Single<state::Derived<std::optional<model::Profile>>> m_currentProfile;
    state::Family<QString, state::Derived<std::optional<model::Profile>>> m_profile;
    state::Family<QString, state::Derived<std::optional<model::Overwrite>>> m_profileOverwrite;
    state::Single<state::Derived<model::TextMap>> m_selectedMap;
    state::Single<state::Derived<util::OrderedSet<QString>>> m_unfoldSet;
    state::Family<model::HotAction, state::Derived<model::HotKeyAction>> m_hotKeyAction;
    state::Family<QString, state::Derived<SetupState>> m_setupState;
    state::Single<state::Derived<NeedSetup>> m_needSetup;
    state::Single<state::Derived<model::UpdateParams>> m_updateParams;
    state::Single<state::Derived<bool>> m_isStart;
    state::Single<state::Derived<ProxyState>> m_proxyState;
    state::Single<state::Derived<VM2<bool, bool>>> m_autoSetSystemDnsState;
    state::Single<state::Derived<double>> m_contentWidth;
};

} // namespace vantrel::viewstate
