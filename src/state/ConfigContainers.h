#pragma once

#include "model/Config.h"
#include "state/State.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vantrel::state {

// A setting group changed by a function of its current value, so that a
// screen changes one setting without overwriting the others.
template <typename T> class Setting final : public State<model::Config, T> {
public:
    using State<model::Config, T>::State;

    template <typename Function> bool updateState(Function &&function)
    {
        return this->update(std::forward<Function>(function));
    }
};

using AppSetting = Setting<model::AppSettingProps>;
using NetworkSetting = Setting<model::NetworkProps>;
using ThemeSetting = Setting<model::ThemeProps>;
using ProxiesStyleSetting = Setting<model::ProxiesStyle>;
using WindowSetting = Setting<model::WindowProps>;
using HotKeyActions = State<model::Config, decltype(model::Config::hotKeyActions)>;
using CurrentProfileId = State<model::Config, std::optional<QString>>;
using OverrideDns = State<model::Config, bool>;
using AppDAVSetting = State<model::Config, std::optional<model::DAV>>;
using VpnSetting = State<model::Config, model::VpnProps>;
using Rules = State<model::Config, decltype(model::Config::rules)>;

// The user's core settings laid over every profile.
class PatchClashConfig final : public State<model::Config, model::ClashConfig> {
public:
    using State::State;

    // A function that gives no configuration changes nothing.
    bool updateState(
        const std::function<std::optional<model::ClashConfig>(const model::ClashConfig &)> &function)
    {
        std::optional<model::ClashConfig> next = function(ref());
        return next && set(std::move(*next));
    }
};

// The profiles, in the user's order. Labels are kept unique so that the
// user can tell profiles apart; ids are what identify them.
class Profiles final : public State<model::Config, decltype(model::Config::profiles)> {
public:
    using List = decltype(model::Config::profiles);
    using State::State;

    // Replaces the profile with the same id, or appends it.
    void setProfile(model::Profile profile);
    // Replaces the profile with that id by the function's result; the label
    // is taken as given.
    void updateProfile(
        const QString &id, const std::function<model::Profile(const model::Profile &)> &function);
    // Only removes the entry: the caller deals with the current profile id
    // and the profile's file.
    void deleteProfileById(const QString &id);

private:
    std::optional<QString> getLabel(std::optional<QString> label, const QString &id) const;
};

// The override scripts. Labels are not made unique here; a caller that
// needs that asks isExits first.
class Scripts final : public State<model::Config, decltype(model::Config::scripts)> {
public:
    using State::State;

    void setScript(const model::Script &script);
    void del(const QString &id);
    bool isExits(const QString &label) const;
};

} // namespace vantrel::state
