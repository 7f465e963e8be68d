// The configuration containers: list edits, unique profile labels and
// function-style updates, each writing only its own field.
#include "StateFixture.h"

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::state {
namespace {

using model::Profile;
using model::Script;
using testing::StateFixture;

// Sets just the id and the label and leaves the rest at its defaults; an empty optional means a
// profile without a label.
Profile profile(const QString &id, std::optional<QString> label)
{
    Profile p;
    p.id = id;
    p.label = std::move(label);
    return p;
}

struct ConfigStatesTest : StateFixture {
    // Reads from the root configuration and not from the container, so the tests see what was
    // really stored, in list order.
    std::vector<std::optional<QString>> labels()
    {
        std::vector<std::optional<QString>> out;
        for (const Profile &p : root.config().get().profiles) {
            out.push_back(p.label);
        }
        return out;
    }
};

TEST_F(ConfigStatesTest, ProfilesLabelledAlikeAreNumbered)
{
    auto &profiles = cfg.profilesProvider();
    // The ids differ, so these are three profiles and not one saved again. The first keeps the
    // plain label and the later ones count up from 1.
    for (const char *id : {"1", "2", "3"}) {
        profiles.setProfile(profile(QString::fromLatin1(id), QStringLiteral("Home")));
    }
    EXPECT_EQ(labels(),
        (std::vector<std::optional<QString>> {
            QStringLiteral("Home"), QStringLiteral("Home(1)"), QStringLiteral("Home(2)")}));

    // The id exists, so the profile is replaced in place and stays at index 1. Were its own label
    // counted as taken, every save would rename it.
    profiles.setProfile(profile(QStringLiteral("2"), QStringLiteral("Home(1)")));
    EXPECT_EQ(labels()[1], QStringLiteral("Home(1)")) << "saving under its own label keeps it";

    // A stored label with a copy number of twenty digits must not make saving fail.
    profiles.setProfile(profile(QStringLiteral("4"), QStringLiteral("Big(99999999999999999999)")));
    // Twenty nines do not fit in a 64-bit integer, so the number cannot be raised by way of one.
    // The expected label is a 1 followed by twenty zeros.
    profiles.setProfile(profile(QStringLiteral("5"), QStringLiteral("Big(99999999999999999999)")));
    EXPECT_EQ(labels()[4], QStringLiteral("Big(100000000000000000000)"));
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of characters allowed there.
struct LabelCase {
    std::string name;
    std::vector<std::pair<QString, std::optional<QString>>> existing; // id, label
    std::optional<QString> label; // of the new profile, id "new"
    std::optional<QString> expected;
};

class UniqueLabel : public StateFixture, public ::testing::WithParamInterface<LabelCase> { };

TEST_P(UniqueLabel, IsFoundByCountingUp)
{
    const LabelCase &c = GetParam();
    // Taking the type from the configuration's own field keeps this list in step with it.
    decltype(model::Config::profiles) existing;
    for (const auto &[id, label] : c.existing) {
        existing.push_back(profile(id, label));
    }
    // The existing profiles go in as one list, so that setProfile is called for the new profile
    // alone.
    cfg.profilesProvider().set(existing);
    cfg.profilesProvider().setProfile(profile(QStringLiteral("new"), c.label));
    // No row uses the id "new" for an existing profile, so the new one is appended and found at
    // the end.
    EXPECT_EQ(cfg.profilesProvider().ref().back().label, c.expected);
}

const QString kNew = QStringLiteral("new");

// Counting goes on from a number the label already has: "Home(100)" becomes "Home(101)", not
// "Home(100)(1)", and "(7)" works with nothing before the bracket. A profile without a label is
// compared by its id, so it stays unlabelled unless another is labelled "new", in which case it
// becomes "new(1)".
INSTANTIATE_TEST_SUITE_P(Labels, UniqueLabel,
    ::testing::Values(LabelCase {"Free", {{QStringLiteral("a"), QStringLiteral("Work")}},
                          QStringLiteral("Home"), QStringLiteral("Home")},
        LabelCase {"SkipsTakenNumbers",
            {{QStringLiteral("a"), QStringLiteral("Home")}, {QStringLiteral("b"), QStringLiteral("Home(1)")}},
            QStringLiteral("Home"), QStringLiteral("Home(2)")},
        LabelCase {"CarriesOverDigits", {{QStringLiteral("a"), QStringLiteral("Home(100)")}},
            QStringLiteral("Home(100)"), QStringLiteral("Home(101)")},
        LabelCase {"BareNumber", {{QStringLiteral("a"), QStringLiteral("(7)")}}, QStringLiteral("(7)"),
            QStringLiteral("(8)")},
        LabelCase {"CaseMatters", {{QStringLiteral("a"), QStringLiteral("home")}}, QStringLiteral("Home"),
            QStringLiteral("Home")},
        LabelCase {"NoLabelStaysUnlabelled", {{QStringLiteral("a"), QStringLiteral("Home")}}, std::nullopt,
            std::nullopt},
        LabelCase {"NoLabelClashingWithItsId", {{QStringLiteral("a"), kNew}}, std::nullopt,
            QStringLiteral("new(1)")}),
    [](const auto &row) { return row.param.name; });

TEST_F(ConfigStatesTest, ListEditsStoreANewListEvenWhenNothingMatched)
{
    auto &profiles = cfg.profilesProvider();
    profiles.setProfile(profile(QStringLiteral("a"), QStringLiteral("A")));
    profiles.setProfile(profile(QStringLiteral("b"), QStringLiteral("B")));
    cfg.currentProfileIdProvider().set(QStringLiteral("a"));
    int calls = 0;
    // Registered after the setup, so the count covers the edits below and not the two saves above.
    profiles.listen(&context, [&](const auto &, const auto &) { ++calls; });

    // Neither id exists and the list keeps its two entries, yet listeners are told both times. A
    // listener therefore cannot take a call as proof that something changed.
    profiles.updateProfile(QStringLiteral("missing"), [](const Profile &p) { return p; });
    profiles.deleteProfileById(QStringLiteral("missing"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(profiles.ref().size(), 2U);

    // Unlike setProfile, this path lets two profiles end up with the same label, so a caller that
    // needs unique ones has to see to it.
    profiles.updateProfile(QStringLiteral("b"), [](Profile p) {
        p.label = QStringLiteral("A"); // taken as given: no renumbering here
        return p;
    });
    EXPECT_EQ(labels(), (std::vector<std::optional<QString>> {QStringLiteral("A"), QStringLiteral("A")}));

    // The current profile id still names the deleted profile afterwards.
    profiles.deleteProfileById(QStringLiteral("a"));
    EXPECT_EQ(profiles.ref().size(), 1U);
    EXPECT_EQ(root.config().get().currentProfileId, QStringLiteral("a"))
        << "the caller chooses another current profile";
}

TEST_F(ConfigStatesTest, ScriptsAreReplacedByIdAndFoundByExactLabel)
{
    auto &scripts = cfg.scriptsProvider();
    // Scripts may share a label, unlike profiles saved with setProfile. The third call reuses id
    // 1, so it replaces the first script at index 0 and the list stays at two.
    scripts.setScript({QStringLiteral("1"), QStringLiteral("Home"), QStringLiteral("a")});
    scripts.setScript({QStringLiteral("2"), QStringLiteral("Home"), QStringLiteral("b")});
    scripts.setScript({QStringLiteral("1"), QStringLiteral("Work"), QStringLiteral("c")});
    ASSERT_EQ(scripts.ref().size(), 2U);
    EXPECT_EQ(scripts.ref()[0].label, QStringLiteral("Work"));
    // Script 2 still has this label although script 1 has just given it up. The comparison
    // respects case, so "home" is not found.
    EXPECT_TRUE(scripts.isExits(QStringLiteral("Home")));
    EXPECT_FALSE(scripts.isExits(QStringLiteral("home")));

    int calls = 0;
    scripts.listen(&context, [&](const auto &, const auto &) { ++calls; });
    // Deleting an unknown id notifies as well, which makes two calls for one script removed.
    scripts.del(QStringLiteral("missing"));
    scripts.del(QStringLiteral("1"));
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(scripts.ref().size(), 1U);
    EXPECT_EQ(scripts.ref()[0].id, QStringLiteral("2"));
}

TEST_F(ConfigStatesTest, UpdateStateChangesOneFieldAndANullPatchNothing)
{
    // Set first so that the last check can tell whether a later update wrote back an old copy of
    // the whole configuration.
    cfg.overrideDnsProvider().set(true);
    // The function gets a copy, changes it and returns it; nothing is stored until it has returned
    // a value.
    cfg.patchClashConfigProvider().updateState([](model::ClashConfig c) -> std::optional<model::ClashConfig> {
        c.mixedPort = 7000;
        return c;
    });
    const auto before = root.config().snapshot();
    // An empty optional declines the update: the call returns false and the snapshot still equals
    // the one taken before.
    EXPECT_FALSE(cfg.patchClashConfigProvider().updateState(
        [](const model::ClashConfig &) -> std::optional<model::ClashConfig> { return std::nullopt; }));
    EXPECT_EQ(root.config().snapshot(), before);

    // This function returns a plain value and not an optional, so it has no way to decline.
    cfg.windowSettingProvider().updateState([](model::WindowProps w) {
        w.width = 1024;
        return w;
    });
    const model::Config &config = root.config().get();
    EXPECT_EQ(config.patchClashConfig.mixedPort, 7000);
    EXPECT_EQ(config.windowProps.width, 1024);
    EXPECT_TRUE(config.overrideDns) << "no container undoes another's field";
}

TEST_F(ConfigStatesTest, AReplacedConfigurationIsWhatEveryContainerShows)
{
    int calls = 0;
    // The listener is on one container, while the change is made at the root, past that
    // container's own setter.
    cfg.currentProfileIdProvider().listen(&context, [&](const auto &, const auto &) { ++calls; });
    model::Config cleared;
    cleared.currentProfileId = QStringLiteral("x");
    // The whole configuration is swapped at once. The container must show the new id without being
    // set itself, and its listener must hear of it exactly once.
    root.config().replace(cleared);
    EXPECT_EQ(cfg.currentProfileIdProvider().value(), QStringLiteral("x"));
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace vantrel::state
