#pragma once

#include "model/Config.h"
#include "state/ConfigContainers.h"

namespace vantrel::state {

// Every container of the configuration, one per field, living as long as
// the configuration they stand for. Each writes only its own field and reads
// the latest configuration before it does, so changes made through
// different containers never undo each other.
class ConfigStates final {
public:
    explicit ConfigStates(Store<model::Config> &store);
    ConfigStates(const ConfigStates &) = delete;
    ConfigStates &operator=(const ConfigStates &) = delete;

    AppSetting &appSettingProvider() { return m_appSetting; }
    Profiles &profilesProvider() { return m_profiles; }
    HotKeyActions &hotKeyActionsProvider() { return m_hotKeyActions; }
    CurrentProfileId &currentProfileIdProvider() { return m_currentProfileId; }
    OverrideDns &overrideDnsProvider() { return m_overrideDns; }
    AppDAVSetting &appDAVSettingProvider() { return m_appDAVSetting; }
    NetworkSetting &networkSettingProvider() { return m_networkSetting; }
    VpnSetting &vpnSettingProvider() { return m_vpnSetting; }
    ThemeSetting &themeSettingProvider() { return m_themeSetting; }
    ProxiesStyleSetting &proxiesStyleSettingProvider() { return m_proxiesStyleSetting; }
    WindowSetting &windowSettingProvider() { return m_windowSetting; }
    PatchClashConfig &patchClashConfigProvider() { return m_patchClashConfig; }
    Scripts &scriptsProvider() { return m_scripts; }
    Rules &rulesProvider() { return m_rules; }

private:
    AppSetting m_appSetting;
    Profiles m_profiles;
    HotKeyActions m_hotKeyActions;
    CurrentProfileId m_currentProfileId;
    OverrideDns m_overrideDns;
    AppDAVSetting m_appDAVSetting;
    NetworkSetting m_networkSetting;
    VpnSetting m_vpnSetting;
    ThemeSetting m_themeSetting;
    ProxiesStyleSetting m_proxiesStyleSetting;
    WindowSetting m_windowSetting;
    PatchClashConfig m_patchClashConfig;
    Scripts m_scripts;
    Rules m_rules;
};

} // namespace vantrel::state
