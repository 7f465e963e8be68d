// Following group choices to the proxy that carries traffic, and ordering a
// group's members by delay or by name.
#include "viewstate/ProxySelection.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace vantrel::viewstate {
namespace {

using model::Group;
using model::GroupType;
using model::Proxy;

// Checks how a name is followed through group choices to a final proxy and test address, and how
// that result feeds the ordering of members. Groups come from groupOf, measured delays are keyed
// first by test address and then by proxy name, and the stored choices are passed as a separate
// map. The functions under test take all of this as arguments, so the tests share no changing
// state and need no order.
Group groupOf(const QString &name, GroupType type, QStringList members, std::optional<QString> now = {},
    std::optional<QString> testUrl = {})
{
    Group g;
    g.name = name;
    g.type = type;
    g.now = std::move(now);
    g.testUrl = std::move(testUrl);
    for (const QString &member : members) {
        g.all.push_back(Proxy {member, QStringLiteral("Shadowsocks"), std::nullopt});
    }
    return g;
}

QStringList names(const Group &g)
{
    QStringList out;
    for (const Proxy &p : g.all) {
        out << p.name;
    }
    return out;
}

const QString kDefaultUrl = QStringLiteral("https://default.test/204");
const QString kInnerUrl = QStringLiteral("https://inner.test/204");

struct ResolveCase {
    const char *name;
    QString start;
    // The expected name, a flag that in these cases is false just for the empty name, and the
    // innermost test address met on the way.
    SelectedProxyState expected;
};

TEST(ProxySelection, ResolvesThroughNestedGroupsAndStopsOnCycles)
{
    const GroupList groups {
        groupOf(QStringLiteral("A"), GroupType::Selector, {QStringLiteral("B"), QStringLiteral("x")}),
        groupOf(QStringLiteral("B"), GroupType::URLTest, {QStringLiteral("x"), QStringLiteral("y")},
            QStringLiteral("x"), kInnerUrl),
        groupOf(QStringLiteral("Empty"), GroupType::Selector, {QStringLiteral("x")}),
        // Stale choices of an earlier profile point these at each other.
        groupOf(QStringLiteral("C"), GroupType::Selector, {QStringLiteral("D")}, {}, QStringLiteral("c-url")),
        groupOf(QStringLiteral("D"), GroupType::Selector, {QStringLiteral("C")}, {}, QStringLiteral("d-url")),
        groupOf(QStringLiteral("Self"), GroupType::Selector, {QStringLiteral("Self")}),
    };
    // B has no entry, so its own now decides: A leads to B by this map, B leads to x, and the
    // address of B is kept. C leads to D and D back to C, and the walk stops there with the name C
    // and the address of D, the last group visited.
    const model::TextMap selected {{QStringLiteral("A"), QStringLiteral("B")},
        {QStringLiteral("C"), QStringLiteral("D")}, {QStringLiteral("D"), QStringLiteral("C")},
        {QStringLiteral("Self"), QStringLiteral("Self")}};

    const ResolveCase cases[] = {
        {"empty name stays unresolved", QString(), {QString(), false, std::nullopt}},
        {"plain proxy is itself", QStringLiteral("x"), {QStringLiteral("x"), true, std::nullopt}},
        {"selector through url-test", QStringLiteral("A"), {QStringLiteral("x"), true, kInnerUrl}},
        {"group without any choice", QStringLiteral("Empty"), {QStringLiteral("Empty"), true, std::nullopt}},
        {"two groups choosing each other", QStringLiteral("C"),
            {QStringLiteral("C"), true, QStringLiteral("d-url")}},
        {"group choosing itself", QStringLiteral("Self"), {QStringLiteral("Self"), true, std::nullopt}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(computeRealSelectedProxyState(c.start, groups, selected), c.expected) << c.name;
    }
}

TEST(ProxySelection, UrlTestGroupPrefersItsOwnChoiceOverTheStoredOne)
{
    // The group reports y while the stored map says x; for a url-test group its own choice wins.
    const GroupList groups {groupOf(QStringLiteral("Auto"), GroupType::URLTest,
        {QStringLiteral("x"), QStringLiteral("y")}, QStringLiteral("y"))};
    const model::TextMap selected {{QStringLiteral("Auto"), QStringLiteral("x")}};
    EXPECT_EQ(computeRealSelectedProxyState(QStringLiteral("Auto"), groups, selected).proxyName,
        QStringLiteral("y"));
}

TEST(ProxySelection, SortByDelayPutsMeasuredFirstThenUntestedThenFailed)
{
    const GroupList groups {groupOf(QStringLiteral("G"), GroupType::Selector,
        {QStringLiteral("p120"), QStringLiteral("p0"), QStringLiteral("pFail"), QStringLiteral("p45"),
            QStringLiteral("pNever")})};
    // p45 and p120 have real measurements and sort ascending. A 0 and a missing entry count alike
    // as untested, and -1 counts as failed, so it goes last although it is the smallest number.
    DelayMap delays;
    delays[kDefaultUrl][QStringLiteral("p120")] = 120;
    delays[kDefaultUrl][QStringLiteral("p0")] = 0;
    delays[kDefaultUrl][QStringLiteral("pFail")] = -1;
    delays[kDefaultUrl][QStringLiteral("p45")] = 45;

    const GroupList sorted = computeSort(kDefaultUrl, delays, groups, {}, model::ProxiesSortType::delay);

    ASSERT_EQ(sorted.size(), 1);
    // Untested members, measured at 0 or never, keep the core's order.
    EXPECT_EQ(names(sorted.front()),
        (QStringList {QStringLiteral("p45"), QStringLiteral("p120"), QStringLiteral("p0"),
            QStringLiteral("pNever"), QStringLiteral("pFail")}));
    // Takes over just the sorted members, so a change in another compared field would make the
    // comparison fail.
    Group expectedRest = groups.front();
    expectedRest.all = sorted.front().all;
    EXPECT_EQ(sorted.front(), expectedRest) << "only the member order may change";
}

TEST(ProxySelection, GroupMemberRanksByItsRealProxyUnderTheInnermostTestUrl)
{
    const GroupList groups {
        groupOf(QStringLiteral("Outer"), GroupType::Selector,
            {QStringLiteral("slow"), QStringLiteral("Auto")}, {}, QStringLiteral("https://outer.test/204")),
        groupOf(QStringLiteral("Auto"), GroupType::URLTest, {QStringLiteral("fast")}, QStringLiteral("fast"),
            kInnerUrl),
    };
    // Auto ranks by fast under the inner address, 20, ahead of slow at 300. Were the outer address
    // used for it, 999 would put it after slow.
    DelayMap delays;
    delays[QStringLiteral("https://outer.test/204")][QStringLiteral("slow")] = 300;
    delays[QStringLiteral("https://outer.test/204")][QStringLiteral("fast")] = 999; // wrong URL: ignored
    delays[kInnerUrl][QStringLiteral("fast")] = 20;

    const GroupList sorted = computeSort(kDefaultUrl, delays, groups, {}, model::ProxiesSortType::delay);
    EXPECT_EQ(names(sorted.front()), (QStringList {QStringLiteral("Auto"), QStringLiteral("slow")}));

    // Auto brings its own test address, so the fallback passed last does not decide the result.
    const auto state
        = computeProxyDelayState(delays, groups, QStringLiteral("Auto"), {}, QStringLiteral("unused"));
    EXPECT_EQ(state, (model::DelayState {20, true}));
}

TEST(ProxySelection, SortByNameComparesCodeUnitsAndNoneKeepsTheCoreOrder)
{
    const GroupList groups {groupOf(QStringLiteral("G"), GroupType::Selector,
        {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a")})};
    // By code unit the capital B is 66, a is 97 and b is 98, so B comes first; a comparison that
    // ignored case would begin with a.
    EXPECT_EQ(names(computeSort(kDefaultUrl, {}, groups, {}, model::ProxiesSortType::name).front()),
        (QStringList {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(computeSort(kDefaultUrl, {}, groups, {}, model::ProxiesSortType::none), groups);
}

TEST(ProxySelection, SortingWithCyclicStaleChoicesTerminates)
{
    const GroupList groups {
        groupOf(QStringLiteral("A"), GroupType::Selector, {QStringLiteral("B"), QStringLiteral("p")}),
        groupOf(QStringLiteral("B"), GroupType::Selector, {QStringLiteral("A"), QStringLiteral("p")}),
    };
    // Each group is the stored choice of the other, so following B goes to A and back to B. The
    // walk has to stop there; B then has no measured delay and ranks after p with 10.
    const model::TextMap stale {
        {QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("A")}};
    DelayMap delays;
    delays[kDefaultUrl][QStringLiteral("p")] = 10;
    const GroupList sorted = computeSort(kDefaultUrl, delays, groups, stale, model::ProxiesSortType::delay);
    EXPECT_EQ(names(sorted.front()), (QStringList {QStringLiteral("p"), QStringLiteral("B")}));
}

} // namespace
} // namespace vantrel::viewstate
