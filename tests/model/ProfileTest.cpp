/*
 * Covers a profile from the subscription header to the stored record and the decision to update
 * it. Header cases run through one parameterised test; the rest build or parse a Profile and check
 * round trip, lookup by id and the due time. Times and durations are in microseconds throughout.
 */
#include "model/Profile.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::model;
using namespace Qt::StringLiterals;

namespace {

// One header and the numbers expected from it. The name becomes part of the test name, so it must
// be unique and made of letters and digits.
struct HeaderCase {
    const char *name;
    std::optional<QString> header;
    SubscriptionInfo expected;
};

class SubscriptionHeader : public ::testing::TestWithParam<HeaderCase> { };

TEST_P(SubscriptionHeader, Reads)
{
    EXPECT_EQ(SubscriptionInfo::formHString(GetParam().header), GetParam().expected);
}

// Keys are case-sensitive and not trimmed before the equals sign, so Upload and "upload " are
// ignored. The value is the piece between the first and second equals sign: total=10=20 gives 10.
// Hex is accepted, so 0x10 gives 16, and negatives are kept. A number that cannot be read or does
// not fit gives 0, and a repeated key takes its last value.
INSTANTIATE_TEST_SUITE_P(Values, SubscriptionHeader,
    ::testing::Values(HeaderCase {"Absent", std::nullopt, {}},
        HeaderCase {"All", u"upload=100; download=200; total=1000; expire=86400"_s, {100, 200, 1000, 86400}},
        HeaderCase {"BadNumberAndCase", u"upload=abc; total=5; Upload=7"_s, {0, 0, 5, 0}},
        HeaderCase {"BlankBeforeEquals", u"upload = 5"_s, {0, 0, 0, 0}},
        HeaderCase {"ExtraPartsHexSign", u"total=10=20; download=0x10; expire=-1"_s, {0, 16, 10, -1}},
        HeaderCase {"LaterWins", u"upload=1; upload=2"_s, {2, 0, 0, 0}},
        HeaderCase {"TrailingSemicolon", u"upload=1;"_s, {1, 0, 0, 0}}, HeaderCase {"Empty", u""_s, {}},
        HeaderCase {"PieceWithoutEquals", u"upload=3; junk"_s, {3, 0, 0, 0}},
        HeaderCase {"OutOfRange", u"total=99999999999999999999"_s, {}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(ProfileRecord, RoundTripsToTheMicrosecond)
{
    Profile p;
    p.id = u"1700000000000"_s;
    p.label = u"Work"_s;
    p.currentGroupName = u"Proxy"_s;
    p.url = u"https://sub.example/x"_s;
    p.lastUpdateDate = vantrel::util::MicroDateTime::parseIso(u"2025-03-01T08:05:09.120456"_s);
    // The LL suffix is needed: 3600 times 1000000 is 3600000000, which overflows a 32-bit int.
    p.autoUpdateDuration = 3600LL * 1000000;
    p.subscriptionInfo = SubscriptionInfo {1, 2, 3, 4};
    p.autoUpdate = false;
    p.selectedMap.insertOrAssign(u"G"_s, u"A"_s);
    p.unfoldSet.insert(u"G"_s);
    p.overrideData.enable = true;
    p.overwrite.type = OverwriteType::script;
    test::expectFullRoundTrip(p);
    EXPECT_EQ(p.toJson()["lastUpdateDate"], "2025-03-01T08:05:09.120456");

    // isUpdating is transient: a profile written in the middle of an update reads back equal to
    // the idle one.
    Profile busy = p;
    busy.isUpdating = true;
    EXPECT_EQ(Profile::fromJson(busy.toJson()), p);
}

TEST(ProfileRecord, ReadingRulesAndLookups)
{
    const auto read = [](const char *text) { return Profile::fromJson(Json::parse(text)); };
    const Profile minimal = read(R"({"id": "1", "autoUpdateDuration": 86400000000.9})");
    EXPECT_TRUE(minimal.autoUpdate);
    EXPECT_TRUE(minimal.url.isEmpty());
    // The fraction is dropped, leaving exactly 86400000000 microseconds, one day.
    EXPECT_EQ(minimal.autoUpdateDuration, Profile::kOneDayUs);
    // Both id and autoUpdateDuration are required, and a numeric id is not converted to text.
    EXPECT_THROW(read(R"({"id": "1"})"), ReadError);
    EXPECT_THROW(read(R"({"id": 1, "autoUpdateDuration": 1})"), ReadError);
    EXPECT_THROW(read(R"({"id": "1", "autoUpdateDuration": 1, "selectedMap": {"a": 1}})"), ReadError);
    EXPECT_EQ(read(R"({"id": "1", "autoUpdateDuration": 1, "unfoldSet": ["a", "a"]})").unfoldSet.size(), 1u);

    const QList<Profile> profiles {read(R"({"id": "a", "autoUpdateDuration": 1, "label": "first"})"),
        read(R"({"id": "a", "autoUpdateDuration": 1, "label": "second"})")};
    EXPECT_EQ(getProfile(profiles, u"a"_s)->label, u"first"_s);
    EXPECT_EQ(getProfile(profiles, u"b"_s), nullptr);
    EXPECT_EQ(getProfile(profiles, std::nullopt), nullptr);
}

TEST(ProfileRecord, DueForUpdate)
{
    // A single time is used for all the checks, so the one-second margins do not depend on how
    // fast the test runs.
    const auto now = vantrel::util::MicroDateTime::nowLocal();
    Profile p = Profile::normal(std::nullopt, u"https://sub.example"_s);
    EXPECT_TRUE(p.isDueForUpdate(now));
    // The last update is one day less one second ago, so it is not yet due. Moving it back two
    // seconds makes it one day and one second ago, which is due.
    p.lastUpdateDate = vantrel::util::MicroDateTime {now.usecs - Profile::kOneDayUs + 1000000, false};
    EXPECT_FALSE(p.isDueForUpdate(now));
    p.lastUpdateDate->usecs -= 2000000;
    EXPECT_TRUE(p.isDueForUpdate(now));
    // Switching automatic updates off wins over an interval that has already passed.
    p.autoUpdate = false;
    EXPECT_FALSE(p.isDueForUpdate(now));
}

} // namespace
