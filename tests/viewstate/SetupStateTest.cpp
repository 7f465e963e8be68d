// When the current profile must be applied to the core again, and what the
// setup state of a profile is built from.
#include "viewstate/SetupState.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::viewstate {
namespace {

using model::OverwriteType;
using model::Rule;

// Compares the setup state last applied with the current one and checks which differences call for
// another apply, then checks how such a state is put together from a configuration. The table
// cases edit two copies of the same base state, so whatever a case leaves alone is equal on both
// sides.
Rule rule(const char *id, const char *value)
{
    return Rule {QString::fromLatin1(id), QString::fromLatin1(value)};
}

// Leaves the override type and the DNS switch at their defaults, which the cases rely on as
// standard and off.
SetupState base()
{
    SetupState s;
    s.profileId = QStringLiteral("p1");
    s.profileLastUpdateDate = 1000;
    s.addedRules = {rule("r1", "DOMAIN,a.example,DIRECT"), rule("r2", "DOMAIN,b.example,REJECT")};
    s.scriptContent = QStringLiteral("function main(c) { return c; }");
    return s;
}

model::Dns otherDns()
{
    model::Dns dns;
    dns.nameserver = {QStringLiteral("https://other.example/dns-query")};
    return dns;
}

struct NeedSetupCase {
    const char *name;
    // Edits the state of the previous apply; the function after it edits the state that is
    // compared with it.
    std::function<void(SetupState &last)> last;
    std::function<void(SetupState &now)> now;
    bool expected;
};

TEST(SetupState, NeedSetupDecidesWhetherToApplyAgain)
{
    const auto same = [](SetupState &) {};
    const auto script = [](SetupState &s) { s.overwriteType = OverwriteType::script; };
    const NeedSetupCase cases[] = {
        {"nothing changed", same, same, false},
        {"other profile", same, [](SetupState &s) { s.profileId = QStringLiteral("p2"); }, true},
        {"profile updated", same, [](SetupState &s) { s.profileLastUpdateDate = 2000; }, true},
        {"update time appears", [](SetupState &s) { s.profileLastUpdateDate.reset(); }, same, true},
        {"standard ignores the script", same,
            [](SetupState &s) { s.scriptContent = QStringLiteral("function main(c) { return {}; }"); },
            false},
        {"standard sees rule order", same, [](SetupState &s) { std::swap(s.addedRules[0], s.addedRules[1]); },
            true},
        {"script ignores the rules", script,
            [](SetupState &s) {
                // Both sides need the script type, or the change of type alone would already give
                // true and hide what is tested.
                s.overwriteType = OverwriteType::script;
                s.addedRules.pop_back();
            },
            false},
        {"script sees the script", script,
            [](SetupState &s) {
                s.overwriteType = OverwriteType::script;
                s.scriptContent.reset();
            },
            true},
        // Switching between rules and a script alone changes the runtime configuration.
        {"override type alone", same, script, true},
        {"override type back", script, same, true},
        {"dns override switched", same, [](SetupState &s) { s.overrideDns = true; }, true},
        {"dns with override on", [](SetupState &s) { s.overrideDns = true; },
            [](SetupState &s) {
                // The switch is on in both states, so the differing DNS settings are the one
                // reason left to apply again.
                s.overrideDns = true;
                s.dns = otherDns();
            },
            true},
        // With the override off a DNS edit is only stored.
        {"dns with override off", same, [](SetupState &s) { s.dns = otherDns(); }, false},
    };
    for (const auto &c : cases) {
        SetupState last = base();
        SetupState now = base();
        c.last(last);
        c.now(now);
        EXPECT_EQ(now.needSetup(last), c.expected) << c.name;
    }
    EXPECT_TRUE(base().needSetup(std::nullopt)) << "no apply yet";
}

TEST(SetupState, BuiltFromTheProfileItsScriptAndTheRulesItDoesNotDisable)
{
    model::Config config;
    config.overrideDns = true;
    config.patchClashConfig.dns = otherDns();
    config.rules = {rule("g1", "DOMAIN,g1.example,DIRECT"), rule("g2", "DOMAIN,g2.example,DIRECT")};
    config.scripts = {model::Script {QStringLiteral("s1"), QStringLiteral("S"), QStringLiteral("code")}};
    model::Profile profile;
    profile.id = QStringLiteral("p1");
    // Held in microseconds, while the state keeps milliseconds: the last three digits, 456, are
    // cut off, which leaves 1'700'000'000'123.
    profile.lastUpdateDate = util::MicroDateTime {1'700'000'000'123'456, true};
    profile.overwrite.type = OverwriteType::script;
    profile.overwrite.standardOverwrite.addedRules = {rule("own", "DOMAIN,own.example,REJECT")};
    // Disables one of the two global rules. The result is then the profile's own rule first,
    // followed by g2, with g1 left out.
    profile.overwrite.standardOverwrite.disabledRuleIds = {QStringLiteral("g1")};
    // The profile stores just the id, and the content is looked up by it among the scripts of the
    // configuration.
    profile.overwrite.scriptOverwrite.scriptId = QStringLiteral("s1");
    config.profiles = {profile};

    const SetupState state = getSetupState(config, QStringLiteral("p1"));
    EXPECT_EQ(state.profileLastUpdateDate, 1'700'000'000'123);
    EXPECT_EQ(state.overwriteType, OverwriteType::script);
    EXPECT_EQ(state.addedRules,
        (std::vector<Rule> {profile.overwrite.standardOverwrite.addedRules[0], config.rules[1]}));
    EXPECT_EQ(state.scriptContent, QStringLiteral("code"));
    EXPECT_TRUE(state.overrideDns);
    EXPECT_EQ(state.dns, otherDns());

    // An unknown id is no error: the state keeps that id, has no date and no script, takes the
    // standard type and gets both global rules, since no profile disables one.
    const SetupState none = getSetupState(config, QStringLiteral("missing"));
    EXPECT_EQ(none.profileId, QStringLiteral("missing"));
    EXPECT_FALSE(none.profileLastUpdateDate);
    EXPECT_EQ(none.overwriteType, OverwriteType::standard);
    EXPECT_EQ(none.addedRules, (std::vector<Rule> {config.rules[0], config.rules[1]}));
    EXPECT_FALSE(none.scriptContent);
}

} // namespace
} // namespace vantrel::viewstate
