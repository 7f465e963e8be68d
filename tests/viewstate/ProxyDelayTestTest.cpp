// The single-proxy delay test against a core whose answers the test hands
// out one by one.
#include "viewstate/ProxyDelayTest.h"

#include "async/detail/SharedOutcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vantrel::viewstate {
namespace {

using model::Delay;

// Each call waits until the test answers or fails it.
class FakeCore final : public CoreDelayClient {
public:
    // The outcome is shared by this record and the waiting coroutine, so the test can answer the
    // call through the record.
    struct Call {
        QString url;
        QString proxyName;
        std::shared_ptr<async::detail::SharedOutcome<Delay>> outcome;
    };

    // The strings are taken by value because the coroutine is suspended until the test answers,
    // and its own copies live on in its frame.
    QCoro::Task<Delay> getDelay(QString url, QString proxyName) override
    {
        auto outcome = std::make_shared<async::detail::SharedOutcome<Delay>>();
        // Recorded before the wait, so the test finds the call as soon as the coroutine has
        // suspended.
        calls.push_back(Call {url, proxyName, outcome});
        co_return co_await outcome->wait();
    }

    std::vector<Call> calls;
};

// Keeps what the application controller keeps: the generation of results
// and the results it let through.
class FakeController final : public DelayTestController {
public:
    qint64 delayEpoch() const override { return epoch; }
    // A result given with an older generation is dropped: after one clearDelay() the epoch is 1,
    // and a result that carries 0 is not kept. A result without a generation is let through.
    void setDelay(const Delay &delay, std::optional<qint64> givenEpoch) override
    {
        if (givenEpoch && *givenEpoch != epoch) {
            return;
        }
        reported.push_back(delay);
    }
    // A missing or empty address gives the default one, which is why tests that pass std::nullopt
    // expect it.
    QString getRealTestUrl(const std::optional<QString> &url) const override
    {
        return url && !url->isEmpty() ? *url : QStringLiteral("https://default.test/204");
    }
    // Raises the generation only; results already reported stay in the list.
    void clearDelay() { ++epoch; }

    qint64 epoch = 0;
    std::vector<Delay> reported;
};

struct DelayTestFixture : ::testing::Test {
    FakeController controller;
    FakeCore core;
    state::Store<model::AppState> appState;
    state::Store<model::Config> config;
    QStringList warnings;
    // Declared last because it takes the members above on construction, and its callback writes to
    // warnings.
    ProxyDelayTester tester {
        controller, core, appState, config, [this](const QString &text) { warnings << text; }};

    static model::Proxy proxy(const char *name)
    {
        return model::Proxy {QString::fromLatin1(name), QStringLiteral("Shadowsocks"), std::nullopt};
    }
};

TEST_F(DelayTestFixture, ReportsRunningThenTheMeasuredDelay)
{
    // No event loop runs in this test: the task goes as far as the core call at once, having
    // reported 0 as the running mark, and resolve() lets it finish before returning.
    auto task = tester.proxyDelayTest(proxy("hk"), QStringLiteral("https://card.test"));
    ASSERT_EQ(core.calls.size(), 1u);
    EXPECT_EQ(controller.reported,
        (std::vector<Delay> {{QStringLiteral("hk"), QStringLiteral("https://card.test"), 0}}));

    core.calls[0].outcome->resolve(Delay {QStringLiteral("hk"), QStringLiteral("https://card.test"), 87});
    EXPECT_TRUE(task.isReady());
    ASSERT_EQ(controller.reported.size(), 2u);
    EXPECT_EQ(controller.reported[1].value, 87);
}

TEST_F(DelayTestFixture, AClearingDropsWhatATestStartedBeforeItReports)
{
    // Cleared while the core measures: the running mark got through, the
    // result is reported under the old generation and dropped.
    auto task = tester.proxyDelayTest(proxy("a"), std::nullopt);
    controller.clearDelay();
    core.calls[0].outcome->resolve(
        Delay {QStringLiteral("a"), QStringLiteral("https://default.test/204"), 50});
    EXPECT_EQ(controller.reported.size(), 1u);
    EXPECT_EQ(controller.reported[0].value, 0);
}

TEST_F(DelayTestFixture, ACoreErrorReportsMinusOneAndOneWarning)
{
    auto task = tester.proxyDelayTest(proxy("jp"), std::nullopt);
    // The running mark 0 was reported first, so the failure is the second report; -1 keeps it
    // apart from that mark.
    core.calls[0].outcome->fail(std::make_exception_ptr(std::runtime_error("link down")));

    ASSERT_EQ(controller.reported.size(), 2u);
    EXPECT_EQ(controller.reported[1],
        (Delay {QStringLiteral("jp"), QStringLiteral("https://default.test/204"), -1}));
    EXPECT_EQ(warnings, QStringList {QStringLiteral("Delay test failed for jp: link down")});
}

TEST_F(DelayTestFixture, TestsTheProxyAGroupReallyUsesUnderItsInnermostUrl)
{
    // The outer group names no choice of its own; that comes from the current profile's map. The
    // path is Proxy, then Auto by that map, then sg by the group's own now, and the inner test
    // address wins over the one passed in.
    model::Group outer;
    outer.name = QStringLiteral("Proxy");
    outer.all = {proxy("Auto")};
    model::Group autoGroup;
    autoGroup.name = QStringLiteral("Auto");
    autoGroup.type = model::GroupType::URLTest;
    autoGroup.now = QStringLiteral("sg");
    autoGroup.testUrl = QStringLiteral("https://inner.test");
    model::Group unchosen;
    unchosen.name = QStringLiteral("Unchosen");
    appState.modify([&](model::AppState &s) { s.groups = {outer, autoGroup, unchosen}; });
    model::Profile profile;
    profile.id = QStringLiteral("p");
    profile.selectedMap.insertOrAssign(QStringLiteral("Proxy"), QStringLiteral("Auto"));
    config.modify([&](model::Config &c) {
        c.profiles = {profile};
        // The stored choices apply only through the current profile, so its id has to be set as
        // well.
        c.currentProfileId = profile.id;
    });

    auto viaGroup = tester.proxyDelayTest(proxy("Proxy"), QStringLiteral("https://card.test"));
    // With no choice to follow, the group is tested under its own name.
    auto groupWithoutChoice = tester.proxyDelayTest(proxy("Unchosen"), std::nullopt);
    auto unnamed = tester.proxyDelayTest(proxy(""), std::nullopt);

    ASSERT_EQ(core.calls.size(), 2u) << "an empty name tests nothing";
    EXPECT_EQ(core.calls[0].proxyName, QStringLiteral("sg"));
    EXPECT_EQ(core.calls[0].url, QStringLiteral("https://inner.test"));
    EXPECT_EQ(core.calls[1].proxyName, QStringLiteral("Unchosen"));
    EXPECT_TRUE(unnamed.isReady());
    // Answered, so that no test is left waiting when the fixture goes.
    for (const auto &call : core.calls) {
        call.outcome->resolve(Delay {call.proxyName, call.url, 1});
    }
}

} // namespace
} // namespace vantrel::viewstate
