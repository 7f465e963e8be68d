#include "panel/records/PanelValues.h"
#include "panel/records/UriReference.h"

#include <gtest/gtest.h>

using namespace vantrel::panel;
using namespace Qt::StringLiterals;

namespace {

TEST(PanelValueConversions, NullableInt)
{
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"null", std::nullopt},
        {"7", 7},
        {"3.9", 3},
        {"-3.9", -3},
        {"\"-3.9\"", std::nullopt},
        {"\" 42 \"", 42},
        {"\"+5\"", 5},
        {"\"-0x10\"", -16},
        {"\"0x\"", std::nullopt},
        {"\"1 2\"", std::nullopt},
        {"\"--1\"", std::nullopt},
        {"\"-9223372036854775808\"", std::numeric_limits<qint64>::min()},
        {"\"9223372036854775808\"", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"9007199254740993", 9007199254740993},
        {"true", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(panelToNullableInt(Json::parse(json)), expected) << json;
    }
}

TEST(PanelValueConversions, NumbersWithFallbacks)
{
    struct Case {
        const char *json;
        double plain;
        double withSeparators;
    };
    const Case cases[] = {
        {"null", -1, -1},
        {"2.5", 2.5, 2.5},
        {"\"1,234.5\"", -1, 1234.5},
        {"\" 12 \"", 12, 12},
        {"\"1e3\"", 1000, 1000},
        {"\"   \"", -1, -1},
        {"\",\"", -1, -1},
        {"\"nan\"", -1, -1},
        {"\"inf\"", -1, -1},
        {"true", -1, -1},
        {"[1]", -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(panelToNum(Json::parse(c.json), false, -1), c.plain) << c.json;
        EXPECT_DOUBLE_EQ(panelToNum(Json::parse(c.json), true, -1), c.withSeparators) << c.json;
    }
    EXPECT_DOUBLE_EQ(panelToDouble(Json::parse("\"x\"")), 0.0);
    EXPECT_EQ(panelToInt(Json::parse("\"-7.9\"")), -7);
    EXPECT_EQ(panelToInt(Json::parse("\"1,999.99\""), true), 1999);
    EXPECT_EQ(panelToInt(Json::parse("\"1,999\"")), 0);
    EXPECT_EQ(panelToInt(Json::parse("1e300")), 0);
    EXPECT_EQ(panelToInt(Json::parse("9007199254740993")), 9007199254740993);
}

TEST(PanelValueConversions, MapsAndLists)
{
    const Json nested = Json::parse(R"([{"1": {"2": [{"3": 4}]}}, 5])");
    EXPECT_EQ(normalizePanelJsonValue(nested), nested);
    EXPECT_EQ(asPanelStringKeyedMap(Json::parse(R"({"a": 1})")), Json::parse(R"({"a": 1})"));
    EXPECT_EQ(asPanelStringKeyedMap(Json::parse("[1]")), std::nullopt);
    const auto list = asPanelStringKeyedMapList(Json::parse(R"([{"a": 1}, 2, null, {"b": 2}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], Json::parse(R"({"b": 2})"));
    EXPECT_TRUE(asPanelStringKeyedMapList(Json::parse(R"({"a": 1})")).empty());
}

TEST(PanelUriReferenceParse, KeepsPartsAsWritten)
{
    const auto uri
        = UriReference::parse(u"Vmess://u%20s@[fe80::1]:443/p/a%2Fb?k=v+w&x=%E4%B8%AD#Node Name"_s);
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->scheme, u"Vmess"_s);
    EXPECT_EQ(uri->userInfo, u"u%20s"_s);
    EXPECT_EQ(uri->host, u"fe80::1"_s);
    EXPECT_EQ(uri->port, 443);
    EXPECT_EQ(uri->pathSegments(), (QStringList {u"p"_s, u"a/b"_s}));
    EXPECT_EQ(uri->queryParameter(u"k"), u"v w"_s);
    EXPECT_EQ(uri->queryParameter(u"x"), u"中"_s);
    EXPECT_EQ(uri->queryParameter(u"y"), std::nullopt);
    EXPECT_EQ(uri->fragment, u"Node Name"_s);

    const char *broken[] = {"1http://x", "a b:c", "http://h:8o", "http://[::1", "x://h/%g1", "x://h/%4",
        "x://h\n", "http://a b/"};
    for (const char *text : broken) {
        EXPECT_FALSE(UriReference::parse(QString::fromUtf8(text))) << text;
    }
    EXPECT_EQ(percentDecode(u"%E4%B8%AD%20x"), u"中 x"_s);
    EXPECT_EQ(percentDecode(u"%FF"), std::nullopt);
    EXPECT_EQ(encodeUriComponent(u"a b/中!~*'()-_."_s), u"a%20b%2F%E4%B8%AD!~*'()-_."_s);
}

} // namespace
