// Groups, selection, providers and run-time settings of a loaded configuration.
#include "CoreProcess.h"

#include <gtest/gtest.h>

using namespace vantrel::standin::test;

namespace {

// Select and Auto list A and B in opposite orders, so a group that reports its first member can be
// told from one that reports a fixed proxy. The provider paths are relative and resolve against
// the home directory.
const char *kProfile = R"(mixed-port: 0
proxies:
  - {name: A, type: ss, server: 127.0.0.1, port: 1}
  - {name: B, type: vmess, server: 127.0.0.1, port: 2}
proxy-providers:
  extra: {type: file, path: providers/extra.yaml}
rule-providers:
  ads: {type: file, format: text, behavior: domain, path: rules/ads.txt}
proxy-groups:
  - {name: Select, type: select, proxies: [A, B], use: [extra], url: "http://probe.test/", icon: "i.png"}
  - {name: Auto, type: url-test, proxies: [B, A], hidden: true}
rules:
  - RULE-SET,ads,REJECT
  - MATCH,Select
)";

// Each test gets a fresh core with kProfile loaded. SetUp writes both provider files before it
// calls setup, because Select is set to C, and C exists only in the provider file extra.yaml.
class StandinCoreGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        core.init();
        writeFile(core.home() + "/providers/extra.yaml",
            "proxies:\n  - {name: C, type: trojan, server: h, port: 3}\n");
        writeFile(core.home() + "/rules/ads.txt", "# ads\nads.test\n\ntracker.test\n");
        ASSERT_EQ(core.setup(kProfile, {{"Select", "C"}}), "");
    }

    Json proxies() { return core.data("getProxies"); }
    // The core answers with a JSON text inside the JSON answer, hence the second parse. An empty
    // text means there is no such provider and becomes a null Json.
    Json provider(const std::string &name)
    {
        const Json text = core.data("getExternalProvider", name);
        return text == "" ? Json() : Json::parse(text.get<std::string>());
    }

    CoreProcess core;
};

TEST_F(StandinCoreGroups, ProxiesCarryEveryGroupInTheCoresShape)
{
    const Json all = proxies();
    EXPECT_EQ(all["GLOBAL"]["type"], "Selector");
    // The order is part of the check: the groups as written, then DIRECT and REJECT, then the
    // profile's own proxies, and last the proxy C from the provider.
    EXPECT_EQ(all["GLOBAL"]["all"], (Json {"Select", "Auto", "DIRECT", "REJECT", "A", "B", "C"}));
    // Json is an ordered_json, whose objects compare equal only when their keys come in the same
    // order, so this fixes the order of the fields as well as their values.
    EXPECT_EQ(all["Select"],
        (Json {{"name", "Select"}, {"type", "Selector"}, {"now", "C"}, {"all", {"A", "B", "C"}},
            {"hidden", false}, {"testUrl", "http://probe.test/"}, {"icon", "i.png"}}));
    EXPECT_EQ(all["Auto"]["type"], "URLTest");
    EXPECT_EQ(all["Auto"]["now"], "B");
    EXPECT_EQ(all["Auto"]["hidden"], true);
    // Auto is written without a url, and that shows as null, not as an empty text.
    EXPECT_EQ(all["Auto"]["testUrl"], nullptr);
    EXPECT_EQ(all["A"], (Json {{"name", "A"}, {"type", "Shadowsocks"}}));
    EXPECT_EQ(all["C"]["type"], "Trojan");
    // The event's data is just the provider's name. Filtering by name makes the test independent
    // of which provider is loaded first.
    for (const char *name : {"extra", "ads"})
        EXPECT_EQ(core.waitEvent("loaded", [&](const Json &data) { return data == name; }), name);
}

// Replaces the fixture's profile with one that has a group of each type, sends the choices in
// order, and then checks the state they leave behind. The cases build on one another: Auto is
// pinned to A and Spare to B, each the second member of its group, so the pin shows against the
// default.
TEST_F(StandinCoreGroups, ChangeProxyPicksAMemberOfAGroupThatTakesAChoice)
{
    ASSERT_EQ(core.setup(R"(mixed-port: 0
proxies:
  - {name: A, type: ss, server: 127.0.0.1, port: 1}
  - {name: B, type: vmess, server: 127.0.0.1, port: 2}
proxy-groups:
  - {name: Select, type: select, proxies: [A, B]}
  - {name: Auto, type: url-test, proxies: [B, A]}
  - {name: Spare, type: fallback, proxies: [A, B]}
  - {name: Spread, type: load-balance, proxies: [A, B]}
  - {name: Chain, type: relay, proxies: [A, B]}
rules:
  - MATCH,Auto
)"),
        "");
    struct Case {
        const char *group;
        const char *proxy;
        const char *error; // empty: accepted
    };
    const Case cases[] = {
        {"Select", "B", ""},
        {"GLOBAL", "Auto", ""},
        {"Auto", "A", ""},
        {"Spare", "B", ""},
        {"Spread", "B", "proxy group 'Spread' does not take a choice"},
        {"Chain", "B", "proxy group 'Chain' does not take a choice"},
        {"Select", "Ghost", "'Ghost' is not in proxy group 'Select'"},
        {"Auto", "Ghost", "'Ghost' is not in proxy group 'Auto'"},
        {"Select", "", "'' is not in proxy group 'Select'"},
        {"Nope", "A", "proxy group 'Nope' not found"},
    };
    for (const auto &c : cases) {
        const Json answer
            = core.data("changeProxy", Json {{"group-name", c.group}, {"proxy-name", c.proxy}}.dump());
        EXPECT_NE(answer.get<std::string>().find(c.error), std::string::npos)
            << c.group << "/" << c.proxy << ": " << answer;
        // Searching for an empty text succeeds in any string, so the check above proves nothing
        // for accepted cases. This one makes sure that an answer is empty exactly when no error is
        // expected.
        EXPECT_EQ(answer.get<std::string>().empty(), std::string(c.error).empty()) << answer;
    }
    // A pinned proxy is what an automatic group reports, until an empty name
    // hands the group back to its own choice; refused choices change nothing.
    const auto now = [&](const char *group) { return proxies()[group]["now"]; };
    EXPECT_EQ(now("Select"), "B");
    EXPECT_EQ(now("GLOBAL"), "Auto");
    EXPECT_EQ(now("Auto"), "A");
    EXPECT_EQ(now("Spare"), "B");
    // The refused choice of B leaves Spread reporting its first member, while a relay group has no
    // current proxy at all.
    EXPECT_EQ(now("Spread"), "A");
    EXPECT_EQ(now("Chain"), nullptr);
    EXPECT_EQ(core.data("changeProxy", Json {{"group-name", "Auto"}, {"proxy-name", ""}}.dump()), "");
    EXPECT_EQ(core.data("changeProxy", Json {{"group-name", "Spare"}, {"proxy-name", ""}}.dump()), "");
    // With the pins gone, both groups fall back to their first member: Auto lists B first and
    // Spare lists A first.
    EXPECT_EQ(now("Auto"), "B");
    EXPECT_EQ(now("Spare"), "A");
    EXPECT_EQ(now("Select"), "B") << "clearing one group leaves the others' choices";

    // The choices a configuration is set up with pin the same way.
    ASSERT_EQ(core.setup(readFile(core.home() + "/config.yaml"), {{"Auto", "A"}, {"Spread", "B"}}), "");
    EXPECT_EQ(now("Auto"), "A");
    // A selection for a group that takes no choice is passed over without failing the setup,
    // unlike the same request through changeProxy.
    EXPECT_EQ(now("Spread"), "A");
}

TEST_F(StandinCoreGroups, ProvidersAreReadFromTheirLocalFiles)
{
    const Json list = Json::parse(core.data("getExternalProviders").get<std::string>());
    ASSERT_EQ(list.size(), 2u);
    const Json extra = provider("extra");
    EXPECT_EQ(extra["type"], "Proxy");
    EXPECT_EQ(extra["vehicle-type"], "File");
    EXPECT_EQ(extra["count"], 1);
    EXPECT_EQ(extra["path"], core.home() + "/providers/extra.yaml");
    EXPECT_EQ(extra["subscription-info"], nullptr);
    EXPECT_FALSE(extra["update-at"].get<std::string>().empty());
    // ads.txt has four lines: a comment, a blank one and two domains, which leaves two rules.
    EXPECT_EQ(provider("ads")["count"], 2) << "comments and blank lines are not rules";
    EXPECT_EQ(provider("nope"), Json());

    writeFile(core.home() + "/rules/ads.txt", "one.test\n");
    EXPECT_EQ(core.data("updateExternalProvider", "ads"), "");
    // The count changes from 2 to 1 only if the update reads the file from disk again.
    EXPECT_EQ(provider("ads")["count"], 1);
    EXPECT_NE(
        core.data("updateExternalProvider", "nope").get<std::string>().find("not found"), std::string::npos);
}

// Sends two bad uploads, then a good one. A bad upload must change neither the file nor the loaded
// provider, so both are checked after each stage.
TEST_F(StandinCoreGroups, SideLoadValidatesBeforeItReplacesTheFile)
{
    const std::string path = core.home() + "/providers/extra.yaml";
    const std::string before = readFile(path);
    const auto sideLoad = [&](const std::string &content) {
        return core.data(
            "sideLoadExternalProvider", Json {{"providerName", "extra"}, {"data", content}}.dump());
    };
    // This content is valid YAML of the wrong shape, while the next one does not parse at all; the
    // two fail at different stages.
    EXPECT_NE(
        sideLoad("proxies: 5\n").get<std::string>().find("needs a \"proxies\" list"), std::string::npos);
    EXPECT_NE(sideLoad("proxies: [unclosed\n"), "");
    EXPECT_EQ(readFile(path), before) << "a rejected upload leaves the old file";
    EXPECT_EQ(provider("extra")["count"], 1);

    const std::string good = "proxies:\n  - {name: D, type: ss, server: h, port: 4}\n  - {name: E, type: ss, "
                             "server: h, port: 5}\n";
    EXPECT_EQ(sideLoad(good), "");
    EXPECT_EQ(readFile(path), good);
    EXPECT_EQ(provider("extra")["count"], 2);
    // The provider's proxies follow the group's own members, and the upload replaces them as a
    // whole: C gives way to D and E.
    EXPECT_EQ(proxies()["Select"]["all"], (Json {"A", "B", "D", "E"}));
}

// The first text fails in the parser, the second parses but names a member that does not exist.
// After both, Select must still be on C, the choice made in SetUp.
TEST_F(StandinCoreGroups, ABrokenConfigurationKeepsTheLoadedOne)
{
    EXPECT_NE(core.setup("proxies: [unclosed\n").find("line"), std::string::npos);
    EXPECT_NE(core.setup("proxy-groups:\n  - {name: G, type: select, proxies: [Ghost]}\n").find("Ghost"),
        std::string::npos);
    EXPECT_EQ(proxies()["Select"]["now"], "C");
    EXPECT_NE(core.stderrText().find("rejected"), std::string::npos);
}

TEST_F(StandinCoreGroups, UpdateConfigAcceptsTunButDoesNotRunIt)
{
    const Json update = {{"tun", {{"enable", true}, {"device", "Dorvik"}}}, {"mixed-port", 0},
        {"allow-lan", false}, {"find-process-mode", "off"}, {"mode", "global"}, {"log-level", "debug"},
        {"ipv6", true}, {"tcp-concurrent", true}, {"external-controller", ""}, {"unified-delay", true}};
    // An empty answer means the whole update was accepted, so the log is where the ignored TUN
    // request shows.
    EXPECT_EQ(core.data("updateConfig", update.dump()), "");
    EXPECT_NE(core.stderrText().find("TUN is not supported"), std::string::npos);
}

} // namespace
