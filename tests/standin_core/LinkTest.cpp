// The link itself and the configuration-file methods, against the real binary.
#include "CoreProcess.h"

#include <gtest/gtest.h>

using namespace vantrel::standin::test;

namespace {

// The build must define VANTREL_FIXTURES_DIR as a string, with no slash at its end needed.
const std::string kFixtures = std::string(VANTREL_FIXTURES_DIR) + "/standin_core/";

// The client names only files in its data directory, which is the core's home.
std::string fixtureInHome(const CoreProcess &core, const std::string &fixture)
{
    const std::string path = core.home() + "/profiles/" + fixture;
    writeFile(path, readFile(kFixtures + fixture));
    return path;
}

// Follows one link from start to end. The home directory is set once, and closing the socket is
// all it takes to make the process leave with status 0.
TEST(StandinCoreLink, ConnectsBackAnswersInitAndExitsWhenTheLinkCloses)
{
    CoreProcess core;
    EXPECT_EQ(core.data("getIsInit"), false);
    // The data is itself a JSON text, so the object is dumped before it goes into the request.
    const Json answer = core.call("initClash", Json {{"home-dir", core.home()}, {"version", 10}}.dump());
    // An id is the method name and a running number; getIsInit took 1, so this request is
    // initClash#2. The whole answer is compared, including the order of its keys.
    EXPECT_EQ(answer, (Json {{"method", "initClash"}, {"data", true}, {"id", "initClash#2"}, {"code", 0}}));
    EXPECT_EQ(core.data("getIsInit"), true);

    core.closeLink();
    EXPECT_EQ(core.waitExit(5s), 0);
    const std::string log = core.stderrText();
    EXPECT_NE(log.find("connected to 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("initialised with home directory " + core.home()), std::string::npos) << log;
    EXPECT_NE(log.find("link closed"), std::string::npos) << log;
}

TEST(StandinCoreLink, SkipsMalformedLinesAndAnswersBadDataWithAnError)
{
    CoreProcess core;
    // Three lines: one that is not JSON, an array in place of an object, and an object whose
    // method is a number. The carriage returns and trailing blanks are there to be tolerated as
    // white space.
    core.sendRaw("not json\n[1,2]\r\n{\"method\":7,\"id\":\"x\"}\r   \n");
    EXPECT_EQ(core.data("getIsInit"), false) << "the link must survive malformed lines";

    struct Case {
        const char *method;
        Json data;
        const char *error;
    };
    // The cases go from an unknown method over data of the wrong type to texts that parse but hold
    // a missing, misspelt or out-of-range value, such as 70000 where a port ends at 65535. The
    // core is not initialised here, so these errors must come from the request itself and not from
    // a missing home directory.
    const Case cases[] = {
        {"noSuchMethod", nullptr, "unknown method: noSuchMethod"},
        {"initClash", 5, "initClash: data must be a JSON text holding an object"},
        {"initClash", "{\"version\":1}", "\"home-dir\" must be a text"},
        {"getTraffic", "yes", "data must be a boolean"},
        {"updateConfig", "{\"mode\":\"fast\"}", "\"mode\" has an unknown value 'fast'"},
        {"updateConfig", "{\"mixed-port\":70000}", "\"mixed-port\" must be a port number"},
        {"changeProxy", "{\"group-name\":\"Proxy\"}", "\"proxy-name\" must be a text"},
        {"setupConfig", "{\"selected-map\":[1]}", "\"selected-map\" must be an object"},
        {"updateGeoData", "{\"geo-type\":\"GEOIP\",\"geo-name\":\"../../etc/x\"}", "unknown geo database"},
        {"closeConnection", Json::object(), "data must be a text"},
    };
    for (const auto &c : cases) {
        const Json answer = core.call(c.method, c.data);
        // The method is echoed even when the core does not know it, so that the client can match
        // the answer.
        EXPECT_EQ(answer["method"], c.method);
        EXPECT_EQ(answer["code"], -1) << c.method;
        EXPECT_NE(answer["data"].get<std::string>().find(c.error), std::string::npos) << answer.dump();
    }
    EXPECT_EQ(core.data("getIsInit"), false) << "a refused request must change nothing";
}

// Reads a good profile and checks how YAML values arrive as JSON types, then tries a file that
// does not parse and one that does not exist.
TEST(StandinCoreConfig, GetConfigReturnsTheProfileAsJsonOrAnError)
{
    CoreProcess core;
    core.init();
    const Json ok = core.call("getConfig", fixtureInHome(core, "profile.yaml"));
    ASSERT_EQ(ok["code"], 0) << ok.dump();
    const Json &config = ok["data"];
    EXPECT_EQ(config["mixed-port"], 7890);
    EXPECT_EQ(config["allow-lan"], false);
    const Json &proxy = config["proxies"][0];
    EXPECT_EQ(proxy["port"], 8388);
    EXPECT_EQ(proxy["password"], "123456") << "a quoted scalar stays a text";
    EXPECT_EQ(proxy["cipher"], "aes-128-gcm") << "merge keys are folded in";
    // The profile's rules come back under the key "rule", and the next check makes sure they are
    // not also there under "rules".
    EXPECT_EQ(config["rule"], (Json {"DOMAIN-SUFFIX,example.com,Proxy", "MATCH,DIRECT"}));
    EXPECT_FALSE(config.contains("rules"));

    struct Case {
        std::string path;
        const char *error;
    };
    // The missing file is named inside the home directory, so it passes the path check and fails
    // only when it is read.
    for (const auto &c : {Case {fixtureInHome(core, "broken.yaml"), "line 5: end of sequence flow not found"},
             Case {core.home() + "/profiles/missing.yaml", "cannot read"}}) {
        const Json failed = core.call("getConfig", c.path);
        EXPECT_EQ(failed["code"], -1) << c.path;
        EXPECT_NE(failed["data"].get<std::string>().find(c.error), std::string::npos) << failed.dump();
    }
}

// A valid profile is answered with an empty text and any other with a message. Where the problem
// has a place in the file, the message starts from its line.
TEST(StandinCoreConfig, ValidateConfigNamesTheProblemAndItsLine)
{
    CoreProcess core;
    core.init();
    // Writes a small profile into the home directory, since validateConfig refuses paths outside
    // it, and returns its path. Each case needs its own file name because the whole table is built
    // before the first request.
    const auto inHome = [&](const std::string &name, const std::string &yaml) {
        writeFile(core.home() + "/temp/" + name, yaml);
        return core.home() + "/temp/" + name;
    };
    struct Case {
        const char *name;
        std::string path;
        std::string error; // empty: valid
    };
    const Case cases[] = {
        {"valid profile", fixtureInHome(core, "profile.yaml"), ""},
        {"group names an unknown proxy", fixtureInHome(core, "unknown_member.yaml"),
            "line 8: proxy group 'Proxy' names unknown proxy or group 'Ghost'"},
        {"rule names an unknown target",
            inHome("rule.yaml", "proxies: []\nrules:\n  - DOMAIN,a.test,DIRECT\n  - MATCH,Nowhere\n"),
            "line 4: rule 'MATCH,Nowhere' names unknown proxy or group 'Nowhere'"},
        {"parse error", fixtureInHome(core, "broken.yaml"), "line 5: end of sequence flow not found"},
        {"provider file outside the home directory",
            inHome("escape.yaml", "proxy-providers:\n  p:\n    type: file\n    path: ../../../etc/passwd\n"),
            "outside the home directory"},
        {"not a mapping", inHome("list.yaml", "- a\n- b\n"), "not a mapping"},
    };
    for (const auto &c : cases) {
        const Json answer = core.data("validateConfig", c.path);
        // A valid profile needs an exact comparison, because an empty text is found in any answer.
        if (c.error.empty())
            EXPECT_EQ(answer, "") << c.name;
        else
            EXPECT_NE(answer.get<std::string>().find(c.error), std::string::npos) << c.name << ": " << answer;
    }
}

} // namespace
