/*
 * Pins how the configuration and overwrite records are read from JSON, written back, compared and
 * printed. Most tests parse a small text into a record and compare it with a default-built one, so
 * the defaults in the structs are part of what is checked. Reading has two outcomes for bad input:
 * some fields fall back to a default, others throw a ReadError that carries the path of the key.
 * The round-trip tests send filled records through a shared helper, and the printed form is
 * checked separately because it has its own spelling of enum values.
 */
#include "model/ClashConfig.h"
#include "model/Overwrite.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::model;
using namespace Qt::StringLiterals;

namespace {

TEST(ClashConfigRecord, EmptyObjectIsTheDefaultWithEveryKey)
{
    // An empty object must read as the default record, and that record must still write each key.
    // The key list is compared as a vector, so adding or moving a field in the written form means
    // changing it here too.
    const ClashConfig c = ClashConfig::fromJson(Json::object());
    EXPECT_EQ(c, ClashConfig {});
    const Json out = c.toJson();
    EXPECT_EQ(test::jsonKeys(out),
        (std::vector<std::string> {"mixed-port", "socks-port", "port", "redir-port", "tproxy-port", "mode",
            "allow-lan", "log-level", "ipv6", "find-process-mode", "keep-alive-interval", "unified-delay",
            "tcp-concurrent", "tun", "dns", "geox-url", "geodata-loader", "proxy-groups", "rule", "global-ua",
            "external-controller", "hosts"}));
    // An unset value is written as null and its key stays in the output.
    EXPECT_TRUE(out["global-ua"].is_null());
    EXPECT_EQ(out["external-controller"], "");
    EXPECT_EQ(out["mixed-port"], 7990);
    EXPECT_EQ(out["dns"]["enhanced-mode"], "fake-ip");
    EXPECT_EQ(out["proxy-groups"], Json::array());
    EXPECT_EQ(out["hosts"], Json::object());
    EXPECT_EQ(ClashConfig::fromJson(out), c);
}

TEST(ClashConfigRecord, RoundTripsEveryField)
{
    ClashConfig c;
    // The ports get different numbers so that mixing up two keys in only one direction, reading or
    // writing, changes the result.
    c.mixedPort = 1;
    c.socksPort = 2;
    c.port = 3;
    c.redirPort = 4;
    c.tproxyPort = 5;
    c.mode = Mode::global;
    c.allowLan = true;
    c.logLevel = LogLevel::debug;
    c.ipv6 = false;
    c.findProcessMode = FindProcessMode::off;
    c.keepAliveInterval = 15;
    c.unifiedDelay = false;
    c.tcpConcurrent = false;
    c.tun.enable = true;
    c.tun.device = u"tun9"_s;
    c.tun.autoRoute = true;
    c.tun.stack = TunStack::gvisor;
    // The default here is one entry, any:53. An empty list must come back empty and not be taken
    // for a missing key, which would bring the default back.
    c.tun.dnsHijack = {};
    c.tun.routeAddress = {u"0.0.0.0/1"_s};
    c.dns.enhancedMode = DnsMode::redirHost;
    c.dns.nameserverPolicy.insertOrAssign(u"x.example"_s, u"1.2.3.4"_s);
    c.dns.fallbackFilter.geoip = false;
    c.geoXUrl.mmdb = u"https://m.example/db"_s;
    c.geodataLoader = GeodataLoader::standard;
    c.proxyGroups = {readRecord<ProxyGroup>(Json::parse(R"({"name":"G","type":"relay"})"))};
    c.rule = {u"MATCH,DIRECT"_s};
    c.globalUa = u"ua"_s;
    c.externalController = ExternalControllerStatus::open;
    c.hosts.insertOrAssign(u"h"_s, u"1.1.1.1"_s);
    test::expectFullRoundTrip(c);

    // The nested records are also sent through on their own, which shows a failure in the record
    // it belongs to and not somewhere inside the whole configuration.
    test::expectFullRoundTrip(Tun {true, u"d"_s, true, TunStack::system, {}, {u"r"_s}});
    Dns dns;
    dns.enable = false;
    dns.listen = u"l"_s;
    dns.preferH3 = true;
    dns.useHosts = false;
    dns.useSystemHosts = false;
    dns.respectRules = true;
    dns.ipv6 = true;
    dns.defaultNameserver = {};
    dns.enhancedMode = DnsMode::hosts;
    dns.fakeIpRange = u"r"_s;
    dns.fakeIpFilter = {};
    dns.nameserverPolicy = {};
    dns.nameserver = {};
    dns.fallback = {};
    dns.proxyServerNameserver = {};
    dns.fallbackFilter = FallbackFilter {false, u"US"_s, {}, {}, {}};
    test::expectFullRoundTrip(dns);
    test::expectFullRoundTrip(FallbackFilter {false, u"US"_s, {}, {}, {}});
    test::expectFullRoundTrip(GeoXUrl {u"a"_s, u"b"_s, u"c"_s, u"d"_s});
}

TEST(ClashConfigRecord, ReadingRules)
{
    const auto read = [](const char *text) { return ClashConfig::fromJson(Json::parse(text)); };
    // A fraction is cut off, not rounded: 7890.7 gives 7890.
    EXPECT_EQ(read(R"({"mixed-port": 7890.7})").mixedPort, 7890);
    // The same unknown word has two outcomes: the process mode falls back to always, while the
    // main mode refuses the whole configuration.
    EXPECT_EQ(read(R"({"find-process-mode": "sometimes"})").findProcessMode, FindProcessMode::always);
    EXPECT_THROW(read(R"({"mode": "sometimes"})"), ReadError);
    EXPECT_EQ(read(R"({"tun": null})").tun, Tun {});
    // One bad field costs the whole tun record: the unknown stack also throws away the valid
    // "enable": true. A tun that is no object at all is an error instead.
    EXPECT_EQ(read(R"({"tun": {"enable": true, "stack": "fast"}})").tun, Tun {});
    EXPECT_THROW(read(R"({"tun": "on"})"), ReadError);
    // The fallback reaches up from two levels down: a wrong geoip value resets all of dns, not
    // just its fallback filter.
    EXPECT_EQ(read(R"({"dns": {"enable": false, "fallback-filter": {"geoip": "yes"}}})").dns, Dns {});
    // A missing key keeps the default of that field alone, so mmdb is taken and asn stays as it
    // was.
    const GeoXUrl partial = read(R"({"geox-url": {"mmdb": "https://x.example/m"}})").geoXUrl;
    EXPECT_EQ(partial.mmdb, u"https://x.example/m"_s);
    EXPECT_EQ(partial.asn, GeoXUrl {}.asn);
    // A value of the wrong kind is treated more strictly than a missing one: the number in mmdb
    // also discards the valid asn.
    EXPECT_EQ(read(R"({"geox-url": {"mmdb": 5, "asn": "kept?"}})").geoXUrl, GeoXUrl {});
    EXPECT_THROW(read(R"({"hosts": {"a": 1}})"), ReadError);
}

TEST(ClashConfigRecord, EqualityOfListsAndMaps)
{
    ClashConfig a;
    ClashConfig b;
    a.rule = {u"x"_s, u"y"_s};
    // Rules count in their order, so the same two entries swapped make the records differ.
    b.rule = {u"y"_s, u"x"_s};
    EXPECT_NE(a, b);
    b.rule = a.rule;
    // The hosts are the same pairs inserted in the opposite order, which must not matter for a
    // map. The rules were made equal first so that the hosts alone decide.
    a.hosts = {{u"h1"_s, u"1"_s}, {u"h2"_s, u"2"_s}};
    b.hosts = {{u"h2"_s, u"2"_s}, {u"h1"_s, u"1"_s}};
    EXPECT_EQ(a, b);
}

TEST(ClashConfigRecord, RealTunRoutesAutomatically)
{
    Tun stored;
    stored.routeAddress = {u"10.0.0.0/8"_s};
    for (RouteMode mode : {RouteMode::bypassPrivate, RouteMode::config}) {
        const Tun real = stored.getRealTun(mode);
        EXPECT_TRUE(real.autoRoute);
        EXPECT_TRUE(real.routeAddress.isEmpty());
    }
    // The result is a separate record: the stored one keeps its own flag and its one route.
    EXPECT_FALSE(stored.autoRoute);
    EXPECT_EQ(stored.routeAddress.size(), 1);
}

TEST(Errors, EnumTextsAndWrongKindsNameTheKey)
{
    // These cases use try and catch because the text and path of the error are compared, not just
    // its type. FAIL ends the test at once, so it is reached only when nothing was thrown.
    try {
        ClashConfig::fromJson(Json::parse(R"({"log-level": "loud"})"));
        FAIL();
    } catch (const ReadError &e) {
        EXPECT_EQ(std::string(e.what()),
            "log-level: Invalid argument: `loud` is not one of the supported values: debug, info, warning, "
            "error, silent");
    }
    try {
        ClashConfig::fromJson(
            Json::parse(R"({"proxy-groups": [{"name": "a", "type": "select", "lazy": 1}]})"));
        FAIL();
    } catch (const ReadError &e) {
        // The path gives the list index and the field, so a user with many groups can find the
        // wrong entry.
        EXPECT_EQ(e.path(), "proxy-groups[0].lazy");
        EXPECT_NE(std::string(e.what()).find("expected a boolean"), std::string::npos);
    }
    try {
        // The null type is not what gets reported. The error names the missing value of the first
        // rule, so an absent key gets a full path just as a wrong one does.
        readRecord<OverrideRule>(Json::parse(R"({"type": null, "addedRules": [{"id": "x"}]})"));
        FAIL();
    } catch (const ReadError &e) {
        EXPECT_EQ(e.path(), "addedRules[0].value");
    }
}

TEST(OverwriteRecords, DefaultsAndRoundTrip)
{
    EXPECT_EQ(readRecord<Overwrite>(Json::object()), Overwrite {});
    EXPECT_EQ(readRecord<OverrideData>(Json::object()), OverrideData {});
    // The type alone is enough to read the record; the part for the other type is filled with its
    // default.
    const auto script = readRecord<Overwrite>(Json::parse(R"({"type": "script"})"));
    EXPECT_EQ(script.type, OverwriteType::script);
    EXPECT_EQ(script.standardOverwrite, StandardOverwrite {});
    const Json out = writeRecord(Overwrite {});
    EXPECT_EQ(
        test::jsonKeys(out), (std::vector<std::string> {"type", "standardOverwrite", "scriptOverwrite"}));
    EXPECT_TRUE(out["scriptOverwrite"]["scriptId"].is_null());
    EXPECT_THROW(readRecord<Overwrite>(Json::parse(R"({"type": "lua"})")), ReadError);

    const Rule r {u"id"_s, u"MATCH,DIRECT"_s};
    test::expectFullRoundTrip(
        Overwrite {OverwriteType::script, StandardOverwrite {{r}, {u"x"_s}}, ScriptOverwrite {u"s"_s}});
    test::expectFullRoundTrip(OverrideData {true, OverrideRule {OverrideRuleType::override, {r}, {r}}});
}

TEST(PrintForm, NamesFieldsAndEnumMembers)
{
    // Values are printed without quotes or escapes, so the comma inside the rule looks like a
    // field separator. The form is for reading, not for parsing back.
    EXPECT_EQ(printRecord(Rule {u"1"_s, u"MATCH,DIRECT"_s}), u"Rule(id: 1, value: MATCH,DIRECT)"_s);
    EXPECT_EQ(printRecord(ScriptOverwrite {}), u"ScriptOverwrite(scriptId: null)"_s);
    // Only the start is compared, so fields printed after dnsHijack are not pinned here. Enum
    // values carry their type name, as in TunStack.mixed.
    EXPECT_TRUE(printRecord(Tun {}).startsWith(
        u"Tun(enable: false, device: Dorvik, autoRoute: false, stack: TunStack.mixed, dnsHijack: [any:53]"_s));
}

} // namespace
