// The runtime configuration as the core receives it: golden files compared byte for byte,
// landing-proxy chaining, override scripts with their limits, and the landing-proxy store.
#include "runtime/builder/RuntimeConfig.h"
#include "runtime/builder/LandingProxy.h"
#include "runtime/builder/ScriptEngine.h"
#include "runtime/builder/YamlWriter.h"

#include "protect/AesGcmProtector.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string_view>

namespace vantrel::runtime {
namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fixture(const std::string &name)
{
    return std::string(VANTREL_RUNTIME_FIXTURES) + "/" + name;
}

Json fixtureJson(const std::string &name)
{
    return Json::parse(readFile(fixture(name)));
}

// Set VANTREL_UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate change.
void expectGolden(const std::string &name, const std::string &actual)
{
    if (qEnvironmentVariableIsSet("VANTREL_UPDATE_GOLDEN")) {
        std::ofstream(fixture(name), std::ios::binary) << actual;
    }
    EXPECT_EQ(readFile(fixture(name)), actual) << "golden file " << name;
}

RuntimeInputs baseInputs()
{
    RuntimeInputs inputs;
    inputs.profileId = QStringLiteral("p1");
    inputs.profilesDir = QStringLiteral("/data/profiles");
    inputs.settings.hosts.insertOrAssign(
        QStringLiteral("multi.example"), QStringLiteral("1.1.1.1, 2.2.2.2;3.3.3.3"));
    inputs.settings.hosts.insertOrAssign(QStringLiteral("one.example"), QStringLiteral("4.4.4.4"));
    return inputs;
}

TEST(RuntimeConfig, GoldenFiles)
{
    struct Case {
        std::string profile;
        std::string golden;
        std::function<void(RuntimeInputs &)> adjust;
    };
    const std::vector<Case> cases {
        // Profile DNS enabled and kept; added rules with MATCH retargeted; panel hosts forced
        // through the profile's MATCH group; campus hosts direct.
        {"profile-basic.json", "basic.golden.yaml",
            [](RuntimeInputs &in) {
                in.addedRules = {{QStringLiteral("r1"), QStringLiteral("DOMAIN,mine.example,match")},
                    {QStringLiteral("r2"), QStringLiteral("DOMAIN-SUFFIX,other.example,DIRECT")}};
                in.forceApiProxy = true;
                in.apiHosts = {QStringLiteral("https://API.panel.example/v1/path"),
                    QStringLiteral("api.panel.example"), QStringLiteral("203.0.113.7:8443"),
                    QStringLiteral("http://[2001:db8::1]:80/x")};
                in.routeMode = model::RouteMode::bypassPrivate;
                in.campusHosts = {QStringLiteral("campus.example")};
                in.appendSystemDns = true;
            }},
        // No profile DNS: the client's DNS with the system resolver; controller open with a
        // secret; the API group falls back past DIRECT to "proxy"; campus hosts ignored.
        {"profile-nodns.json", "nodns.golden.yaml",
            [](RuntimeInputs &in) {
                in.forceApiProxy = true;
                in.apiHosts = {QStringLiteral("panel.example")};
                in.campusHosts = {QStringLiteral("campus.example")};
                in.settings.externalController = model::ExternalControllerStatus::open;
                in.settings.allowLan = true;
                in.settings.globalUa = QString();
                in.controllerSecret = QStringLiteral("s3cret");
                in.overrideDns = true;
                in.appendSystemDns = true;
            }},
    };
    for (const Case &c : cases) {
        RuntimeInputs inputs = baseInputs();
        c.adjust(inputs);
        const Json built = buildRuntimeConfig(fixtureJson(c.profile), inputs);
        expectGolden(c.golden, encodeYaml(built));
    }
}

TEST(RuntimeConfig, EmptyMapIsWrittenAsEmptyDocument)
{
    EXPECT_EQ(encodeYaml(Json::object()), "{}\n");
}

TEST(RuntimeConfig, YamlQuotesWhatWouldNotReadBackAsText)
{
    const Json map = Json::parse(R"({"plain-key": "yes", "8080": "123", "a b": "", "geosite:cn": "x\"y\\z",
        "block": "one\ntwo", "kept": "one\n\n", "ctl": "a\rb", "list": [[], {}, {"k": [1, true, null]}]})");
    EXPECT_EQ(encodeYaml(map),
        "plain-key: \"yes\"\n"
        "\"8080\": \"123\"\n"
        "\"a b\": \"\"\n"
        "\"geosite:cn\": \"x\\\"y\\\\z\"\n"
        "block: |-\n  one\n  two\n"
        "kept: |+\n  one\n\n"
        "ctl: \"a\\x0db\"\n"
        "list:\n  - []\n  - {}\n  - k:\n      - 1\n      - true\n      - null\n");
}

TEST(RuntimeConfig, HostRoutingRulesSortAndDropRepeats)
{
    EXPECT_EQ(buildHostRoutingRules({QStringLiteral("[2001:db8::2]"), QStringLiteral("10.1.1.1:80"),
                                        QStringLiteral("https://a.example/x"), QStringLiteral("A.example"),
                                        QStringLiteral("  "), QStringLiteral("10.1.1.1")},
                  QStringLiteral("G")),
        (QStringList {QStringLiteral("DOMAIN-SUFFIX,a.example,G"),
            QStringLiteral("IP-CIDR,10.1.1.1/32,G,no-resolve"),
            QStringLiteral("IP-CIDR6,2001:db8::2/128,G,no-resolve")}));
}

TEST(RuntimeConfig, ControllerSecretsAreFreshAndUseTheWholeUrlSafeAlphabet)
{
    const QString alphabet
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    QSet<QString> seen;
    QSet<QChar> used;
    for (int i = 0; i < 200; ++i) {
        const QString secret = generateControllerSecret();
        ASSERT_EQ(secret.size(), kControllerSecretLength);
        for (const QChar c : secret) {
            ASSERT_TRUE(alphabet.contains(c)) << secret.toStdString();
            used.insert(c);
        }
        seen.insert(secret);
    }
    EXPECT_EQ(seen.size(), 200);
    // 6,400 draws miss one of 64 symbols with odds far below one in a billion.
    EXPECT_EQ(used.size(), alphabet.size());
}

TEST(RuntimeConfig, ApiTargetGroupFallbacks)
{
    const struct {
        const char *config;
        const char *group;
    } cases[] = {
        {R"({})", "Proxy"},
        {R"({"proxy-groups": [{"name": " "}]})", "Proxy"},
        {R"({"proxy-groups": [{"name": "X"}, {"name": "Sel"}], "rules": ["MATCH,sel", "MATCH,DIRECT"]})",
            "Sel"},
        {R"({"proxy-groups": [{"name": "X"}, {"name": "gLoBaL"}], "rules": ["MATCH,DIRECT"]})", "gLoBaL"},
        {R"({"proxy-groups": [{"name": "X"}, {"name": "GLOBAL"}, {"name": "PROXY"}]})", "PROXY"},
        {R"({"proxy-groups": [{"name": "X"}, {"name": "Y"}], "rules": ["MATCH,Z"]})", "X"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(resolveApiProxyTargetGroup(Json::parse(c.config)), QString::fromUtf8(c.group)) << c.config;
    }
}

TEST(RuntimeConfig, AddedRuleThatCannotBeParsedFailsTheBuild)
{
    RuntimeInputs inputs = baseInputs();
    inputs.addedRules = {{QStringLiteral("r"), QStringLiteral("MATCH")}};
    EXPECT_THROW(buildRuntimeConfig(Json::object(), inputs), model::RuleParseError);
}

TEST(LandingProxy, FixtureComesOutExactlyAndTwiceAddsNoLayer)
{
    const Json item = fixtureJson("landing-item.json");
    const Json once = injectLandingProxyConfig(fixtureJson("landing-profile.json"), item);
    EXPECT_EQ(once, fixtureJson("landing-expected.json"));

    const Json twice = injectLandingProxyConfig(once, item);
    for (const Json &proxy : twice.at("proxies")) {
        EXPECT_FALSE(proxy.at("name").get<std::string>().starts_with("__vn_landing_base____vn_landing"));
    }
    EXPECT_EQ(twice.at("rules"), once.at("rules"));
}

TEST(LandingProxy, ProxyMapFollowsScheme)
{
    LandingProxyItem item {
        QStringLiteral("1"), {}, QStringLiteral("https"), QStringLiteral("h"), 443, {}, {}};
    EXPECT_EQ(item.toProxyMap(QStringLiteral("N"), std::nullopt),
        Json::parse(R"({"name":"N","type":"http","server":"h","port":443,"tls":true})"));
    item.port = 0;
    EXPECT_EQ(injectLandingProxyConfig(fixtureJson("landing-profile.json"), item.toJson()),
        fixtureJson("landing-profile.json"));
}

TEST(LandingProxy, StoreSealsCredentialsAndReadsLegacyClearFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/landing_proxies.json"));
    auto protector = std::make_shared<protect::AesGcmProtector>(dir.filePath(QStringLiteral("key")));
    {
        QFile legacy(path);
        QDir().mkpath(dir.filePath(QStringLiteral("data")));
        ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
        legacy.write(R"({"items":[{"id":"a","scheme":"SOCKS5","host":"h","port":"1080","username":"alice",
            "password":" pw "},{"id":"a","host":"dup","port":1},{"id":"b","host":"h","port":70000}],"activeId":"a"})");
    }
    LandingProxyService service(path, protector);
    const LandingProxyStore loaded = service.loadStore();
    ASSERT_EQ(loaded.items.size(), 1u);
    EXPECT_EQ(loaded.items[0].scheme, QStringLiteral("socks5"));
    EXPECT_EQ(loaded.items[0].port, 1080);
    EXPECT_EQ(loaded.items[0].password, QStringLiteral(" pw "));
    ASSERT_TRUE(service.getActiveItem());

    service.upsertItem({QStringLiteral("c"), QStringLiteral(" n "), QStringLiteral("HTTP"),
        QStringLiteral("h2"), 8080, QStringLiteral("second-user"), QStringLiteral("secret-pass")});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Each is long enough that the sealed text cannot hold it by chance.
    for (const char *clear : {"alice", " pw ", "second-user", "secret-pass"}) {
        EXPECT_FALSE(stored.contains(clear)) << clear;
    }
    LandingProxyService reread(path, protector);
    const LandingProxyStore again = reread.loadStore();
    ASSERT_EQ(again.items.size(), 2u);
    EXPECT_EQ(again.items[1].username, QStringLiteral("second-user"));
    EXPECT_EQ(again.items[1].password, QStringLiteral("secret-pass"));
    EXPECT_EQ(again.activeId, QStringLiteral("a"));

    EXPECT_FALSE(reread.setActiveId(QStringLiteral("nobody")).activeId);
    EXPECT_EQ(reread.deleteItem(QStringLiteral("a")).items.size(), 1u);
}

TEST(LandingProxy, ItemsMadeInABurstAllKeepTheirOwnId)
{
    // Many ids within one millisecond; the store keeps only the first item of an id.
    LandingProxyStore made;
    for (int i = 0; i < 200; ++i) {
        made.items.push_back({LandingProxyService::createId(), QString::number(i), QStringLiteral("http"),
            QStringLiteral("h"), 8080, {}, {}});
    }
    QTemporaryDir dir;
    LandingProxyService service(dir.filePath(QStringLiteral("landing_proxies.json")),
        std::make_shared<protect::AesGcmProtector>(dir.filePath(QStringLiteral("key"))));
    service.saveStore(made);
    const LandingProxyStore stored = service.loadStore(true);
    ASSERT_EQ(stored.items.size(), 200u);
    for (size_t i = 1; i < stored.items.size(); ++i) {
        ASSERT_LT(stored.items[i - 1].id.toLongLong(), stored.items[i].id.toLongLong()) << i;
    }
}

TEST(OverrideScript, ChangesAreApplied)
{
    const Json out = evaluateOverrideScript(
        QStringLiteral(
            "function main(c) { c.mode = 'global'; c.rules.unshift('DOMAIN,x,DIRECT'); return c; }"),
        Json::parse(R"({"mode":"rule","rules":["MATCH,P"]})"));
    EXPECT_EQ(
        out, Json::parse(R"({"mode":"global","rules":["DOMAIN,x,DIRECT","MATCH,P"],"proxy-providers":{}})"));
}

TEST(OverrideScript, FailuresCarryAClearMessage)
{
    ScriptLimits limits;
    limits.memoryBytes = 16u * 1024u * 1024u;
    // Only the endless loop meets the short limit: a busy machine may take longer than that to
    // start the engine, and the other failures must not be read as time-outs.
    constexpr auto kShort = std::chrono::milliseconds(200);
    constexpr auto kGenerous = std::chrono::milliseconds(30000);
    const struct {
        const char *script;
        const char *message;
    } cases[] = {
        {"async function main(c) { return c; }", "Invalid map payload type: Promise"},
        {"function main(c) { return [c]; }", "Invalid map payload type: Array"},
        {"function main(c) { throw new Error('bad proxy'); }", "Error: bad proxy"},
        {"function main(c) { while (true) {} }", "ran longer than 200 ms"},
        {"function main(c) { const a = []; while (true) a.push(new Array(100000).fill(a.length)); }",
            "used more than 16 MB"},
        {"function main(c) { return main(c); }", "stack overflow"},
        {"function main(c) {", "SyntaxError"},
    };
    for (const auto &c : cases) {
        const bool endless = std::string_view(c.message).starts_with("ran longer");
        limits.timeLimit = endless ? kShort : kGenerous;
        try {
            evaluateOverrideScript(QString::fromUtf8(c.script), Json::object(), limits);
            ADD_FAILURE() << "no failure for " << c.script;
        } catch (const ScriptError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.script << ": " << e.what();
        }
    }
}

} // namespace
} // namespace vantrel::runtime
