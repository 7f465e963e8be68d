#include "util/Utils.h"
#include "util/Extensions.h"
#include "util/NetUtils.h"

#include <gtest/gtest.h>

using namespace vantrel::util;
using namespace Qt::StringLiterals;

namespace {

TEST(Utils, TimeText)
{
    EXPECT_EQ(Utils::getTimeText(3723000), u"01:02:03"_s);
    EXPECT_EQ(Utils::getTimeText(360000000), u"100:00"_s);
    EXPECT_EQ(Utils::getTimeText(59999), u"00:00:59"_s);
    EXPECT_EQ(Utils::getTimeText(std::nullopt), u"00:00:00"_s);
    EXPECT_EQ(Utils::getTimeText(-5), u"00:00:00"_s);
}

TEST(Utils, LocaleSetting)
{
    EXPECT_EQ(Utils::getLocaleForString(u"zh_Hant_TW"_s), (LocaleSpec {u"zh"_s, u"Hant"_s, u"TW"_s}));
    EXPECT_EQ(Utils::getLocaleForString(u"en"_s), (LocaleSpec {u"en"_s, {}, {}}));
    EXPECT_FALSE(Utils::getLocaleForString(u"a_b_c_d"_s));
    EXPECT_FALSE(Utils::getLocaleForString(std::nullopt));
}

TEST(Utils, FileNameForDisposition)
{
    EXPECT_EQ(Utils::getFileNameForDisposition(
                  u"attachment; filename*=UTF-8''my%20file.yaml; filename=other.yaml"_s),
        u"my file.yaml"_s);
    EXPECT_EQ(Utils::getFileNameForDisposition(u"attachment; filename=\"x.yaml\""_s), u"x.yaml"_s);
    EXPECT_EQ(
        Utils::getFileNameForDisposition(u"attachment; FILENAME*=utf-8''%E4%B8%AD.yaml"_s), u"中.yaml"_s);
    // Without the "''" separator the extended form falls through.
    EXPECT_EQ(Utils::getFileNameForDisposition(u"attachment; filename*=abc; filename=b.yaml"_s), u"b.yaml"_s);
    EXPECT_FALSE(Utils::getFileNameForDisposition(u"attachment"_s));
    EXPECT_FALSE(Utils::getFileNameForDisposition(std::nullopt));
    EXPECT_THROW(Utils::getFileNameForDisposition(u"a; filename*=UTF-8''bad%2"_s), DecodeError);
}

TEST(Utils, OverwriteLabel)
{
    const std::pair<QString, QString> cases[] = {
        {u"Home"_s, u"Home(1)"_s},
        {u"Home (2)"_s, u"Home (3)"_s},
        {u"Home(1)x"_s, u"Home(1)x(1)"_s},
        {u"a(9)"_s, u"a(10)"_s},
        {u"a(99)"_s, u"a(100)"_s},
        {u"(3)"_s, u"(4)"_s},
        // Copy numbers past every integer type still count up.
        {u"a(99999999999999999999)"_s, u"a(100000000000000000000)"_s},
        {u"a(18446744073709551616)"_s, u"a(18446744073709551617)"_s},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(Utils::getOverwriteLabel(in), out) << in.toStdString();
    }
}

TEST(Utils, IdsAndRandomText)
{
    const QString uuid = Utils::uuidV4();
    ASSERT_EQ(uuid.size(), 36);
    EXPECT_EQ(uuid[14], u'4');
    EXPECT_TRUE(QStringLiteral("89ab").contains(uuid[19]));
    EXPECT_EQ(uuid[8], u'-');
    EXPECT_EQ(uuid[23], u'-');
    const QString id = Utils::id();
    EXPECT_TRUE(
        id.right(8).toStdString().find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
    bool ok = false;
    id.left(id.size() - 8).toLongLong(&ok);
    EXPECT_TRUE(ok);
    const QString text = Utils::generateRandomString();
    EXPECT_GE(text.size(), 20);
    EXPECT_LE(text.size(), 200);
    EXPECT_TRUE(Utils::logFile().startsWith(u"Dorvik_"_s));
    EXPECT_EQ(Utils::logFile().size(), QStringLiteral("Dorvik_2025-01-01.log").size());
}

TEST(Extensions, Collections)
{
    std::vector<QString> list {u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    truncate(list, 0);
    EXPECT_EQ(list.size(), 4u);
    truncate(list, 2);
    EXPECT_EQ(list, (std::vector<QString> {u"c"_s, u"d"_s}));
    EXPECT_EQ(separated(std::vector<int> {1, 2, 3}, 0), (std::vector<int> {1, 0, 2, 0, 3}));
    EXPECT_EQ(separated(std::vector<int> {1}, 0), (std::vector<int> {1}));
    EXPECT_EQ(
        chunks(std::vector<int> {1, 2, 3, 4, 5}, 2), (std::vector<std::vector<int>> {{1, 2}, {3, 4}, {5}}));
    const auto filler = [](std::size_t i) { return int(i) * 10; };
    EXPECT_EQ(fill<int>({1, 2}, 4, filler), (std::vector<int> {1, 2, 20, 30}));
    EXPECT_EQ(fill<int>({1, 2, 3, 4, 5}, 3, filler), (std::vector<int> {1, 2, 3}));
    const OrderedMap<int> map {{u"a"_s, 1}, {u"b"_s, 2}};
    const auto updated = copyWitUpdate(map, u"a"_s, std::optional<int>(5));
    EXPECT_EQ(updated.begin()->second, 5);
    EXPECT_EQ(copyWitUpdate(map, u"a"_s, std::optional<int>()).size(), 1u);
    EXPECT_EQ(map.value(u"a"_s), 1);
    OrderedSet<int> set {1};
    addOrRemove(set, 1);
    addOrRemove(set, 2);
    EXPECT_EQ(set, OrderedSet<int> {2});
}

TEST(Extensions, FindInterval)
{
    const std::vector<double> xs {0, 10, 20};
    EXPECT_EQ(findInterval(xs, 5), 0);
    EXPECT_EQ(findInterval(xs, 10), 1);
    EXPECT_EQ(findInterval(xs, 25), 2);
    EXPECT_EQ(findInterval(xs, -1), -1);
    EXPECT_EQ(findInterval({}, 1), -1);
}

TEST(Extensions, AgeOfATime)
{
    const MicroDateTime now = MicroDateTime::nowLocal();
    const auto ago = [&now](qint64 seconds) {
        return lastUpdateTimeDesc(MicroDateTime {now.usecs - seconds * 1000000, false}, now);
    };
    EXPECT_EQ(ago(59).unit, Age::Unit::justNow);
    EXPECT_EQ(ago(61 * 60), (Age {Age::Unit::hoursAgo, 1}));
    EXPECT_EQ(ago(400LL * 86400), (Age {Age::Unit::yearsAgo, 1}));
    EXPECT_EQ(ago(364LL * 86400), (Age {Age::Unit::monthsAgo, 12}));
    EXPECT_EQ(ago(-3600).unit, Age::Unit::justNow);
}

TEST(Extensions, Texts)
{
    EXPECT_EQ(toMd5(QString()), u"d41d8cd98f00b204e9800998ecf8427e"_s);
    EXPECT_EQ(toMd5(u"abc"_s), u"900150983cd24fb0d6963f7d28e17f72"_s);
    EXPECT_FALSE(isSvg(u"icon.SVG"_s));
    EXPECT_TRUE(isSvg(u".svg"_s));
    EXPECT_FALSE(isUrl(u"HTTPS://x"_s));
    EXPECT_TRUE(isUrl(u"ftp://x"_s));
    EXPECT_EQ(getBase64(u"data:image/png;base64,aGk="_s), QByteArray("hi"));
    EXPECT_FALSE(getBase64(u"data:image/png;base64,@@@"_s));
    EXPECT_FALSE(getBase64(u"data:image/png;base64,"_s));
}

TEST(DateTimes, IsoRoundTripKeepsMicroseconds)
{
    const auto t = MicroDateTime::parseIso(u"2025-03-01T08:05:09.120"_s);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->toIso(), u"2025-03-01T08:05:09.120"_s);
    EXPECT_EQ(showFull(*t), u"2025-03-01 08:05:09"_s);
    EXPECT_EQ(show(*t), u"2025-03-01"_s);
    const auto fine = MicroDateTime::parseIso(u"2025-03-01T08:05:09.120456"_s);
    EXPECT_EQ(fine->toIso(), u"2025-03-01T08:05:09.120456"_s);
    const auto zoned = MicroDateTime::parseIso(u"2025-03-01T10:05:09.123456789+02:00"_s);
    ASSERT_TRUE(zoned);
    EXPECT_EQ(zoned->toIso(), u"2025-03-01T08:05:09.123456Z"_s);
    EXPECT_FALSE(MicroDateTime::parseIso(u"yesterday"_s));
    EXPECT_FALSE(MicroDateTime::parseIso(u"2025-02-30T00:00:00"_s));
}

TEST(LocalAddress, WifiFirstThenIpv4)
{
    const std::vector<InterfaceAddresses> ifaces {
        {u"Ethernet"_s, {QHostAddress(u"192.168.1.5"_s)}},
        {u"Wi-Fi"_s, {QHostAddress(u"fd00::1"_s), QHostAddress(u"10.0.0.7"_s)}},
    };
    EXPECT_EQ(chooseLocalIpAddress(ifaces), u"10.0.0.7"_s);
    EXPECT_EQ(chooseLocalIpAddress({{u"x"_s, {}}}), QString());
    EXPECT_EQ(chooseLocalIpAddress(
                  {{u"a"_s, {QHostAddress(u"fd00::2"_s)}}, {u"b"_s, {QHostAddress(u"1.2.3.4"_s)}}}),
        u"1.2.3.4"_s);
}

} // namespace
