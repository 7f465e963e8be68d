#include "ui/settings/ConfigItems.h"

#include "async/UncaughtError.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/settings/PortDialog.h"
#include "ui/settings/SettingWrites.h"

#include <QPointer>
#include <QRegularExpression>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;
using model::ClashConfig;

state::PatchClashConfig &patchOf(app::AppController &controller)
{
    return controller.root().configStates().patchClashConfigProvider();
}

constexpr qint64 kDefaultKeepAlive = 30;

} // namespace

std::optional<QString> keepAliveIntervalError(const QString &text)
{
    const AppLocalizations &l = i18n::appLocalizations();
    if (text.isEmpty()) {
        return l.emptyTip(l.interval());
    }
    bool ok = false;
    text.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        return l.numberTip(l.interval());
    }
    return std::nullopt;
}

std::optional<QString> testUrlError(const QString &text)
{
    const AppLocalizations &l = i18n::appLocalizations();
    if (text.isEmpty()) {
        return l.emptyTip(l.testUrl());
    }
    // The scheme is matched as written: "HTTP://" is not taken.
    static const QRegularExpression scheme(QStringLiteral("^(http|https|ftp)://"));
    if (!scheme.match(text).hasMatch()) {
        return l.urlTip(l.testUrl());
    }
    return std::nullopt;
}

LogLevelItem::LogLevelItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("logLevelItem"));
    bind(
        patchOf(controller), [](const ClashConfig &config) { return config.logLevel; },
        [&controller](model::LogLevel level) {
            return RowView {
                enumOptionsOf<model::LogLevel>(i18n::appLocalizations().logLevel(), allOf<model::LogLevel>(),
                    level,
                    [&controller](model::LogLevel chosen) {
                        writePatch(controller, [chosen](ClashConfig &config) { config.logLevel = chosen; });
                    }),
                QString::fromStdString(model::enumName(level))};
        },
        {[](const AppLocalizations &l) { return l.logLevel(); }, {}, QStringLiteral("info_outline")});
}

KeepAliveIntervalItem::KeepAliveIntervalItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("keepAliveIntervalItem"));
    bind(
        patchOf(controller), [](const ClashConfig &config) { return config.keepAliveInterval; },
        [&controller](qint64 seconds) {
            const AppLocalizations &l = i18n::appLocalizations();
            return RowView {inputOf(
                                l.keepAliveIntervalDesc(), QString::number(seconds), keepAliveIntervalError,
                                [&controller](QString text) {
                                    // Only text the check took (or the reset value) comes back.
                                    const qint64 value = text.trimmed().toLongLong();
                                    writePatch(controller,
                                        [value](ClashConfig &config) { config.keepAliveInterval = value; });
                                },
                                l.seconds(), QString::number(kDefaultKeepAlive)),
                QString::number(seconds) + u' ' + l.seconds()};
        },
        {[](const AppLocalizations &l) { return l.keepAliveIntervalDesc(); }, {},
            QStringLiteral("timer_outlined")});
}

TestUrlItem::TestUrlItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("testUrlItem"));
    bind(
        controller.root().configStates().appSettingProvider(),
        [](const model::AppSettingProps &props) { return props.testUrl; },
        [&controller](const QString &url) {
            return RowView {inputOf(
                                i18n::appLocalizations().testUrl(), url, testUrlError,
                                [&controller](QString text) {
                                    writeAppSetting(controller,
                                        [&text](model::AppSettingProps &props) { props.testUrl = text; });
                                },
                                QString(), model::AppSettingProps {}.testUrl),
                url};
        },
        {[](const AppLocalizations &l) { return l.testUrl(); }, {}, QStringLiteral("timeline")});
}

PortItem::PortItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("portItem"));
    bind(
        patchOf(controller), [](const ClashConfig &config) { return config.mixedPort; },
        [](qint64 port) {
            return RowView {kit::Delegate {}, QString::number(port)};
        },
        {[](const AppLocalizations &l) { return l.port(); }, {}, QStringLiteral("adjust_outlined"),
            [this] { async::detach(handleShowPortDialog()); }});
}

QCoro::Task<void> PortItem::handleShowPortDialog()
{
    // The dialog writes the ports itself; what it closes with is not used.
    auto shown = kit::showCommonInputDialog(this, new PortDialog(m_controller));
    co_await shown;
}

HostsItem::HostsItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("hostsItem"));
    async::Clock &clock = controller.globalState().clock();
    bind(
        patchOf(controller), [](const ClashConfig &config) { return config.hosts; },
        [&controller, &clock](const model::TextMap &hosts) {
            // A full page on every layout: the list of hosts is long and wide.
            return RowView {mapEditorOf(QStringLiteral("Hosts"), hosts, clock, {std::nullopt, true},
                [&controller](model::TextMap edited) {
                    writePatch(
                        controller, [&edited](ClashConfig &config) { config.hosts = std::move(edited); });
                })};
        },
        {fixedText(QStringLiteral("Hosts")), [](const AppLocalizations &l) { return l.hostsDesc(); },
            QStringLiteral("view_list_outlined")});
}

Ipv6Item::Ipv6Item(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("ipv6Item"));
    bindPatchSwitch(
        *this, controller, [](const ClashConfig &config) { return config.ipv6; },
        [](ClashConfig &config, bool on) { config.ipv6 = on; },
        {fixedText(QStringLiteral("IPv6")), [](const AppLocalizations &l) { return l.ipv6Desc(); },
            QStringLiteral("water_outlined")});
}

AllowLanItem::AllowLanItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("allowLanItem"));
    bindPatchSwitch(
        *this, controller, [](const ClashConfig &config) { return config.allowLan; },
        [](ClashConfig &config, bool on) { config.allowLan = on; },
        {[](const AppLocalizations &l) { return l.allowLan(); },
            [](const AppLocalizations &l) { return l.allowLanDesc(); }, QStringLiteral("device_hub")});
}

UnifiedDelayItem::UnifiedDelayItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("unifiedDelayItem"));
    bindPatchSwitch(
        *this, controller, [](const ClashConfig &config) { return config.unifiedDelay; },
        [](ClashConfig &config, bool on) { config.unifiedDelay = on; },
        {[](const AppLocalizations &l) { return l.unifiedDelay(); },
            [](const AppLocalizations &l) { return l.unifiedDelayDesc(); },
            QStringLiteral("compress_outlined")});
}

AppendSystemDNSItem::AppendSystemDNSItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("appendSystemDnsItem"));
    bind(
        controller.root().configStates().networkSettingProvider(),
        [](const model::NetworkProps &props) { return props.appendSystemDns; },
        [&controller](bool on) {
            return RowView {switchOf(on, [&controller](bool value) {
                writeNetwork(
                    controller, [value](model::NetworkProps &props) { props.appendSystemDns = value; });
            })};
        },
        {[](const AppLocalizations &l) { return l.appendSystemDns(); },
            [](const AppLocalizations &l) { return l.appendSystemDnsTip(); },
            QStringLiteral("dns_outlined")});
}

FindProcessItem::FindProcessItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("findProcessItem"));
    bindPatchSwitch(
        *this, controller,
        [](const ClashConfig &config) { return config.findProcessMode == model::FindProcessMode::always; },
        [](ClashConfig &config, bool on) {
            config.findProcessMode = on ? model::FindProcessMode::always : model::FindProcessMode::off;
        },
        {[](const AppLocalizations &l) { return l.findProcessMode(); },
            [](const AppLocalizations &l) { return l.findProcessModeDesc(); },
            QStringLiteral("polymer_outlined")});
}

TcpConcurrentItem::TcpConcurrentItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("tcpConcurrentItem"));
    bindPatchSwitch(
        *this, controller, [](const ClashConfig &config) { return config.tcpConcurrent; },
        [](ClashConfig &config, bool on) { config.tcpConcurrent = on; },
        {[](const AppLocalizations &l) { return l.tcpConcurrent(); },
            [](const AppLocalizations &l) { return l.tcpConcurrentDesc(); },
            QStringLiteral("double_arrow_outlined")});
}

GeodataLoaderItem::GeodataLoaderItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("geodataLoaderItem"));
    bindPatchSwitch(
        *this, controller,
        [](const ClashConfig &config) {
            return config.geodataLoader == model::GeodataLoader::memconservative;
        },
        [](ClashConfig &config, bool on) {
            config.geodataLoader
                = on ? model::GeodataLoader::memconservative : model::GeodataLoader::standard;
        },
        {[](const AppLocalizations &l) { return l.geodataLoader(); },
            [](const AppLocalizations &l) { return l.geodataLoaderDesc(); }, QStringLiteral("memory")});
}

ExternalControllerItem::ExternalControllerItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("externalControllerItem"));
    bindPatchSwitch(
        *this, controller,
        [](const ClashConfig &config) {
            return config.externalController == model::ExternalControllerStatus::open;
        },
        [](ClashConfig &config, bool on) {
            config.externalController
                = on ? model::ExternalControllerStatus::open : model::ExternalControllerStatus::close;
        },
        {[](const AppLocalizations &l) { return l.externalController(); },
            [](const AppLocalizations &l) { return l.externalControllerDesc(); },
            QStringLiteral("api_outlined")});
}

QList<QWidget *> generalItems(app::AppController &controller)
{
    const QList<QWidget *> rows {new LogLevelItem(controller), new KeepAliveIntervalItem(controller),
        new TestUrlItem(controller), new PortItem(controller), new HostsItem(controller),
        new Ipv6Item(controller), new AllowLanItem(controller), new UnifiedDelayItem(controller),
        new AppendSystemDNSItem(controller), new FindProcessItem(controller),
        new TcpConcurrentItem(controller), new GeodataLoaderItem(controller),
        new ExternalControllerItem(controller)};
    return kit::generateSection(rows);
}

} // namespace vantrel::ui::settings
