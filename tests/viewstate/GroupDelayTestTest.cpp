// The test of a whole group against a core whose answers the test hands out
// one by one, so the number of requests in flight can be read at any moment.
#include "viewstate/GroupDelayTest.h"

#include "async/detail/SharedOutcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vantrel::viewstate {
namespace {

using model::Delay;

class HeldCore final : public CoreDelayClient {
public:
    struct Call {
        QString url;
        QString proxyName;
        std::shared_ptr<async::detail::SharedOutcome<Delay>> outcome;
    };

    QCoro::Task<Delay> getDelay(QString url, QString proxyName) override
    {
        auto outcome = std::make_shared<async::detail::SharedOutcome<Delay>>();
        calls.push_back(Call {url, proxyName, outcome});
        co_return co_await outcome->wait();
    }

    int inFlight() const
    {
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [](const Call &call) { return !call.outcome->isSettled(); }));
    }
    // Answers the oldest open request with a delay made from its position.
    bool answerOldest()
    {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!calls[i].outcome->isSettled()) {
                calls[i].outcome->resolve(
                    Delay {calls[i].proxyName, calls[i].url, static_cast<qint64>(i + 1)});
                return true;
            }
        }
        return false;
    }

    std::vector<Call> calls;
};

class GroupController final : public GroupDelayController {
public:
    qint64 delayEpoch() const override { return epoch; }
    void setDelay(const Delay &delay, std::optional<qint64> givenEpoch) override
    {
        if (givenEpoch && *givenEpoch != epoch) {
            return;
        }
        single.push_back(delay);
    }
    QString getRealTestUrl(const std::optional<QString> &url) const override
    {
        return url && !url->isEmpty() ? *url : QStringLiteral("https://default.test/204");
    }
    void setDelays(const std::vector<Delay> &delays, qint64 givenEpoch) override
    {
        if (givenEpoch == epoch) {
            batches.push_back(delays);
        }
    }
    void addSortNum() override { ++sorts; }
    GroupList coreGroups() const override { return groups; }
    model::TextMap currentSelectedMap() const override { return selected; }
    model::ProxiesSortType proxiesSortType() const override { return sortType; }

    qint64 epoch = 0;
    std::vector<Delay> single;
    std::vector<std::vector<Delay>> batches;
    int sorts = 0;
    GroupList groups;
    model::TextMap selected;
    model::ProxiesSortType sortType = model::ProxiesSortType::delay;
};

model::Proxy proxyNamed(const QString &name)
{
    return model::Proxy {name, QStringLiteral("Shadowsocks"), std::nullopt};
}

QList<model::Proxy> manyProxies(int count)
{
    QList<model::Proxy> proxies;
    for (int i = 0; i < count; ++i) {
        proxies.append(proxyNamed(QStringLiteral("node-%1").arg(i)));
    }
    return proxies;
}

struct GroupDelayFixture : ::testing::Test {
    GroupController controller;
    HeldCore core;
    QStringList warnings;
    GroupDelayTest engine {controller, core, [this](const QString &text) { warnings << text; }};
};

TEST_F(GroupDelayFixture, AHundredProxiesKeepTwentyFourInFlightAfterOneBatchOfRings)
{
    auto run = engine.delayTest(manyProxies(100), QStringLiteral("https://group.test"));

    ASSERT_EQ(controller.batches.size(), 1u);
    ASSERT_EQ(controller.batches[0].size(), 100u);
    EXPECT_TRUE(std::all_of(controller.batches[0].begin(), controller.batches[0].end(),
        [](const Delay &d) { return d.value == 0 && d.url == QStringLiteral("https://group.test"); }));
    EXPECT_EQ(core.calls.size(), 24u);

    for (int answered = 0; answered < 76; ++answered) {
        ASSERT_EQ(core.inFlight(), 24) << "after " << answered << " answers";
        ASSERT_TRUE(core.answerOldest());
    }
    EXPECT_EQ(core.calls.size(), 100u);
    while (core.answerOldest()) { }
    EXPECT_TRUE(run.isReady());
    EXPECT_EQ(controller.single.size(), 100u);
    EXPECT_EQ(controller.sorts, 1);
    // Started in the group's order.
    EXPECT_EQ(core.calls[0].proxyName, QStringLiteral("node-0"));
    EXPECT_EQ(core.calls[99].proxyName, QStringLiteral("node-99"));
}

TEST_F(GroupDelayFixture, AProxyReachedDirectlyAndThroughASubGroupIsTestedOnce)
{
    model::Group sub;
    sub.name = QStringLiteral("Sub");
    sub.type = model::GroupType::Selector;
    sub.all = {proxyNamed(QStringLiteral("hk"))};
    model::Group autoGroup;
    autoGroup.name = QStringLiteral("Auto");
    autoGroup.type = model::GroupType::URLTest;
    autoGroup.now = QStringLiteral("jp");
    autoGroup.testUrl = QStringLiteral("https://inner.test");
    controller.groups = {sub, autoGroup};
    controller.selected.insertOrAssign(QStringLiteral("Sub"), QStringLiteral("hk"));
    controller.sortType = model::ProxiesSortType::name;

    const QList<model::Proxy> shown {proxyNamed(QStringLiteral("hk")), proxyNamed(QStringLiteral("Sub")),
        proxyNamed(QStringLiteral("hk")), proxyNamed(QStringLiteral("Auto")),
        proxyNamed(QStringLiteral("jp"))};
    auto run = engine.delayTest(shown, std::nullopt);

    ASSERT_EQ(core.calls.size(), 3u);
    EXPECT_EQ(core.calls[0].proxyName, QStringLiteral("hk"));
    EXPECT_EQ(core.calls[0].url, QStringLiteral("https://default.test/204"));
    // A sub-group with its own URL is measured against that one, so the same
    // proxy under the default URL is a second record.
    EXPECT_EQ(core.calls[1].proxyName, QStringLiteral("jp"));
    EXPECT_EQ(core.calls[1].url, QStringLiteral("https://inner.test"));
    EXPECT_EQ(core.calls[2].proxyName, QStringLiteral("jp"));
    EXPECT_EQ(core.calls[2].url, QStringLiteral("https://default.test/204"));
    while (core.answerOldest()) { }
    EXPECT_TRUE(run.isReady());
    EXPECT_EQ(controller.sorts, 0) << "sorting by name needs no re-sort after a test";
}

TEST_F(GroupDelayFixture, AClearingMidRunStoresNothingLaterAndDoesNotResort)
{
    auto run = engine.delayTest(manyProxies(40), std::nullopt);
    ASSERT_TRUE(core.answerOldest());
    ASSERT_EQ(controller.single.size(), 1u);

    ++controller.epoch; // the profile changed
    while (core.answerOldest()) { }
    EXPECT_TRUE(run.isReady());
    EXPECT_EQ(controller.single.size(), 1u);
    EXPECT_EQ(controller.sorts, 0);
    EXPECT_EQ(core.calls.size(), 25u) << "only the worker that was answered first took another record";
}

TEST_F(GroupDelayFixture, AFailedMeasurementIsMinusOneWithAWarningAndTheOthersGoOn)
{
    auto run
        = engine.delayTest({proxyNamed(QStringLiteral("a")), proxyNamed(QStringLiteral("b"))}, std::nullopt);
    ASSERT_EQ(core.calls.size(), 2u);
    core.calls[0].outcome->fail(std::make_exception_ptr(std::runtime_error("link down")));
    core.calls[1].outcome->resolve(
        Delay {QStringLiteral("b"), QStringLiteral("https://default.test/204"), 40});

    EXPECT_TRUE(run.isReady());
    ASSERT_EQ(controller.single.size(), 2u);
    EXPECT_EQ(controller.single[0].value, -1);
    EXPECT_EQ(controller.single[1].value, 40);
    EXPECT_EQ(warnings, QStringList {QStringLiteral("Delay test failed for a: link down")});
}

TEST_F(GroupDelayFixture, NothingToMeasureWritesNothing)
{
    auto empty = engine.delayTest({}, std::nullopt);
    auto blank = engine.delayTest({proxyNamed(QString())}, std::nullopt);
    EXPECT_TRUE(empty.isReady());
    EXPECT_TRUE(blank.isReady());
    EXPECT_TRUE(controller.batches.empty());
    EXPECT_EQ(controller.sorts, 0);
}

TEST(GroupDelayLifetime, AnAnswerAfterTheEngineIsGoneTouchesNothing)
{
    GroupController controller;
    HeldCore core;
    QStringList warnings;
    std::optional<QCoro::Task<void>> run;
    {
        GroupDelayTest engine {controller, core, [&warnings](const QString &text) { warnings << text; }};
        run.emplace(engine.delayTest(manyProxies(30), std::nullopt));
    }
    core.calls[0].outcome->fail(std::make_exception_ptr(std::runtime_error("gone")));
    while (core.answerOldest()) { }
    EXPECT_TRUE(run->isReady());
    EXPECT_TRUE(controller.single.empty());
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(core.calls.size(), 24u);
    EXPECT_EQ(controller.sorts, 0);
}

} // namespace
} // namespace vantrel::viewstate
