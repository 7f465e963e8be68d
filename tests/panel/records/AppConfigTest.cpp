#include "panel/records/AppConfig.h"

#include "model/RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::panel;
using vantrel::model::ReadError;
using namespace Qt::StringLiterals;

namespace {

TEST(PanelAppConfigRecord, EmptyDocumentGivesEveryDefault)
{
    const AppConfig config = AppConfig::fromJson(Json::object());
    EXPECT_EQ(config, AppConfig());
    EXPECT_EQ(config.chatType, ChatType::none);
    EXPECT_EQ(config.panelType, u"v2board"_s);
    EXPECT_FALSE(config.notice);
    EXPECT_EQ(config.exchange, 0);
    EXPECT_EQ(config.primaryHost(), std::nullopt);
    EXPECT_FALSE(config.hasOnlineSupport());
    EXPECT_EQ(AppConfig::fromJson(Json::parse(R"({"hosts": null, "Carousel": null, "notice": null})")),
        AppConfig());
}

TEST(PanelAppConfigRecord, RoundTripsEveryMember)
{
    AppConfig config;
    config.authentication = u"Title"_s;
    config.hostSource = u"https://site.example"_s;
    config.customer = u"https://group.example"_s;
    config.chatType = ChatType::crisp;
    config.chatLink = u"chat.example/x"_s;
    config.inviteLink = u"https://site.example/#/register?code="_s;
    config.updateUrl = u"https://site.example/update.json"_s;
    config.notice = true;
    config.exchange = 1;
    config.panelType = u"xboard"_s;
    config.trafficDetails = true;
    config.onlineTicket = true;
    config.hosts = {u"https://api.example"_s, u"https://api2.example/"_s};
    config.dnsTxtDomains = {u"txt.example"_s};
    config.fallbackProxies = {u"trojan://pw@1.2.3.4:443#node"_s, u"vmess://eyJ2IjoyfQ=="_s};
    config.carousel = {CarouselItem {u"https://img.example/1.png"_s}};
    config.campusHosts = {u"campus.example"_s};
    config.preferEncrypt = true;
    config.logo = u"https://img.example/logo.png"_s;
    config.description = u"Fast"_s;
    vantrel::model::test::expectFullRoundTrip(config);

    const Json json = config.toJson();
    EXPECT_EQ(json["notice"], 1);
    EXPECT_EQ(json["TrafficDetails"], 1);
    EXPECT_EQ(json["chatType"], "crisp");
    EXPECT_EQ(json["Carousel"].dump(), R"([{"Carouselimages":"https://img.example/1.png"}])");
    EXPECT_EQ(json["prefer_encrypt"], true);
    EXPECT_EQ(AppConfig().toJson()["notice"], 0);
    EXPECT_EQ(config.panelKind(), PanelType::xboard);
    EXPECT_EQ(config.primaryHost(), u"https://api.example"_s);
}

TEST(PanelAppConfigRecord, MemberKindsAndFallbackKeys)
{
    const std::pair<const char *, bool> notices[]
        = {{R"({"notice": 1})", true}, {R"({"notice": 2})", false}, {R"({"notice": 0})", false}};
    for (const auto &[json, expected] : notices) {
        EXPECT_EQ(AppConfig::fromJson(Json::parse(json)).notice, expected) << json;
    }
    const char *unusable[] = {
        R"({"notice": true})",
        R"({"notice": "1"})",
        R"({"exchange": 1.5})",
        R"({"OnlineTicket": false})",
        R"({"prefer_encrypt": 1})",
        R"({"Authentication": 5})",
        R"({"chatType": 1})",
        R"({"Carousel": [5]})",
        R"({"Carousel": {"Carouselimages": "x"}})",
        R"({"logo": []})",
    };
    for (const char *json : unusable) {
        EXPECT_THROW(AppConfig::fromJson(Json::parse(json)), ReadError) << json;
    }

    const auto config = AppConfig::fromJson(Json::parse(R"({"chat_type": "  ChatWoot ", "chat_link": "x",
        "dnsTxtDomains": "txt.example", "fallbackProxies": ["ss://YWJj@1.2.3.4:8388"],
        "logo_url": "  l.png ", "description": " d ", "panel_type": " Xboard"})"));
    EXPECT_EQ(config.chatType, ChatType::chatwoot);
    EXPECT_EQ(config.chatLink, u"x"_s);
    EXPECT_EQ(config.dnsTxtDomains, QStringList {u"txt.example"_s});
    EXPECT_EQ(config.fallbackProxies, QStringList {u"ss://YWJj@1.2.3.4:8388"_s});
    EXPECT_EQ(config.logo, u"l.png"_s);
    EXPECT_EQ(config.description, u"d"_s);
    EXPECT_EQ(config.panelType, u" Xboard"_s) << "kept as given";
    EXPECT_EQ(config.panelKind(), PanelType::v2board);

    EXPECT_EQ(AppConfig::fromJson(Json::parse(R"({"chatType": "tawkto", "chat_type": "crisp"})")).chatType,
        ChatType::tawkto);
    EXPECT_EQ(AppConfig::fromJson(Json::parse(R"({"chatType": null, "chat_type": "crisp"})")).chatType,
        ChatType::crisp);
    EXPECT_EQ(AppConfig::fromJson(Json::parse(R"({"chatType": "zendesk"})")).chatType, ChatType::none);
    EXPECT_EQ(chatTypeFromString(std::nullopt), ChatType::none);
    EXPECT_EQ(vantrel::model::printValue(ChatType::crisp), u"ChatType.crisp"_s);
    EXPECT_EQ(vantrel::model::printValue(PanelType::xboard), u"PanelType.xboard"_s);
}

TEST(PanelAppConfigRecord, StringLists)
{
    const std::pair<const char *, QStringList> cases[] = {
        {R"({"hosts": " https://a.example "})", {u"https://a.example"_s}},
        {R"({"hosts": "   "})", {}},
        {R"({"hosts": 5})", {}},
        {R"({"hosts": {"a": "b"}})", {}},
        {R"({"hosts": [1, " ", "b", null, " a ", "b"]})", {u"b"_s, u"a"_s, u"b"_s}},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(AppConfig::fromJson(Json::parse(json)).hosts, expected) << json;
    }
    EXPECT_EQ(AppConfig::fromJson(Json::parse(R"({"hosts": ["  ", ""]})")).primaryHost(), std::nullopt);
}

TEST(PanelAppConfigRecord, FallbackLinksAreFilteredAndCapped)
{
    Json links = Json::array();
    for (int i = 0; i < 40; ++i) {
        links.push_back("trojan://pw@10.0.0." + std::to_string(i) + ":443");
    }
    auto kept = AppConfig::fromJson({{"fallback_proxies", links}}).fallbackProxies;
    ASSERT_EQ(kept.size(), 30);
    EXPECT_EQ(kept.back(), u"trojan://pw@10.0.0.29:443"_s);

    const std::string head = "vless://id@h.example:443?x=";
    const std::string at2048 = head + std::string(2048 - head.size(), 'a');
    const std::string at2049 = head + std::string(2049 - head.size(), 'b');
    const Json mixed = {at2049, at2048, "vmess://", "HTTP://proxy.example:80", "https://x.example",
        "Hysteria2://h.example:443", "vless://id@h.example:443?x=" + std::string(2048 - head.size(), 'a'),
        "tuic:relative-blob", "not a link", "trojan://pw@host:port", "ssr://c3NyOi8v"};
    kept = AppConfig::fromJson({{"fallback_proxies", mixed}}).fallbackProxies;
    EXPECT_EQ(kept,
        (QStringList {QString::fromStdString(at2048), u"Hysteria2://h.example:443"_s, u"tuic:relative-blob"_s,
            u"ssr://c3NyOi8v"_s}));
}

TEST(PanelAppConfigRecord, ChatLinks)
{
    struct Case {
        ChatType type;
        const char *link;
        const char *expected;
    };
    const Case cases[] = {
        {ChatType::crisp, "  ", ""},
        {ChatType::crisp, "chat.example/go", "https://chat.example/go"},
        {ChatType::crisp, "Chat.Example:443/go",
            "Chat.Example:443/go"}, // a host with a port reads as a scheme
        {ChatType::crisp, "localhost/x", "https://localhost/x"},
        {ChatType::crisp, "https://chat.example/x", "https://chat.example/x"},
        {ChatType::tawkto, "nodot", "nodot"},
        {ChatType::none, "mailto:help@site.example", "mailto:help@site.example"},
        {ChatType::chatwoot, "https://cw.example/widget?website_token=abc",
            "https://cw.example/widget?website_token=abc"},
        {ChatType::chatwoot, "cw.example/Widget?website_token=abc",
            "https://cw.example/Widget?website_token=abc"},
        {ChatType::chatwoot, "http://cw.example/widget?website_token=abc", ""},
        {ChatType::chatwoot, "https://cw.example/chat?website_token=abc", ""},
        {ChatType::chatwoot, "https://cw.example/widget?website_token=%20", ""},
        {ChatType::chatwoot, "https://cw.example/widget", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(
            AppConfig::normalizeChatLink(c.type, QString::fromUtf8(c.link)), QString::fromUtf8(c.expected))
            << c.link;
    }
    AppConfig config;
    config.chatType = ChatType::chatwoot;
    config.chatLink = u"http://cw.example/widget?website_token=abc"_s;
    EXPECT_FALSE(config.hasOnlineSupport());
    config.chatLink = u"https://cw.example/widget?website_token=abc"_s;
    EXPECT_TRUE(config.hasOnlineSupport());
    config.chatType = ChatType::none;
    EXPECT_FALSE(config.hasOnlineSupport());
}

TEST(PanelApiHosts, ValidatedAndDeduplicatedWithoutRewriting)
{
    const QStringList input = {u" https://api.example "_s, u"https://api.example/"_s,
        u"https://api.example"_s, u"HTTPS://API.example"_s, u"http://api.example:8080/base?x=1"_s,
        u"ftp://api.example"_s, u"https://"_s, u"http:// /x"_s, u"api.example"_s, u""_s};
    EXPECT_EQ(ApiHostUtils::normalizeAndDedupeApiHosts(input),
        (QStringList {u"https://api.example"_s, u"https://api.example/"_s, u"HTTPS://API.example"_s,
            u"http://api.example:8080/base?x=1"_s}));
}

} // namespace
