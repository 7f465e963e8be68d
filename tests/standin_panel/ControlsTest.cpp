// The controls the panel screens' tests use: configuration overrides, numbered images (one
// broken), the support chat page and the request counter.
#include "PanelProcess.h"

#include <gtest/gtest.h>

namespace vantrel::panel::test {

namespace {

class PanelStandinControls : public SignedInPanel { };

TEST_P(PanelStandinControls, ConfigOverridesReachEveryDocumentAndUnknownKeysChangeNothing)
{
    const Json overrides {{"logo", panel.origin() + "/_standin/image/1.png"},
        {"Carousel", Json::array({Json {{"Carouselimages", panel.origin() + "/_standin/image/2.png"}}})},
        {"chatType", "crisp"}, {"notice", 0}, {"email_whitelist_suffix", Json::array({"vantrel.test"})},
        {"is_invite_force", 1}, {"withdraw_close", 1}};
    ASSERT_EQ(panel.postJson("/_standin/config", overrides).status, 200);
    const Json app = panel.get("/app-config.json").json();
    EXPECT_EQ(app["logo"], overrides["logo"]);
    EXPECT_EQ(app["Carousel"], overrides["Carousel"]);
    EXPECT_EQ(app["chatType"], "crisp");
    EXPECT_EQ(app["notice"], 0);
    EXPECT_EQ(app["hosts"][0], panel.origin() + "/api/v1") << "keys not overridden stay";
    const Json guest = panel.get("/api/v1/guest/comm/config").json()["data"];
    EXPECT_EQ(guest["email_whitelist_suffix"], overrides["email_whitelist_suffix"]);
    EXPECT_EQ(guest["is_invite_force"], 1);
    EXPECT_EQ(panel.get("/api/v1/user/comm/config", auth).json()["data"]["withdraw_close"], 1);

    const auto refused = panel.postJson("/_standin/config", Json {{"notice", 1}, {"hosts", Json::array()}});
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(panel.get("/app-config.json").json()["notice"], 0) << "a refused body changes nothing";

    ASSERT_EQ(panel.postJson("/_standin/config", Json {{"notice", nullptr}}).status, 200);
    EXPECT_EQ(panel.get("/app-config.json").json()["notice"], 1) << "null goes back to the default";
}

TEST_P(PanelStandinControls, ImagesChatPageAndRequestCounts)
{
    const auto image = panel.get("/_standin/image/7.png");
    ASSERT_EQ(image.status, 200);
    EXPECT_EQ(image.header("content-type"), "image/png");
    EXPECT_EQ(image.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_NE(panel.get("/_standin/image/8.png").body, image.body);
    const auto broken = panel.get("/_standin/image/0.png");
    EXPECT_EQ(broken.status, 200);
    EXPECT_NE(broken.body.substr(0, 4), "\x89PNG");
    for (const char *bad : {"/_standin/image/100.png", "/_standin/image/x.png", "/_standin/image/1.gif",
             "/_standin/image/../chat"}) {
        EXPECT_EQ(panel.get(bad).status, 404) << bad;
    }

    const auto chat = panel.get("/_standin/chat");
    ASSERT_EQ(chat.status, 200);
    EXPECT_NE(chat.header("set-cookie").find("standin_chat="), std::string::npos);
    EXPECT_NE(chat.body.find("localStorage.setItem"), std::string::npos);

    const auto count = [this](const std::string &path) {
        return panel.get("/_standin/requests?path=" + path).json()["data"]["count"].get<int>();
    };
    EXPECT_EQ(count("/_standin/image/7.png"), 1);
    EXPECT_EQ(count("/_standin/image/7.png"), 1) << "asking does not count";
    const int before = count("/api/v1/user/getSubscribe");
    panel.get("/api/v1/user/getSubscribe", auth);
    panel.get("/api/v1/user/getSubscribe?x=1", auth);
    EXPECT_EQ(count("/api/v1/user/getSubscribe"), before + 2);
    EXPECT_EQ(panel.get("/_standin/requests").status, 422);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PanelStandinControls, ::testing::Values("v2board", "xboard"), kindName);

} // namespace

} // namespace vantrel::panel::test
