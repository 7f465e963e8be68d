/*
 * Defines the core settings as plain value records, followed by tables that tie their members to
 * JSON keys. ClashConfig nests the TUN, DNS and geo download records, and Dns nests
 * FallbackFilter, so comparing or converting the outer record reaches down into all of them.
 * Defaults live in the member initialisers; the tables add only names and reading rules. A new
 * member therefore needs an entry in its record's table as well as an initialiser, because the
 * conversions go through those tables.
 */
#pragma once

#include "model/Enums.h"
#include "model/FieldTable.h"
#include "model/Rules.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel::model {

// TUN settings. JSON keys are the core's own configuration keys.
struct Tun {
    bool enable = false;
    QString device = QStringLiteral("Dorvik");
    bool autoRoute = false;
    TunStack stack = TunStack::mixed;
    // Port 53 is the standard DNS port, and "any" stands for every destination address, so lookups
    // sent to a server of an application's own choice are caught too.
    QStringList dnsHijack {QStringLiteral("any:53")};
    QStringList routeAddress;

    // Compares member by member. List order counts, so the same routes in another order make two
    // records unequal.
    bool operator==(const Tun &) const = default;

    // Never fails: null or anything malformed gives the default record whole.
    // The record sent to the core: routing is always automatic and the route
    // list empty; the route mode acts through rules instead.
    Tun getRealTun(RouteMode routeMode) const;
};

struct FallbackFilter {
    bool geoip = true;
    QString geoipCode = QStringLiteral("CN");
    QStringList geosite {QStringLiteral("gfw")};
    // A /4 fixes only the top four bits, so this covers first octets 240 to 255, the reserved end
    // of the IPv4 space.
    QStringList ipcidr {QStringLiteral("240.0.0.0/4")};
    QStringList domain {
        QStringLiteral("+.google.com"), QStringLiteral("+.facebook.com"), QStringLiteral("+.youtube.com")};

    bool operator==(const FallbackFilter &) const = default;
};

struct Dns {
    bool enable = true;
    // Port 1053 rather than 53 leaves the standard DNS port free for a resolver already running on
    // the machine.
    QString listen = QStringLiteral("0.0.0.0:1053");
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = false;
    // A plain address, because the entries in nameserver are host names and need a resolver that
    // can be reached without a lookup first.
    QStringList defaultNameserver {QStringLiteral("223.5.5.5")};
    DnsMode enhancedMode = DnsMode::fakeIp;
    // The /16 leaves 16 host bits, which is 65,536 addresses to hand out in fake-IP mode. The
    // block is set aside for benchmarking, so it should not collide with real hosts.
    QString fakeIpRange = QStringLiteral("198.18.0.1/16");
    // Names that get their real address even in fake-IP mode, such as hosts on the local network.
    QStringList fakeIpFilter {QStringLiteral("*.lan"), QStringLiteral("localhost.ptlogin2.qq.com")};
    // The internal-domain sample uses the reserved .example name, so the
    // default never sends a real query to a private address.
    TextMap nameserverPolicy {{QStringLiteral("www.baidu.com"), QStringLiteral("114.114.114.114")},
        {QStringLiteral("+.internal.example"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("geosite:cn"), QStringLiteral("https://doh.pub/dns-query")}};
    QStringList nameserver {
        QStringLiteral("https://doh.pub/dns-query"), QStringLiteral("https://dns.alidns.com/dns-query")};
    QStringList fallback {QStringLiteral("tls://8.8.4.4"), QStringLiteral("tls://1.1.1.1")};
    QStringList proxyServerNameserver {QStringLiteral("https://doh.pub/dns-query")};
    FallbackFilter fallbackFilter;

    // Takes in fallbackFilter, so FallbackFilter must keep its own operator==; without it this
    // defaulted one would be deleted and comparing Dns values would not compile.
    bool operator==(const Dns &) const = default;

    // Never fails: anything malformed gives the default record whole.
};

// Download locations of the four geo databases.
struct GeoXUrl {
    // These links follow the latest release, so the downloaded data can change while the setting
    // stays the same.
    QString mmdb
        = QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/latest/download/geoip.metadb");
    QString asn = QStringLiteral(
        "https://github.com/MetaCubeX/meta-rules-dat/releases/latest/download/GeoLite2-ASN.mmdb");
    QString geoip
        = QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/latest/download/geoip.dat");
    QString geosite
        = QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/latest/download/geosite.dat");

    bool operator==(const GeoXUrl &) const = default;
};

// The user's own settings for the core, laid over every profile.
struct ClashConfig {
    // The only listener port with a nonzero default; 0 in the four below leaves that listener off.
    qint64 mixedPort = 7990;
    qint64 socksPort = 0;
    qint64 port = 0;
    qint64 redirPort = 0;
    qint64 tproxyPort = 0;
    Mode mode = Mode::rule;
    bool allowLan = false;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = true;
    // readFindProcessMode falls back to this same value for unreadable input, so change both
    // together.
    FindProcessMode findProcessMode = FindProcessMode::always;
    qint64 keepAliveInterval = 30;
    bool unifiedDelay = true;
    bool tcpConcurrent = true;
    Tun tun;
    Dns dns;
    GeoXUrl geoXUrl;
    GeodataLoader geodataLoader = GeodataLoader::memconservative;
    std::vector<ProxyGroup> proxyGroups;
    QStringList rule;
    // No value is distinct from an empty text: the two compare unequal.
    std::optional<QString> globalUa;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    TextMap hosts;

    bool operator==(const ClashConfig &) const = default;

    static ClashConfig fromJson(const Json &j);
    Json toJson() const;
};

// Entries with two names pair the hyphenated key with the member's spelling, as "auto-route" with
// "autoRoute"; entries with one name use the same text for both.
template <> struct RecordTraits<Tun> {
    static constexpr std::string_view name = "Tun";
    static constexpr auto fields = std::make_tuple(field("enable", &Tun::enable),
        field("device", &Tun::device), field("auto-route", "autoRoute", &Tun::autoRoute),
        field("stack", &Tun::stack), field("dns-hijack", "dnsHijack", &Tun::dnsHijack),
        field("route-address", "routeAddress", &Tun::routeAddress));
};

template <> struct RecordTraits<FallbackFilter> {
    static constexpr std::string_view name = "FallbackFilter";
    static constexpr auto fields = std::make_tuple(field("geoip", &FallbackFilter::geoip),
        field("geoip-code", "geoipCode", &FallbackFilter::geoipCode),
        field("geosite", &FallbackFilter::geosite), field("ipcidr", &FallbackFilter::ipcidr),
        field("domain", &FallbackFilter::domain));
};

// The last entry is itself a record and relies on the traits of FallbackFilter. A specialisation
// must be declared before any use that would instantiate the primary template, so keep the inner
// records' traits ahead of the outer ones.
template <> struct RecordTraits<Dns> {
    static constexpr std::string_view name = "Dns";
    static constexpr auto fields
        = std::make_tuple(field("enable", &Dns::enable), field("listen", &Dns::listen),
            field("prefer-h3", "preferH3", &Dns::preferH3), field("use-hosts", "useHosts", &Dns::useHosts),
            field("use-system-hosts", "useSystemHosts", &Dns::useSystemHosts),
            field("respect-rules", "respectRules", &Dns::respectRules), field("ipv6", &Dns::ipv6),
            field("default-nameserver", "defaultNameserver", &Dns::defaultNameserver),
            field("enhanced-mode", "enhancedMode", &Dns::enhancedMode),
            field("fake-ip-range", "fakeIpRange", &Dns::fakeIpRange),
            field("fake-ip-filter", "fakeIpFilter", &Dns::fakeIpFilter),
            field("nameserver-policy", "nameserverPolicy", &Dns::nameserverPolicy),
            field("nameserver", &Dns::nameserver), field("fallback", &Dns::fallback),
            field("proxy-server-nameserver", "proxyServerNameserver", &Dns::proxyServerNameserver),
            field("fallback-filter", "fallbackFilter", &Dns::fallbackFilter));
};

template <> struct RecordTraits<GeoXUrl> {
    static constexpr std::string_view name = "GeoXUrl";
    static constexpr auto fields = std::make_tuple(field("mmdb", &GeoXUrl::mmdb), field("asn", &GeoXUrl::asn),
        field("geoip", &GeoXUrl::geoip), field("geosite", &GeoXUrl::geosite));
};

template <> struct RecordTraits<ClashConfig> {
    static constexpr std::string_view name = "ClashConfig";
    // Must be declared before the table: the initialiser of a static member sees only the names
    // declared above it. The body can stay in the source file, since taking a function's address
    // is still a constant expression.
    static FindProcessMode readFindProcessMode(const Json &j);
    static constexpr auto fields = std::make_tuple(field("mixed-port", "mixedPort", &ClashConfig::mixedPort),
        field("socks-port", "socksPort", &ClashConfig::socksPort), field("port", &ClashConfig::port),
        field("redir-port", "redirPort", &ClashConfig::redirPort),
        field("tproxy-port", "tproxyPort", &ClashConfig::tproxyPort), field("mode", &ClashConfig::mode),
        field("allow-lan", "allowLan", &ClashConfig::allowLan),
        field("log-level", "logLevel", &ClashConfig::logLevel), field("ipv6", &ClashConfig::ipv6),
        withReader(field("find-process-mode", "findProcessMode", &ClashConfig::findProcessMode),
            &readFindProcessMode),
        field("keep-alive-interval", "keepAliveInterval", &ClashConfig::keepAliveInterval),
        field("unified-delay", "unifiedDelay", &ClashConfig::unifiedDelay),
        field("tcp-concurrent", "tcpConcurrent", &ClashConfig::tcpConcurrent),
        // A core update may change the vocabulary inside these.
        tolerant(field("tun", &ClashConfig::tun)), tolerant(field("dns", &ClashConfig::dns)),
        tolerant(field("geox-url", "geoXUrl", &ClashConfig::geoXUrl)),
        field("geodata-loader", "geodataLoader", &ClashConfig::geodataLoader),
        field("proxy-groups", "proxyGroups", &ClashConfig::proxyGroups), field("rule", &ClashConfig::rule),
        field("global-ua", "globalUa", &ClashConfig::globalUa),
        field("external-controller", "externalController", &ClashConfig::externalController),
        field("hosts", &ClashConfig::hosts));
};

} // namespace vantrel::model
