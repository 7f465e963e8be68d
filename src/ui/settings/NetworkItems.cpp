#include "ui/settings/NetworkItems.h"

#include "ui/settings/SettingWrites.h"

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;

state::ConfigStates &configOf(app::AppController &controller)
{
    return controller.root().configStates();
}

} // namespace

SystemProxyItem::SystemProxyItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("systemProxyItem"));
    bind(
        configOf(controller).networkSettingProvider(),
        [](const model::NetworkProps &props) { return props.systemProxy; },
        [&controller](bool on) {
            return RowView {switchOf(on, [&controller](bool value) {
                writeNetwork(controller, [value](model::NetworkProps &props) { props.systemProxy = value; });
            })};
        },
        {[](const AppLocalizations &l) { return l.systemProxy(); },
            [](const AppLocalizations &l) { return l.systemProxyDesc(); }, QString()});
}

BypassDomainItem::BypassDomainItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("bypassDomainItem"));
    async::Clock &clock = controller.globalState().clock();
    bind(
        configOf(controller).networkSettingProvider(),
        [](const model::NetworkProps &props) { return props.bypassDomain; },
        [&controller, &clock](const QStringList &list) {
            return RowView {listEditorOf(i18n::appLocalizations().bypassDomain(), list, clock,
                {kListEditorWidth, false}, [&controller](QStringList edited) {
                    writeNetwork(controller,
                        [&edited](model::NetworkProps &props) { props.bypassDomain = std::move(edited); });
                })};
        },
        {[](const AppLocalizations &l) { return l.bypassDomain(); },
            [](const AppLocalizations &l) { return l.bypassDomainDesc(); }, QString()});
}

TUNItem::TUNItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("tunItem"));
    bind(
        configOf(controller).patchClashConfigProvider(),
        [](const model::ClashConfig &config) { return config.tun.enable; },
        [&controller](bool on) {
            return RowView {switchOf(on, [&controller](bool value) {
                setTun(controller, [value](model::Tun &tun) { tun.enable = value; });
            })};
        },
        {[](const AppLocalizations &l) { return l.tun(); },
            [](const AppLocalizations &l) { return l.tunDesc(); }, QString()});
}

TunStackItem::TunStackItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("tunStackItem"));
    bind(
        configOf(controller).patchClashConfigProvider(),
        [](const model::ClashConfig &config) { return config.tun.stack; },
        [&controller](model::TunStack stack) {
            return RowView {enumOptionsOf<model::TunStack>(i18n::appLocalizations().stackMode(),
                                allOf<model::TunStack>(), stack,
                                [&controller](model::TunStack chosen) {
                                    writeTun(controller, [chosen](model::Tun &tun) { tun.stack = chosen; });
                                }),
                QString::fromStdString(model::enumName(stack))};
        },
        {[](const AppLocalizations &l) { return l.stackMode(); }, {}, QString()});
}

VPNItem::VPNItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("vpnItem"));
    bind(
        configOf(controller).vpnSettingProvider(), [](const model::VpnProps &props) { return props.enable; },
        [&controller](bool on) {
            return RowView {switchOf(on, [&controller](bool value) {
                setVpn(controller, [value](model::VpnProps &props) { props.enable = value; });
            })};
        },
        {fixedText(QStringLiteral("VPN")), [](const AppLocalizations &l) { return l.vpnEnableDesc(); },
            QString()});
}

VpnSystemProxyItem::VpnSystemProxyItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("vpnSystemProxyItem"));
    bind(
        configOf(controller).vpnSettingProvider(),
        [](const model::VpnProps &props) { return props.systemProxy; },
        [&controller](bool on) {
            return RowView {switchOf(on, [&controller](bool value) {
                setVpn(controller, [value](model::VpnProps &props) { props.systemProxy = value; });
            })};
        },
        {[](const AppLocalizations &l) { return l.systemProxy(); },
            [](const AppLocalizations &l) { return l.systemProxyDesc(); }, QString()});
}

} // namespace vantrel::ui::settings
