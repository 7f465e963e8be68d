/*
 * Ties each configuration container to one field of the same store through a lens, which picks the
 * part of Config that the container reads and replaces.
 */
#include "state/ConfigStates.h"

namespace vantrel::state {

using model::Config;

// Members are initialised in the order the class declares them, whatever the order here, so a new
// container belongs at the same place in both lists.
ConfigStates::ConfigStates(Store<Config> &store)
    : m_appSetting(store, fieldLens(&Config::appSetting))
    , m_profiles(store, fieldLens(&Config::profiles))
    , m_hotKeyActions(store, fieldLens(&Config::hotKeyActions))
    , m_currentProfileId(store, fieldLens(&Config::currentProfileId))
    , m_overrideDns(store, fieldLens(&Config::overrideDns))
    , m_appDAVSetting(store, fieldLens(&Config::dav))
    , m_networkSetting(store, fieldLens(&Config::networkProps))
    , m_vpnSetting(store, fieldLens(&Config::vpnProps))
    , m_themeSetting(store, fieldLens(&Config::themeProps))
    , m_proxiesStyleSetting(store, fieldLens(&Config::proxiesStyle))
    , m_windowSetting(store, fieldLens(&Config::windowProps))
    , m_patchClashConfig(store, fieldLens(&Config::patchClashConfig))
    , m_scripts(store, fieldLens(&Config::scripts))
    , m_rules(store, fieldLens(&Config::rules))
{
}

} // namespace vantrel::state
