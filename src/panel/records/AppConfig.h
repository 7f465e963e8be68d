#pragma once

#include "model/EnumInfo.h"
#include "model/FieldTable.h"
#include "panel/records/PanelValues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::model {

// Kind of the support chat; the stored text is the member name.
VANTREL_ENUM(ChatType, crisp, tawkto, chatwoot, none)
// Kind of the panel; selects the request variants of the panel API.
VANTREL_ENUM(PanelType, v2board, xboard)

} // namespace vantrel::model

namespace vantrel::panel {

using Json = model::Json;
using model::ChatType;
using model::PanelType;

// null, or a text that is not one of the known kinds after trimming and
// lower-casing, gives none.
ChatType chatTypeFromString(const std::optional<QString> &text);
// xboard exactly for "xboard" (case-sensitive), otherwise v2board.
PanelType panelTypeFromName(const QString &name);

struct CarouselItem {
    QString imageUrl;

    bool operator==(const CarouselItem &) const = default;

    static CarouselItem fromJson(const Json &json);
    Json toJson() const;
};

// The remote app configuration the provider publishes: API hosts, discovery
// domains, fallback links, support chat, screen links and switches.
struct AppConfig {
    QString authentication;
    QString hostSource;
    QString customer;
    ChatType chatType = ChatType::none;
    // As published; cleaned only when used (normalizedChatLink).
    QString chatLink;
    QString inviteLink;
    QString updateUrl;
    bool notice = false;
    qint64 exchange = 0;
    // Kept exactly as given; see panelTypeFromName.
    QString panelType = QStringLiteral("v2board");
    bool trafficDetails = false;
    bool onlineTicket = false;
    QStringList hosts;
    QStringList dnsTxtDomains;
    // Filtered: supported share links only, at most 30, each ≤ 2048 characters.
    QStringList fallbackProxies;
    QList<CarouselItem> carousel;
    QStringList campusHosts;
    bool preferEncrypt = false;
    QString logo;
    QString description;

    bool operator==(const AppConfig &) const = default;

    // Throws model::ReadError when a member has a JSON kind it does not
    // accept; the caller then treats the whole document as unusable.
    static AppConfig fromJson(const Json &json);
    Json toJson() const;

    std::optional<QString> primaryHost() const;
    QString normalizedChatLink() const;
    bool hasOnlineSupport() const;
    PanelType panelKind() const { return panelTypeFromName(panelType); }

    // The cleaned support-chat link, or "".
    static QString normalizeChatLink(ChatType type, const QString &link);
};

// The one place where API base URLs are validated and de-duplicated.
namespace ApiHostUtils {
// http or https with a non-blank host; paths, queries, ports and trailing
// slashes are allowed.
bool isValidApiHost(const QString &text);
// Trimmed, valid, exact duplicates dropped; nothing else is rewritten.
QStringList normalizeAndDedupeApiHosts(const QStringList &hosts);
} // namespace ApiHostUtils

namespace appconfig {
// The string-list rule of the configuration's list members.
QStringList parseStringList(const Json &value);
QStringList parseFallbackProxies(const Json &value);
bool isSupportedFallbackProxyLink(const QString &link);
std::optional<QString> tryAddHttpsScheme(const QString &text);
bool isValidChatwootLink(const QString &text);
} // namespace appconfig

} // namespace vantrel::panel

namespace vantrel::model {

namespace appconfigconv {
bool strictFlag(const Json &value);
qint64 strictInteger(const Json &value);
ChatType chatType(const Json &value);
} // namespace appconfigconv

template <> struct RecordTraits<panel::CarouselItem> {
    using R = panel::CarouselItem;
    static constexpr std::string_view name = "CarouselItem";
    static constexpr auto fields = std::make_tuple(field("Carouselimages", "imageUrl", &R::imageUrl));
};

template <> struct RecordTraits<panel::AppConfig> {
    using R = panel::AppConfig;
    static constexpr std::string_view name = "AppConfig";
    static constexpr auto fields = std::make_tuple(
        field("Authentication", "authentication", &R::authentication),
        field("host_source", "hostSource", &R::hostSource), field("Customer", "customer", &R::customer),
        withReader(field("chatType", &R::chatType), &appconfigconv::chatType),
        field("chatLink", &R::chatLink), field("InviteLink", "inviteLink", &R::inviteLink),
        field("UpdateUrl", "updateUrl", &R::updateUrl),
        withWriter(withReader(field("notice", &R::notice), &appconfigconv::strictFlag),
            &panel::values::flagAsInteger),
        withReader(field("exchange", &R::exchange), &appconfigconv::strictInteger),
        field("panel_type", "panelType", &R::panelType),
        withWriter(withReader(field("TrafficDetails", "trafficDetails", &R::trafficDetails),
                       &appconfigconv::strictFlag),
            &panel::values::flagAsInteger),
        withWriter(
            withReader(field("OnlineTicket", "onlineTicket", &R::onlineTicket), &appconfigconv::strictFlag),
            &panel::values::flagAsInteger),
        withReader(field("hosts", &R::hosts), &panel::appconfig::parseStringList),
        withReader(
            field("dns_txt_domains", "dnsTxtDomains", &R::dnsTxtDomains), &panel::appconfig::parseStringList),
        withReader(field("fallback_proxies", "fallbackProxies", &R::fallbackProxies),
            &panel::appconfig::parseFallbackProxies),
        field("Carousel", "carousel", &R::carousel),
        withReader(field("campusHosts", &R::campusHosts), &panel::appconfig::parseStringList),
        field("prefer_encrypt", "preferEncrypt", &R::preferEncrypt),
        withReader(field("logo", &R::logo), &panel::values::trimmedText),
        withReader(field("description", &R::description), &panel::values::trimmedText));
};

} // namespace vantrel::model
