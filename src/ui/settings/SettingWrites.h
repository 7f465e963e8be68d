#pragma once

#include "app/AppController.h"

#include <functional>

namespace vantrel::ui::settings {

// The roads by which the settings rows write: each hands its container a
// copy of the current value with the one field the edit changes, so a row
// never overwrites what another row wrote.

// Through the core-settings patch's updateState.
void writePatch(app::AppController &controller, const std::function<void(model::ClashConfig &)> &edit);
// A field of the DNS section, copied inside a copy of the patch.
void writeDns(app::AppController &controller, const std::function<void(model::Dns &)> &edit);
// A field of the fallback filter, one level deeper still.
void writeFallbackFilter(
    app::AppController &controller, const std::function<void(model::FallbackFilter &)> &edit);
// A TUN field by the patch's plain update, the road the dashboard's TUN
// switch takes too.
void setTun(app::AppController &controller, const std::function<void(model::Tun &)> &edit);
// A TUN field through updateState.
void writeTun(app::AppController &controller, const std::function<void(model::Tun &)> &edit);
void writeNetwork(app::AppController &controller, const std::function<void(model::NetworkProps &)> &edit);
void writeAppSetting(
    app::AppController &controller, const std::function<void(model::AppSettingProps &)> &edit);
// The VPN settings by the container's plain update.
void setVpn(app::AppController &controller, const std::function<void(model::VpnProps &)> &edit);

} // namespace vantrel::ui::settings
