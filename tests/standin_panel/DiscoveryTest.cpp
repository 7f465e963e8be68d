// How the client finds the panel: the configuration document in both forms,
// DNS TXT answers in the JSON interface, the health check, and the switches
// that make each of them stall, fail or answer late.
#include "PanelProcess.h"
#include "TestCrypto.h"

#include <gtest/gtest.h>

namespace vantrel::panel::test {

namespace {

class PanelStandinConfig : public PanelOfKind { };

TEST_P(PanelStandinConfig, PointsBackAtThisPanelInBothForms)
{
    const auto plain = panel.get("/app-config.json");
    ASSERT_EQ(plain.status, 200);
    const Json config = plain.json();
    EXPECT_EQ(config["panel_type"], GetParam());
    ASSERT_EQ(config["hosts"].size(), 1u);
    const std::string host = config["hosts"][0];
    EXPECT_EQ(host, panel.origin() + "/api/v1");
    EXPECT_EQ(config["dns_txt_domains"][0], "_api.vantrel.test");
    EXPECT_TRUE(config["notice"].is_number_integer());
    EXPECT_TRUE(config["prefer_encrypt"].is_boolean());
    EXPECT_TRUE(config["fallback_proxies"][0].get<std::string>().starts_with("ss://"));
    // The health check on that host passes the client's test: an object under "data".
    const Json health = panel.get(host.substr(panel.origin().size()) + "/guest/comm/config").json();
    EXPECT_TRUE(health["data"].is_object());

    HttpCall head;
    head.method = "HEAD";
    head.target = "/app-config.json";
    const auto headAnswer = httpRequest(panel.port(), head);
    EXPECT_EQ(headAnswer.status, 200);
    EXPECT_EQ(headAnswer.header("content-length"), std::to_string(plain.body.size()));
    EXPECT_TRUE(headAnswer.body.empty());

    const auto sealed = panel.get("/app-config.enc");
    ASSERT_EQ(sealed.status, 200);
    const auto raw = decodeBase64(sealed.body);
    ASSERT_TRUE(raw && raw->size() > 32);
    const auto opened = aesGcmOpen(PanelProcess::configKey(), raw->substr(0, 16),
        raw->substr(16, raw->size() - 32), raw->substr(raw->size() - 16), "");
    ASSERT_TRUE(opened);
    EXPECT_EQ(Json::parse(*opened), config);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PanelStandinConfig, ::testing::Values("v2board", "xboard"), kindName);

TEST(PanelStandinDiscovery, TxtAnswersComeInTheFormsTheClientReads)
{
    PanelProcess panel;
    const std::string self = panel.origin() + "/api/v1";
    struct Row {
        const char *name;
        std::vector<std::pair<int, std::string>> answers; // type and data
    };
    const std::vector<Row> rows = {
        {"_api.vantrel.test", {{16, "\"{\\\"h\\\":[\\\"" + self + "\\\"]}\""}}},
        {"_split.vantrel.test", {{16, "\"{h:['" + self + "',\" \" 'http://127.0.0.1:9/api/v1']}\""}}},
        {"_text.vantrel.test", {{16, "API addresses: " + self + " (primary)"}}},
        {"_alias.vantrel.test.", {{5, "_api.vantrel.test."}, {16, "\"{\\\"h\\\":\\\"" + self + "\\\"}\""}}},
    };
    for (const std::string path : {"/resolve", "/dns-query"}) {
        for (const auto &row : rows) {
            const auto answer = panel.get(path + "?name=" + row.name + "&type=TXT");
            ASSERT_EQ(answer.status, 200) << row.name;
            const Json body = answer.json();
            EXPECT_EQ(body["Status"], 0);
            ASSERT_EQ(body["Answer"].size(), row.answers.size()) << row.name;
            for (std::size_t i = 0; i < row.answers.size(); ++i) {
                EXPECT_EQ(body["Answer"][i]["type"], row.answers[i].first) << row.name;
                EXPECT_EQ(body["Answer"][i]["data"], row.answers[i].second) << row.name;
            }
        }
        const Json unknown = panel.get(path + "?name=nowhere.vantrel.test&type=TXT").json();
        EXPECT_EQ(unknown["Status"], 3);
        EXPECT_FALSE(unknown.contains("Answer"));
        EXPECT_FALSE(panel.get(path + "?name=_api.vantrel.test&type=A").json().contains("Answer"));
        EXPECT_EQ(panel.get(path + "?type=TXT").status, 400);
    }
}

TEST(PanelStandinDiscovery, EachEndpointCanStallFailOrAnswerLate)
{
    PanelProcess panel;
    const std::vector<std::pair<std::string, std::string>> endpoints = {{"config", "/app-config.json"},
        {"config-enc", "/app-config.enc"}, {"resolve", "/resolve?name=_api.vantrel.test&type=TXT"},
        {"dns-query", "/dns-query?name=_api.vantrel.test&type=TXT"}, {"health", "/api/v1/guest/comm/config"}};
    for (const auto &[target, path] : endpoints) {
        SCOPED_TRACE(target);
        panel.setSwitch(target, "fail");
        EXPECT_EQ(panel.get(path).status, 503);

        panel.setSwitch(target, "slow", 120);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(panel.get(path).status, 200);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 120ms);

        panel.setSwitch(target, "stall");
        HttpCall stalled;
        stalled.target = path;
        stalled.timeout = 150ms;
        EXPECT_EQ(httpRequest(panel.port(), stalled).status, 0);
        // A stalled endpoint holds up nothing else.
        EXPECT_EQ(panel.get("/api/v1/passport/auth/login").status, 405);

        panel.setSwitch(target, "normal");
        EXPECT_EQ(panel.get(path).status, 200);
    }
    EXPECT_EQ(panel.postJson("/_standin/switch", {{"target", "everything"}, {"mode", "fail"}}).status, 422);
}

TEST(PanelStandinDiscovery, SwitchesCanBeSetAtStart)
{
    PanelProcess panel {"v2board", {"--switch", "health=fail", "--switch", "config=slow:200"}};
    EXPECT_EQ(panel.get("/api/v1/guest/comm/config").status, 503);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(panel.get("/app-config.json").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
}

} // namespace

} // namespace vantrel::panel::test
