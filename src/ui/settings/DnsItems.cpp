/*
 * Defines the rows of the DNS settings and the two sections that group them. Most rows only set an
 * object name and pass a pointer to one field, with their texts, to a shared helper that binds the
 * row to the stored configuration. The mode and the name server policy are bound by hand: one
 * function picks the value, another builds the row's view from it, and an edit goes back through
 * writeDns. The override switch stands apart, on a provider of its own. The sections create their
 * rows and hand them to SettingSection, which keeps them and lays them out.
 */
#include "ui/settings/DnsItems.h"

#include "ui/settings/SettingWrites.h"

#include <QVBoxLayout>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;
using model::Dns;
using model::FallbackFilter;

} // namespace

// This switch is not a field of Dns: its provider holds the bare bool, so the picking function
// returns the value as it is and the handler sets it directly. Both the view function and the
// handler keep a reference to the provider, which therefore has to outlive the row.
OverrideItem::OverrideItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("overrideDnsItem"));
    state::OverrideDns &overrideDns = controller.root().configStates().overrideDnsProvider();
    bind(
        overrideDns, [](bool on) { return on; },
        [&overrideDns](bool on) {
            return RowView {switchOf(on, [&overrideDns](bool value) { overrideDns.set(value); })};
        },
        {[](const AppLocalizations &l) { return l.overrideDns(); },
            [](const AppLocalizations &l) { return l.overrideDnsDesc(); }, QString()});
}

// The pointer to the field tells the helper which value the row stands for. A further switch on a
// bool field of Dns follows the same pattern: an object name, the pointer and the texts.
StatusItem::StatusItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsStatusItem"));
    bindDnsSwitch(*this, controller, &Dns::enable,
        {[](const AppLocalizations &l) { return l.status(); },
            [](const AppLocalizations &l) { return l.statusDesc(); }, QString()});
}

// The texts are the title, the description and a fixed string. The description is left empty here,
// as in the other rows that have a title only.
ListenItem::ListenItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsListenItem"));
    bindDnsText(*this, controller, &Dns::listen,
        {[](const AppLocalizations &l) { return l.listen(); }, {}, QString()});
}

UseHostsItem::UseHostsItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsUseHostsItem"));
    bindDnsSwitch(*this, controller, &Dns::useHosts,
        {[](const AppLocalizations &l) { return l.useHosts(); }, {}, QString()});
}

UseSystemHostsItem::UseSystemHostsItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsUseSystemHostsItem"));
    bindDnsSwitch(*this, controller, &Dns::useSystemHosts,
        {[](const AppLocalizations &l) { return l.useSystemHosts(); }, {}, QString()});
}

// Differs from the general Ipv6Item only in the case of its letters, yet it is another setting:
// this one is the ipv6 field inside the DNS settings. The title is a fixed text, the same in every
// language.
IPv6Item::IPv6Item(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsIpv6Item"));
    bindDnsSwitch(*this, controller, &Dns::ipv6, {fixedText(QStringLiteral("IPv6")), {}, QString()});
}

RespectRulesItem::RespectRulesItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsRespectRulesItem"));
    bindDnsSwitch(*this, controller, &Dns::respectRules,
        {[](const AppLocalizations &l) { return l.respectRules(); },
            [](const AppLocalizations &l) { return l.respectRulesDesc(); }, QString()});
}

// The title is fixed, while the description comes from the translations.
PreferH3Item::PreferH3Item(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsPreferH3Item"));
    bindDnsSwitch(*this, controller, &Dns::preferH3,
        {fixedText(QStringLiteral("PreferH3")), [](const AppLocalizations &l) { return l.preferH3Desc(); },
            QString()});
}

DnsModeItem::DnsModeItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsModeItem"));
    // An enum needs a list of options instead of a switch or a text field, so the row is bound
    // directly. Picking out the mode alone keeps the rest of the configuration out of the view
    // function.
    bind(
        controller.root().configStates().patchClashConfigProvider(),
        [](const model::ClashConfig &config) { return config.dns.enhancedMode; },
        [&controller](model::DnsMode mode) {
            // The options and the subtitle name the modes as the client does
            // (fakeIp); the core's own spelling is the runtime file's business.
            return RowView {enumOptionsOf<model::DnsMode>(i18n::appLocalizations().dnsMode(),
                                allOf<model::DnsMode>(), mode,
                                [&controller](model::DnsMode chosen) {
                                    // The change touches one field and leaves the other DNS
                                    // settings as they are. The chosen mode is captured by value,
                                    // so the change does not depend on the handler's argument.
                                    writeDns(controller, [chosen](Dns &dns) { dns.enhancedMode = chosen; });
                                }),
                QString::fromStdString(model::enumName(mode))};
        },
        {[](const AppLocalizations &l) { return l.dnsMode(); }, {}, QString()});
}

FakeIpRangeItem::FakeIpRangeItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsFakeIpRangeItem"));
    bindDnsText(*this, controller, &Dns::fakeIpRange,
        {[](const AppLocalizations &l) { return l.fakeipRange(); }, {}, QString()});
}

// The value is a list, so the row goes through the list helper, as the name server and fallback
// rows below do.
FakeIpFilterItem::FakeIpFilterItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsFakeIpFilterItem"));
    bindDnsList(*this, controller, &Dns::fakeIpFilter,
        {[](const AppLocalizations &l) { return l.fakeipFilter(); }, {}, QString()});
}

DefaultNameserverItem::DefaultNameserverItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsDefaultNameserverItem"));
    bindDnsList(*this, controller, &Dns::defaultNameserver,
        {[](const AppLocalizations &l) { return l.defaultNameserver(); },
            [](const AppLocalizations &l) { return l.defaultNameserverDesc(); }, QString()});
}

NameserverPolicyItem::NameserverPolicyItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsNameserverPolicyItem"));
    // The map editor needs a clock, which the other rows here do not ask for. It is kept by
    // reference in the view function, so it has to live as long as the row.
    async::Clock &clock = controller.globalState().clock();
    bind(
        controller.root().configStates().patchClashConfigProvider(),
        [](const model::ClashConfig &config) { return config.dns.nameserverPolicy; },
        [&controller, &clock](const model::TextMap &policy) {
            // The editor starts from the stored policy and returns a whole map. That map replaces
            // the old one instead of being merged into it, so an entry removed in the editor is
            // gone from the setting too.
            return RowView {mapEditorOf(i18n::appLocalizations().nameserverPolicy(), policy, clock,
                {kListEditorWidth, false}, [&controller](model::TextMap edited) {
                    // The change borrows the edited map by reference and moves it out. It
                    // therefore relies on writeDns running it once, before this handler returns.
                    writeDns(controller, [&edited](Dns &dns) { dns.nameserverPolicy = std::move(edited); });
                })};
        },
        {[](const AppLocalizations &l) { return l.nameserverPolicy(); },
            [](const AppLocalizations &l) { return l.nameserverPolicyDesc(); }, QString()});
}

NameserverItem::NameserverItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsNameserverItem"));
    bindDnsList(*this, controller, &Dns::nameserver,
        {[](const AppLocalizations &l) { return l.nameserver(); },
            [](const AppLocalizations &l) { return l.nameserverDesc(); }, QString()});
}

FallbackItem::FallbackItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsFallbackItem"));
    bindDnsList(*this, controller, &Dns::fallback,
        {[](const AppLocalizations &l) { return l.fallback(); },
            [](const AppLocalizations &l) { return l.fallbackDesc(); }, QString()});
}

ProxyServerNameserverItem::ProxyServerNameserverItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("dnsProxyServerNameserverItem"));
    bindDnsList(*this, controller, &Dns::proxyServerNameserver,
        {[](const AppLocalizations &l) { return l.proxyNameserver(); },
            [](const AppLocalizations &l) { return l.proxyNameserverDesc(); }, QString()});
}

// From here on the rows edit fields of FallbackFilter, not of Dns, so they use the fallback
// helpers and object names that begin with fallback.
GeoipItem::GeoipItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("fallbackGeoipItem"));
    bindFallbackSwitch(
        *this, controller, &FallbackFilter::geoip, {fixedText(QStringLiteral("Geoip")), {}, QString()});
}

GeoipCodeItem::GeoipCodeItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("fallbackGeoipCodeItem"));
    bindFallbackText(*this, controller, &FallbackFilter::geoipCode,
        {[](const AppLocalizations &l) { return l.geoipCode(); }, {}, QString()});
}

GeositeItem::GeositeItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("fallbackGeositeItem"));
    bindFallbackList(
        *this, controller, &FallbackFilter::geosite, {fixedText(QStringLiteral("Geosite")), {}, QString()});
}

IpcidrItem::IpcidrItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("fallbackIpcidrItem"));
    bindFallbackList(*this, controller, &FallbackFilter::ipcidr,
        {[](const AppLocalizations &l) { return l.ipcidr(); }, {}, QString()});
}

DomainItem::DomainItem(app::AppController &controller, QWidget *parent)
    : SettingRow(parent)
{
    setObjectName(QStringLiteral("fallbackDomainItem"));
    bindFallbackList(*this, controller, &FallbackFilter::domain,
        {[](const AppLocalizations &l) { return l.domain(); }, {}, QString()});
}

// The rows come in without a parent. Adding the parts to the column puts them under this widget,
// which then owns them, while m_rows keeps plain pointers to the rows in the order given.
SettingSection::SettingSection(QList<SettingRow *> rows, i18n::TextOf title, QWidget *parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A list of SettingRow pointers does not convert to a list of QWidget pointers, so it is
    // copied element by element. m_rows itself stays as it is.
    const QList<QWidget *> widgets(m_rows.begin(), m_rows.end());
    for (QWidget *part : settingSection(widgets, std::move(title))) {
        column->addWidget(part);
    }
}

// The braces are evaluated from left to right, so the order written here is both the order of
// creation and the order handed to the section. A new DNS row has to be entered here to appear.
// OverrideItem is not part of this section and is placed separately.
DnsOptions::DnsOptions(app::AppController &controller, QWidget *parent)
    : SettingSection(
        {new StatusItem(controller), new ListenItem(controller), new UseHostsItem(controller),
            new UseSystemHostsItem(controller), new IPv6Item(controller), new RespectRulesItem(controller),
            new PreferH3Item(controller), new DnsModeItem(controller), new FakeIpRangeItem(controller),
            new FakeIpFilterItem(controller), new DefaultNameserverItem(controller),
            new NameserverPolicyItem(controller), new NameserverItem(controller),
            new FallbackItem(controller), new ProxyServerNameserverItem(controller)},
        [](const AppLocalizations &l) { return l.options(); }, parent)
{
    setObjectName(QStringLiteral("dnsOptions"));
}

// Works like DnsOptions, with the five rows of the fallback filter under a title of their own.
FallbackFilterOptions::FallbackFilterOptions(app::AppController &controller, QWidget *parent)
    : SettingSection(
        {new GeoipItem(controller), new GeoipCodeItem(controller), new GeositeItem(controller),
            new IpcidrItem(controller), new DomainItem(controller)},
        [](const AppLocalizations &l) { return l.fallbackFilter(); }, parent)
{
    setObjectName(QStringLiteral("fallbackFilterOptions"));
}

} // namespace vantrel::ui::settings
