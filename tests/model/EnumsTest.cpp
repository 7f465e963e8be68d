/*
 * Pins the texts that stand for the model enums in stored JSON and in rules, together with the
 * small functions that classify or parse them. A changed text would make existing data unreadable,
 * so the expected strings are spelled out instead of being taken from the tables.
 */
#include "model/Enums.h"
#include "model/FieldTable.h"

#include <gtest/gtest.h>

using namespace vantrel::model;
using namespace Qt::StringLiterals;

namespace {

TEST(Enums, StoredTextsReadBackExactly)
{
    EXPECT_EQ(readValue<DnsMode>(Json("fake-ip")), DnsMode::fakeIp);
    // The enumerator's own name is not accepted; only the stored spelling with the hyphen reads
    // back.
    EXPECT_THROW(readValue<DnsMode>(Json("fakeIp")), ReadError);
    EXPECT_EQ(writeValue(ExternalControllerStatus::close), Json(""));
    EXPECT_EQ(readValue<ExternalControllerStatus>(Json("")), ExternalControllerStatus::close);
    EXPECT_EQ(enumPrint(GroupType::Selector), u"GroupType.Selector"_s);
    EXPECT_EQ(enumQtText(TrafficUnit::KB), u"KB"_s);
    // Adding or removing an enumerator fails here until the count is adjusted.
    EXPECT_EQ(enumInfo<ActionMethod>().size(), 39u);
    EXPECT_EQ(enumInfo<RuleAction>().size(), 33u);
    EXPECT_EQ(ruleKeyword(RuleAction::SRC_IP_CIDR), "SRC-IP-CIDR");
    EXPECT_EQ(ruleKeyword(RuleAction::MATCH), "MATCH");
}

TEST(Enums, GroupTypeOperations)
{
    // Takes the lowercase configuration text, not the enumerator name, and reports an unknown one
    // with NotImplementedError instead of ReadError.
    EXPECT_EQ(parseProfileType("select"), GroupType::Selector);
    EXPECT_THROW(parseProfileType("Selector"), NotImplementedError);
    EXPECT_EQ(groupTypeValueList(),
        (QStringList {u"Selector"_s, u"URLTest"_s, u"Fallback"_s, u"LoadBalance"_s, u"Relay"_s}));
    EXPECT_TRUE(isComputedSelected(GroupType::URLTest));
    EXPECT_TRUE(isComputedSelected(GroupType::Fallback));
    EXPECT_FALSE(isComputedSelected(GroupType::Selector));
}

TEST(Enums, RuleOptionsAndLogColours)
{
    int withParams = 0;
    for (RuleAction a : enumValues<RuleAction>()) {
        withParams += hasParams(a) ? 1 : 0;
    }
    EXPECT_EQ(withParams, 7);
    EXPECT_TRUE(hasParams(RuleAction::RULE_SET));
    EXPECT_FALSE(hasParams(RuleAction::GEOSITE));
    // Info has no colour of its own, so callers must handle the empty optional.
    EXPECT_FALSE(logLevelColor(LogLevel::info).has_value());
    EXPECT_EQ(logLevelColor(LogLevel::debug), 0xFFBDBDBDu);
}

} // namespace
