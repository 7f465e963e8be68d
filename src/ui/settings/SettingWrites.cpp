/*
 * Applies an edit to a copy of a container's current value and hands the copy back as the new one.
 * The writers for nested records stack: writeFallbackFilter goes through writeDns and that through
 * writePatch, so a change deep inside still arrives as one update of the patch. The edits are
 * captured by reference, so the containers must run them before the writer returns.
 */
#include "ui/settings/SettingWrites.h"

namespace vantrel::ui::settings {

namespace {

state::ConfigStates &statesOf(app::AppController &controller)
{
    return controller.root().configStates();
}

} // namespace

void writePatch(app::AppController &controller, const std::function<void(model::ClashConfig &)> &edit)
{
    statesOf(controller)
        .patchClashConfigProvider()
        .updateState([&edit](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            // The current value comes in as const; fields the edit leaves alone carry over from
            // this copy.
            model::ClashConfig next = config;
            edit(next);
            return next;
        });
}

void writeDns(app::AppController &controller, const std::function<void(model::Dns &)> &edit)
{
    writePatch(controller, [&edit](model::ClashConfig &config) {
        // The section is taken from the configuration being edited, so the other DNS fields keep
        // their current values.
        model::Dns dns = config.dns;
        edit(dns);
        config.dns = std::move(dns);
    });
}

// Three copies are nested here: the filter within the DNS section within the patch, each put back
// into the one around it.
void writeFallbackFilter(
    app::AppController &controller, const std::function<void(model::FallbackFilter &)> &edit)
{
    writeDns(controller, [&edit](model::Dns &dns) {
        model::FallbackFilter filter = dns.fallbackFilter;
        edit(filter);
        dns.fallbackFilter = std::move(filter);
    });
}

// Differs from writeTun in calling update instead of updateState; the edit itself is the same.
void setTun(app::AppController &controller, const std::function<void(model::Tun &)> &edit)
{
    statesOf(controller).patchClashConfigProvider().update([&edit](const model::ClashConfig &config) {
        model::ClashConfig next = config;
        model::Tun tun = config.tun;
        edit(tun);
        next.tun = std::move(tun);
        return next;
    });
}

void writeTun(app::AppController &controller, const std::function<void(model::Tun &)> &edit)
{
    writePatch(controller, [&edit](model::ClashConfig &config) {
        model::Tun tun = config.tun;
        edit(tun);
        config.tun = std::move(tun);
    });
}

void writeNetwork(app::AppController &controller, const std::function<void(model::NetworkProps &)> &edit)
{
    statesOf(controller).networkSettingProvider().updateState([&edit](const model::NetworkProps &props) {
        model::NetworkProps next = props;
        edit(next);
        return next;
    });
}

void writeAppSetting(
    app::AppController &controller, const std::function<void(model::AppSettingProps &)> &edit)
{
    statesOf(controller).appSettingProvider().updateState([&edit](const model::AppSettingProps &props) {
        model::AppSettingProps next = props;
        edit(next);
        return next;
    });
}

// Uses update, like setTun, where the network and application settings use updateState.
void setVpn(app::AppController &controller, const std::function<void(model::VpnProps &)> &edit)
{
    statesOf(controller).vpnSettingProvider().update([&edit](const model::VpnProps &props) {
        model::VpnProps next = props;
        edit(next);
        return next;
    });
}

} // namespace vantrel::ui::settings
