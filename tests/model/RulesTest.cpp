/*
 * Checks how rule lines are split into fields and joined again, how a rule list is updated, and
 * how proxy groups are read and written. A line goes through ParsedRule::parseString, and value()
 * builds the text back from the fields, which may normalise it. The group tests rely on the shared
 * round-trip helper, which demands a non-default value in every field.
 */
#include "model/Rules.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::model;
using namespace Qt::StringLiterals;

namespace {

// A rule line with the fields it should split into. backAgain is kept apart from line because
// joining can reorder or drop options.
struct ParseCase {
    const char *name;
    QString line;
    RuleAction action;
    std::optional<QString> content;
    std::optional<QString> target;
    std::optional<QString> provider;
    std::optional<QString> subRule;
    bool noResolve;
    bool src;
    QString backAgain;
};

class RuleParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(RuleParse, ParsesAndJoinsAgain)
{
    const ParseCase &c = GetParam();
    const ParsedRule parsed = ParsedRule::parseString(c.line);
    EXPECT_EQ(parsed.ruleAction, c.action);
    EXPECT_EQ(parsed.content, c.content);
    EXPECT_EQ(parsed.ruleTarget, c.target);
    EXPECT_EQ(parsed.ruleProvider, c.provider);
    EXPECT_EQ(parsed.subRule, c.subRule);
    EXPECT_EQ(parsed.noResolve, c.noResolve);
    EXPECT_EQ(parsed.src, c.src);
    // Joins from the parsed fields, so information lost in parsing shows up here.
    EXPECT_EQ(parsed.value(), c.backAgain);
}

// For a logical rule the content runs from the first comma to the last one outside the brackets,
// outer brackets included. Splitting at every comma would cut the nested conditions apart.
const QString kAnd = QStringLiteral("AND,((IP-CIDR,1.1.1.1/32,no-resolve),(DST-PORT,53)),Proxy");
const QString kAndContent = QStringLiteral("((IP-CIDR,1.1.1.1/32,no-resolve),(DST-PORT,53))");

// The last part goes to a different field by kind: SUB-RULE fills subRule and leaves the target
// unset, while RULE-SET puts its middle part in the provider and leaves content unset. Options are
// joined as src, then no-resolve, whatever their order in the line. DOMAIN-SUFFIX takes no
// options: noResolve is still parsed as true, but value() leaves it out. An unknown keyword is
// given the DOMAIN action, so the action alone does not identify the kind.
INSTANTIATE_TEST_SUITE_P(Lines, RuleParse,
    ::testing::Values(ParseCase {"IpCidrNoResolve", u"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"_s,
                          RuleAction::IP_CIDR, u"10.0.0.0/8"_s, u"DIRECT"_s, std::nullopt, std::nullopt, true,
                          false, u"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"_s},
        ParseCase {"OptionsReordered", u"GEOIP,CN,DIRECT,no-resolve,src"_s, RuleAction::GEOIP, u"CN"_s,
            u"DIRECT"_s, std::nullopt, std::nullopt, true, true, u"GEOIP,CN,DIRECT,src,no-resolve"_s},
        ParseCase {"OptionDroppedWhereNotTaken", u"DOMAIN-SUFFIX,a.com,Proxy,no-resolve"_s,
            RuleAction::DOMAIN_SUFFIX, u"a.com"_s, u"Proxy"_s, std::nullopt, std::nullopt, true, false,
            u"DOMAIN-SUFFIX,a.com,Proxy"_s},
        ParseCase {"Match", u"MATCH,DIRECT"_s, RuleAction::MATCH, u""_s, u"DIRECT"_s, std::nullopt,
            std::nullopt, false, false, u"MATCH,DIRECT"_s},
        ParseCase {"RuleSet", u"RULE-SET,ads,REJECT"_s, RuleAction::RULE_SET, std::nullopt, u"REJECT"_s,
            u"ads"_s, std::nullopt, false, false, u"RULE-SET,ads,REJECT"_s},
        ParseCase {"SubRule", u"SUB-RULE,(AND,((NETWORK,TCP),(DST-PORT,443))),web"_s, RuleAction::SUB_RULE,
            u"(AND,((NETWORK,TCP),(DST-PORT,443)))"_s, std::nullopt, std::nullopt, u"web"_s, false, false,
            u"SUB-RULE,(AND,((NETWORK,TCP),(DST-PORT,443))),web"_s},
        // An option word inside a logical expression is part of its text.
        ParseCase {"AndWithCommasAndOptionInside", kAnd, RuleAction::AND, kAndContent, u"Proxy"_s,
            std::nullopt, std::nullopt, false, false, kAnd},
        ParseCase {"KeywordLookalikeStaysContent", u"DOMAIN-KEYWORD,no-resolver,Proxy"_s,
            RuleAction::DOMAIN_KEYWORD, u"no-resolver"_s, u"Proxy"_s, std::nullopt, std::nullopt, false,
            false, u"DOMAIN-KEYWORD,no-resolver,Proxy"_s},
        // A kind this client does not know keeps its own keyword.
        ParseCase {"UnknownKeywordKept", u"DOMAIN-WILDCARD,*.a.com,Proxy"_s, RuleAction::DOMAIN, u"*.a.com"_s,
            u"Proxy"_s, std::nullopt, std::nullopt, false, false, u"DOMAIN-WILDCARD,*.a.com,Proxy"_s}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(RuleParse, MatchWithoutTargetAndFailures)
{
    // Built by hand with no target, a match rule joins to its bare keyword. That text does not
    // parse again, as the loop shows, so value() can produce a line that parseString rejects.
    ParsedRule match;
    match.ruleAction = RuleAction::MATCH;
    EXPECT_EQ(match.value(), u"MATCH"_s);
    // The last input consists of options alone, which leaves no rule once they are taken out.
    for (const QString &bad : {u""_s, u"MATCH"_s, u"src,no-resolve"_s}) {
        EXPECT_THROW(ParsedRule::parseString(bad), RuleParseError) << bad.toStdString();
    }
}

TEST(RuleList, UpdateWithReplacesInPlaceOrPrepends)
{
    const std::vector<Rule> rules {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"c"_s, u"3"_s}};
    // The id decides. A known id keeps its position, here the middle one, and only the rule text
    // changes; an unknown id goes to the front.
    const auto replaced = updateWith(rules, {u"b"_s, u"new"_s});
    EXPECT_EQ(replaced, (std::vector<Rule> {{u"a"_s, u"1"_s}, {u"b"_s, u"new"_s}, {u"c"_s, u"3"_s}}));
    const auto added = updateWith(rules, {u"d"_s, u"4"_s});
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added.front().id, u"d"_s);
    // The input list is left alone; updateWith returns a new one, which the caller has to store.
    EXPECT_EQ(rules.size(), 3u);
    // The line carries no id, so fromLine creates one.
    EXPECT_EQ(Rule::fromLine(u"MATCH,DIRECT"_s).id.size(), 36);
}

TEST(ProxyGroupRecord, RoundTripsEveryField)
{
    // Every field needs a value other than its default for the round trip to count. Setting hidden
    // to false satisfies this, so unset and false are different states.
    ProxyGroup g;
    g.name = u"Auto"_s;
    g.type = GroupType::URLTest;
    g.proxies = QStringList {u"a"_s, u"b"_s};
    g.use = QStringList {u"p"_s};
    g.interval = 300;
    g.lazy = true;
    g.url = u"https://t.example/204"_s;
    g.timeout = 5000;
    g.maxFailedTimes = 3;
    g.filter = u"HK"_s;
    g.excludeFilter = u"US"_s;
    g.excludeType = u"direct"_s;
    // Held as raw JSON, so the value keeps the kind it was given, here a string.
    g.expectedStatus = AnyJson {Json("200/204")};
    g.hidden = false;
    g.icon = u"i.png"_s;
    test::expectFullRoundTrip(g);
    EXPECT_EQ(writeRecord(g)["type"], "url-test");
}

TEST(ProxyGroupRecord, MinimalObjectAndTypeTexts)
{
    const auto g = readRecord<ProxyGroup>(Json::parse(R"({"name":"G","type":"select"})"));
    EXPECT_EQ(g.type, GroupType::Selector);
    EXPECT_FALSE(g.proxies.has_value());
    const Json out = writeRecord(g);
    // All 15 keys are written even though only two were read.
    EXPECT_EQ(out.size(), 15u);
    EXPECT_TRUE(out["expected-filter"].is_null());
    EXPECT_EQ(out["type"], "select");
    // The type text is case-sensitive, and a group without a name is refused as well.
    EXPECT_THROW(readRecord<ProxyGroup>(Json::parse(R"({"name":"G","type":"Selector"})")), ReadError);
    EXPECT_THROW(readRecord<ProxyGroup>(Json::parse(R"({"type":"select"})")), ReadError);
}

} // namespace
