#pragma once

#include "model/AppSettings.h"
#include "model/ClashConfig.h"
#include "model/CommonRecords.h"
#include "model/Profile.h"
#include "model/Rules.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace vantrel::model {

// The client's persisted configuration. Every settings change replaces it
// whole, so its lists are shared on copy rather than copied with it.
struct Config {
    AppSettingProps appSetting;
    QList<Profile> profiles;
    QList<HotKeyAction> hotKeyActions;
    std::optional<QString> currentProfileId;
    bool overrideDns = false;
    std::optional<DAV> dav;
    NetworkProps networkProps;
    VpnProps vpnProps;
    ThemeProps themeProps = defaultThemeProps();
    ProxiesStyle proxiesStyle;
    WindowProps windowProps;
    ClashConfig patchClashConfig;
    QList<Script> scripts;
    QList<Rule> rules;
    // Access key of the core's external controller, made when the controller
    // is first opened and stored sealed like every other secret.
    SecretText controllerSecret;

    bool operator==(const Config &) const = default;

    static Config fromJson(const Json &j);
    // Folds older stored forms (top-level per-application list, nested
    // script list) into the object, then reads it.
    static Config compatibleFromJson(Json j);
    Json toJson() const;

    const Profile *currentProfile() const
    {
        const auto it = std::find_if(profiles.cbegin(), profiles.cend(),
            [&](const Profile &profile) { return currentProfileId && profile.id == *currentProfileId; });
        return it == profiles.cend() ? nullptr : &*it;
    }
};

// What start-up gets from the stored configuration text.
struct ConfigLoad {
    Config config;
    // The stored text could not be read: the client runs on defaults this
    // time, must not clean up profile files it cannot attribute, and tells
    // the user (cacheCorrupt).
    bool corrupt = false;
    QString error;
    // Where the unreadable text was kept, byte for byte; empty if it could not
    // be. Filled by whoever keeps it (the preference layer).
    QString backupPath;
};

// Reads the text stored under "config" (absent: factory configuration); an
// unreadable text gives the defaults marked corrupt with the reason.
ConfigLoad readStoredConfig(const std::optional<QByteArray> &text);

// Older files lack the key, and a value that is no text is dropped: a new
// secret is then made rather than the whole configuration refused.
SecretText readControllerSecret(const Json &j);

template <> struct RecordTraits<Config> {
    static constexpr std::string_view name = "Config";
    static constexpr auto fields = std::make_tuple(field("appSetting", &Config::appSetting),
        field("profiles", &Config::profiles), field("hotKeyActions", &Config::hotKeyActions),
        field("currentProfileId", &Config::currentProfileId), field("overrideDns", &Config::overrideDns),
        field("dav", &Config::dav), field("networkProps", &Config::networkProps),
        field("vpnProps", &Config::vpnProps), tolerant(field("themeProps", &Config::themeProps)),
        field("proxiesStyle", &Config::proxiesStyle), field("windowProps", &Config::windowProps),
        field("patchClashConfig", &Config::patchClashConfig), field("scripts", &Config::scripts),
        field("rules", &Config::rules),
        withReader(field("controllerSecret", &Config::controllerSecret), &readControllerSecret));
};

} // namespace vantrel::model
