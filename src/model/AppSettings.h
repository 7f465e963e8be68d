/*
 * Defines the settings records, their factory values and the tables that tie each stored key to a
 * member. A default-constructed record holds the factory settings, given by the member
 * initialisers. The RecordTraits specialisations at the end describe the stored form, and some
 * rows name a reader of their own that replaces an unusable value with a default. A member and its
 * row therefore have to be changed together, along with any default the row's reader carries.
 */
#pragma once

#include "model/Enums.h"
#include "model/FieldTable.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel::model {

// The names of the values matter beyond this header: schemeVariant() in the layout code looks up
// the colour engine's variant by the SchemeVariant name, so renaming a value on one side breaks
// that lookup.
VANTREL_ENUM(ThemeMode, system, light, dark)
VANTREL_ENUM(SchemeVariant, tonalSpot, fidelity, monochrome, neutral, vibrant, expressive, content, rainbow,
    fruitSalad)

std::vector<DashboardWidget> defaultDashboardWidgets();
// Any bad element gives the whole default card list; an empty list stays empty.
std::vector<DashboardWidget> dashboardWidgetsSafeFormJson(const Json &j);

// Application-wide settings. A new member joins the comparison by itself but needs its own row in
// RecordTraits to have a stored key.
struct AppSettingProps {
    std::optional<QString> locale;
    // The same function supplies the fallback for a stored list with a bad element, so a new
    // record and a repaired one show the same cards.
    std::vector<DashboardWidget> dashboardWidgets = defaultDashboardWidgets();
    bool onlyStatisticsProxy = false;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool openLogs = false;
    bool openProxies = false;
    bool openProfiles = false;
    bool openRequests = false;
    bool openConnections = false;
    bool closeConnections = true;
    QString testUrl = QStringLiteral("https://www.gstatic.com/generate_204");
    bool isAnimateToPage = true;
    bool autoCheckUpdate = true;
    bool showLabel = true;
    bool disclaimerAccepted = false;
    bool minimizeOnExit = true;
    bool hidden = false;
    bool developerMode = false;
    // Keep this equal to the fallback in tolerantRecoveryStrategy, or an unreadable value would
    // give something other than the factory setting.
    RecoveryStrategy recoveryStrategy = RecoveryStrategy::compatible;
    bool showTrayTitle = false;

    bool operator==(const AppSettingProps &) const = default;
};

QStringList defaultBypassDomain();

// The systemProxy here is separate from the one in VpnProps; setting one leaves the other as it
// is.
struct NetworkProps {
    bool systemProxy = true;
    QStringList bypassDomain = defaultBypassDomain();
    RouteMode routeMode = RouteMode::config;
    // The row for this member reads with tolerantBool<true>, so a change of this default has to be
    // made there too.
    bool autoSetSystemDns = true;
    bool appendSystemDns = false;

    bool operator==(const NetworkProps &) const = default;
};

// The two lists are held apart, so changing the mode discards neither of them.
struct AccessControl {
    bool enable = false;
    AccessControlMode mode = AccessControlMode::rejectSelected;
    QStringList acceptList;
    QStringList rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;
    bool isFilterNonInternetApp = true;

    bool operator==(const AccessControl &) const = default;
};

// The comparison goes down into accessControl, so a change to one of its lists alone makes two
// VpnProps unequal.
struct VpnProps {
    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = false;
    bool allowBypass = true;
    bool dnsHijacking = false;
    AccessControl accessControl;

    bool operator==(const VpnProps &) const = default;
};

// The factor is held apart from the switch: with enable false and scale 1.2, the 1.2 is still
// there when enable turns true again.
struct TextScale {
    bool enable = false;
    double scale = 1.0;

    bool operator==(const TextScale &) const = default;
};

std::vector<qint64> defaultPrimaryColors();

struct ThemeProps {
    // A stored group without the key has no colour (the system accent is
    // used), unlike the factory record.
    std::optional<qint64> primaryColor = 0xFF4A90E2;
    std::vector<qint64> primaryColors = defaultPrimaryColors();
    ThemeMode themeMode = ThemeMode::system;
    SchemeVariant schemeVariant = SchemeVariant::content;
    bool pureBlack = false;
    TextScale textScale;

    bool operator==(const ThemeProps &) const = default;
};

// Returns a shared constant record, including its factory primary colour; copy it to make a
// changed version.
const ThemeProps &defaultThemeProps();

struct ProxiesStyle {
    ProxiesType type = ProxiesType::tab;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
    ProxyCardType cardType = ProxyCardType::expand;

    bool operator==(const ProxiesStyle &) const = default;
};

// A width or height of 0 stands for no stored size, so use size() instead of the raw members when
// a usable size is needed.
struct WindowProps {
    double width = 0;
    double height = 0;
    // Optional because 0 is a real position at the screen edge and could not also mean that none
    // is stored.
    std::optional<double> top;
    std::optional<double> left;

    bool operator==(const WindowProps &) const = default;

    // The stored size, or 945 x 690 when it is empty.
    QSizeF size() const;
};

namespace detail {
// Fields that nothing reads are read tolerantly: a value of the wrong kind
// must not cost the user the whole stored configuration.
template <bool Default> bool tolerantBool(const Json &j)
{
    // Only a JSON true or false counts: a stored 1 or "true" gives Default. The template argument
    // repeats the member's initialiser and must follow it when that changes.
    return j.is_boolean() ? j.get<bool>() : Default;
}
// Gives compatible for a value that is not a string and for a name that is not in the enum,
// instead of failing the read.
RecoveryStrategy tolerantRecoveryStrategy(const Json &j);
} // namespace detail

// Three kinds of row stand here. Plain rows use the ordinary reading, the tolerant ones turn a
// wrong kind of value into the default, and dashboardWidgets forgives bad elements but not a value
// that is no list.
template <> struct RecordTraits<AppSettingProps> {
    using A = AppSettingProps;
    static constexpr std::string_view name = "AppSettingProps";
    // The quoted keys are the stored format and are independent of the member names. Renaming a
    // member is harmless, but a changed key no longer finds values stored under the old one.
    static constexpr auto fields = std::make_tuple(field("locale", &A::locale),
        withReader(field("dashboardWidgets", &A::dashboardWidgets), &dashboardWidgetsSafeFormJson),
        withReader(field("onlyStatisticsProxy", &A::onlyStatisticsProxy), &detail::tolerantBool<false>),
        field("autoLaunch", &A::autoLaunch), field("silentLaunch", &A::silentLaunch),
        field("autoRun", &A::autoRun), field("openLogs", &A::openLogs), field("openProxies", &A::openProxies),
        field("openProfiles", &A::openProfiles), field("openRequests", &A::openRequests),
        field("openConnections", &A::openConnections), field("closeConnections", &A::closeConnections),
        field("testUrl", &A::testUrl), field("isAnimateToPage", &A::isAnimateToPage),
        field("autoCheckUpdate", &A::autoCheckUpdate), field("showLabel", &A::showLabel),
        withReader(field("disclaimerAccepted", &A::disclaimerAccepted), &detail::tolerantBool<false>),
        field("minimizeOnExit", &A::minimizeOnExit),
        withReader(field("hidden", &A::hidden), &detail::tolerantBool<false>),
        field("developerMode", &A::developerMode),
        withReader(field("recoveryStrategy", &A::recoveryStrategy), &detail::tolerantRecoveryStrategy),
        field("showTrayTitle", &A::showTrayTitle));
};

// Only autoSetSystemDns has a tolerant reader, with true as its fallback to match the member's
// initialiser.
template <> struct RecordTraits<NetworkProps> {
    static constexpr std::string_view name = "NetworkProps";
    static constexpr auto fields = std::make_tuple(field("systemProxy", &NetworkProps::systemProxy),
        field("bypassDomain", &NetworkProps::bypassDomain), field("routeMode", &NetworkProps::routeMode),
        withReader(field("autoSetSystemDns", &NetworkProps::autoSetSystemDns), &detail::tolerantBool<true>),
        field("appendSystemDns", &NetworkProps::appendSystemDns));
};

template <> struct RecordTraits<AccessControl> {
    static constexpr std::string_view name = "AccessControl";
    static constexpr auto fields = std::make_tuple(field("enable", &AccessControl::enable),
        field("mode", &AccessControl::mode), field("acceptList", &AccessControl::acceptList),
        field("rejectList", &AccessControl::rejectList), field("sort", &AccessControl::sort),
        field("isFilterSystemApp", &AccessControl::isFilterSystemApp),
        field("isFilterNonInternetApp", &AccessControl::isFilterNonInternetApp));
};

// The accessControl row holds a whole record, described by its own table above; keep that
// specialisation declared before this one.
template <> struct RecordTraits<VpnProps> {
    static constexpr std::string_view name = "VpnProps";
    static constexpr auto fields
        = std::make_tuple(field("enable", &VpnProps::enable), field("systemProxy", &VpnProps::systemProxy),
            field("ipv6", &VpnProps::ipv6), field("allowBypass", &VpnProps::allowBypass),
            field("dnsHijacking", &VpnProps::dnsHijacking), field("accessControl", &VpnProps::accessControl));
};

template <> struct RecordTraits<TextScale> {
    static constexpr std::string_view name = "TextScale";
    static constexpr auto fields
        = std::make_tuple(field("enable", &TextScale::enable), field("scale", &TextScale::scale));
};

// Absent::reset is what sets primaryColor apart: a stored group without that key ends with no
// colour, whereas a default-constructed ThemeProps has 0xFF4A90E2. Without it the two cases could
// not differ.
template <> struct RecordTraits<ThemeProps> {
    static constexpr std::string_view name = "ThemeProps";
    static constexpr auto fields
        = std::make_tuple(field("primaryColor", &ThemeProps::primaryColor, Absent::reset),
            field("primaryColors", &ThemeProps::primaryColors), field("themeMode", &ThemeProps::themeMode),
            field("schemeVariant", &ThemeProps::schemeVariant), field("pureBlack", &ThemeProps::pureBlack),
            field("textScale", &ThemeProps::textScale));
};

template <> struct RecordTraits<ProxiesStyle> {
    static constexpr std::string_view name = "ProxiesStyle";
    static constexpr auto fields = std::make_tuple(field("type", &ProxiesStyle::type),
        field("sortType", &ProxiesStyle::sortType), field("layout", &ProxiesStyle::layout),
        field("iconStyle", &ProxiesStyle::iconStyle), field("cardType", &ProxiesStyle::cardType));
};

// The top and left members are already empty in a new record, so their rows need no Absent::reset.
template <> struct RecordTraits<WindowProps> {
    static constexpr std::string_view name = "WindowProps";
    static constexpr auto fields
        = std::make_tuple(field("width", &WindowProps::width), field("height", &WindowProps::height),
            field("top", &WindowProps::top), field("left", &WindowProps::left));
};

} // namespace vantrel::model
