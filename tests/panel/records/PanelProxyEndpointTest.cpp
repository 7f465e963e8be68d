#include "panel/records/PanelProxyEndpoint.h"

#include <gtest/gtest.h>

using namespace vantrel::panel;
using namespace Qt::StringLiterals;

namespace {

TEST(PanelProxyEndpointParse, Cases)
{
    struct Case {
        std::optional<QString> url;
        std::optional<PanelProxyEndpoint> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"127.0.0.1:17890"_s, PanelProxyEndpoint {u"127.0.0.1"_s, 17890, {}, {}}},
        {u" socks5://127.0.0.1:7890 "_s, PanelProxyEndpoint {u"127.0.0.1"_s, 7890, {}, {}}},
        {u"socks5://127.0.0.1"_s, std::nullopt},
        {u"http://127.0.0.1"_s, PanelProxyEndpoint {u"127.0.0.1"_s, 80, {}, {}}},
        {u"HTTPS://127.0.0.1"_s, PanelProxyEndpoint {u"127.0.0.1"_s, 443, {}, {}}},
        {u"socks5://127.0.0.1:0"_s, std::nullopt},
        {u"socks5://:1080"_s, std::nullopt},
        {u"socks5://127.0.0.1:99999"_s, std::nullopt},
        {u"socks5://127.0.0.1:80a"_s, std::nullopt},
        {u"socks5://[::1]:1080"_s, PanelProxyEndpoint {u"::1"_s, 1080, {}, {}}},
        {u"socks5://user:p%40ss@127.0.0.1:1080"_s,
            PanelProxyEndpoint {u"127.0.0.1"_s, 1080, u"user"_s, u"p@ss"_s}},
        {u"socks5://us%3Aer:pw@127.0.0.1:1080"_s,
            PanelProxyEndpoint {u"127.0.0.1"_s, 1080, u"us"_s, u"er:pw"_s}},
        {u"socks5://alice@127.0.0.1:1080"_s, PanelProxyEndpoint {u"127.0.0.1"_s, 1080, u"alice"_s, {}}},
        {u"socks5://a%zz:b@127.0.0.1:1080"_s, std::nullopt}, // a broken escape is no URL at all
        {u"socks5://@127.0.0.1:1080"_s, PanelProxyEndpoint {u"127.0.0.1"_s, 1080, {}, {}}},
        {u"socks5://%E4%B8%AD:x@127.0.0.1:1"_s, PanelProxyEndpoint {u"127.0.0.1"_s, 1, u"中"_s, u"x"_s}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PanelProxyEndpoint::parse(c.url), c.expected) << c.url.value_or(u"<none>"_s).toStdString();
    }
}

TEST(PanelProxyEndpointUrls, NormaliseAndCompare)
{
    EXPECT_EQ(PanelProxyEndpoint::normalizeUrl(std::nullopt), std::nullopt);
    EXPECT_EQ(PanelProxyEndpoint::normalizeUrl(u" \t"_s), std::nullopt);
    EXPECT_EQ(PanelProxyEndpoint::normalizeUrl(u" socks5://h:1 "_s), u"socks5://h:1"_s);

    EXPECT_TRUE(PanelProxyEndpoint::isSameUrl(u"socks5://127.0.0.1:7890"_s, u"  SOCKS5://127.0.0.1:7890 "_s));
    EXPECT_FALSE(PanelProxyEndpoint::isSameUrl(u"socks5://127.0.0.1:7890"_s, std::nullopt));
    EXPECT_FALSE(PanelProxyEndpoint::isSameUrl(std::nullopt, u"socks5://127.0.0.1:7890"_s));
    EXPECT_FALSE(PanelProxyEndpoint::isSameUrl(u"socks5://127.0.0.1:7890"_s, u"socks5://127.0.0.1:7891"_s));
    EXPECT_TRUE(PanelProxyEndpoint::isSameUrl(std::nullopt, u"  "_s));
}

} // namespace
