// The run-time state containers on a real state root and virtual time.
#include "StateFixture.h"

#include "model/CoreLinkRecords.h"
#include "state/Collections.h"

#include <QSizeF>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::state {
namespace {

using namespace std::chrono_literals;
using model::AppState;
using model::Delay;
using testing::StateFixture;

struct RunTimeStatesTest : StateFixture {
    // The stored delay, or nothing when there is no entry (or no value).
    std::optional<qint64> delayIn(const QString &url, const QString &name)
    {
        // findIn gives null for a missing key, so the outer result is checked before the inner map
        // is searched. A missing url, a missing name and a stored entry without a value all end as
        // nullopt.
        const auto *inner = findIn(root.appState().get().delayMap, url);
        const auto *entry = inner ? findIn(*inner, name) : nullptr;
        return entry ? *entry : std::nullopt;
    }
};

TEST_F(RunTimeStatesTest, ListenerSeesTheNewValueInTheStateAndEqualValuesChangeNothing)
{
    auto &page = run.currentPageLabelProvider();
    std::vector<model::PageLabel> heldDuringCall;
    page.listen(&context, [&](const model::PageLabel *, const model::PageLabel &) {
        heldDuringCall.push_back(root.appState().get().pageLabel);
    });

    page.set(model::PageLabel::proxies);
    const auto before = root.appState().snapshot();
    page.set(model::PageLabel::proxies);

    EXPECT_EQ(heldDuringCall, std::vector<model::PageLabel> {model::PageLabel::proxies});
    EXPECT_EQ(root.appState().snapshot(), before) << "an equal value must leave the record untouched";
}

TEST_F(RunTimeStatesTest, ANewListWithEqualItemsStillNotifies)
{
    int calls = 0;
    run.groupsProvider().listen(&context, [&](const auto &, const auto &) { ++calls; });
    model::Group group;
    group.name = QStringLiteral("GLOBAL");
    run.groupsProvider().set({group});
    // Each braced list is a new collection. Identity and not equality of the items decides, so the
    // second set counts as a change too.
    run.groupsProvider().set({group});
    EXPECT_EQ(calls, 2);
}

// One row of the loading timeline: what happens at which millisecond, and
// what the flag must be at the checkpoints.
struct LoadingStep {
    // Milliseconds from the start of the case, not from the step before. Values must not decrease
    // within a case, since the clock is advanced by the difference.
    int at;
    enum Kind { Start, Stop, Expect } kind;
    // Read for Expect steps only.
    bool expected = false;
};

struct LoadingCase {
    std::string name;
    std::vector<LoadingStep> steps;
};

class LoadingTimeline : public StateFixture, public ::testing::WithParamInterface<LoadingCase> { };

TEST_P(LoadingTimeline, KeepsTheIndicatorForAtLeastOneSecondFromTheLastStart)
{
    auto &loading = run.loadingProvider();
    // Turns the flag on without going through start, so a stop at 0 has something to turn off and
    // no second to wait for.
    loading.set(true); // for the stop without a start
    int now = 0;
    for (const LoadingStep &step : GetParam().steps) {
        clock.advance(std::chrono::milliseconds(step.at - now));
        now = step.at;
        switch (step.kind) {
        case LoadingStep::Start:
            loading.start();
            break;
        case LoadingStep::Stop:
            loading.stop();
            break;
        case LoadingStep::Expect:
            EXPECT_EQ(loading.value(), step.expected) << "at " << step.at << " ms";
            EXPECT_EQ(root.appState().get().loading, step.expected) << "the state holds the same";
            break;
        }
    }
}

constexpr auto Start = LoadingStep::Start;
constexpr auto Stop = LoadingStep::Stop;
constexpr auto Expect = LoadingStep::Expect;

// The flag goes off at the stop or 1000 ms after the latest start, whichever is later: start 0 and
// stop 300 end at 1000, stop 1500 ends at once, start 600 and stop 700 end at 1600. A start that
// follows a pending stop withdraws it, even when two stops came before, so without a new stop the
// flag is still on at 5000.
INSTANTIATE_TEST_SUITE_P(Timeline, LoadingTimeline,
    ::testing::Values(
        LoadingCase {"StopAfter300OffAt1000",
            {{0, Start}, {300, Stop}, {300, Expect, true}, {999, Expect, true}, {1000, Expect, false}}},
        LoadingCase {"StopWithoutStartIsImmediate", {{0, Stop}, {0, Expect, false}}},
        LoadingCase {"StopAfterASecondIsImmediate", {{0, Start}, {1500, Stop}, {1500, Expect, false}}},
        LoadingCase {"NewStartCancelsTheStopTimer",
            {{0, Start}, {200, Stop}, {700, Start}, {1000, Expect, true}, {5000, Expect, true}}},
        LoadingCase {"OlderTimerFindsANewerStart",
            {{0, Start}, {200, Stop}, {400, Stop}, {600, Start}, {1000, Expect, true}, {5000, Expect, true}}},
        LoadingCase {"SecondWindowCountsFromTheNewStart",
            {{0, Start}, {200, Stop}, {600, Start}, {700, Stop}, {1599, Expect, true},
                {1600, Expect, false}}}),
    [](const auto &row) { return row.param.name; });

// The argument order differs from Delay's own, which puts the url second; with the url last, calls
// can leave it at its default.
Delay delay(const QString &name, std::optional<qint64> value, const QString &url = QStringLiteral("u"))
{
    return Delay {name, url, value};
}

TEST_F(RunTimeStatesTest, DelaysWithinTheWindowBecomeOneChangeWithTheLatestValues)
{
    auto &delays = run.delayDataSourceProvider();
    int calls = 0;
    delays.listen(&context, [&](const auto &, const auto &) { ++calls; });

    // This first result opens the window. The two at 10 ms do not restart it: at 16 ms everything
    // has been applied in one change, though the last result is only 6 ms old.
    delays.setDelay(delay(QStringLiteral("a"), 100));
    clock.advance(10ms);
    delays.setDelay(delay(QStringLiteral("b"), 200));
    delays.setDelay(delay(QStringLiteral("a"), 120)); // replaces the queued one
    EXPECT_EQ(calls, 0);
    clock.advance(6ms);

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(delayIn(QStringLiteral("u"), QStringLiteral("a")), 120);
    EXPECT_EQ(delayIn(QStringLiteral("u"), QStringLiteral("b")), 200);

    const auto unchanged = root.appState().snapshot();
    // Neither result alters anything: 120 is already stored, and an empty value for a name without
    // an entry counts as equal to the missing entry, so no entry is made.
    delays.setDelay(delay(QStringLiteral("a"), 120));
    delays.setDelay(delay(QStringLiteral("never-measured"), std::nullopt));
    clock.advance(20ms);
    delays.setDelays({});
    EXPECT_EQ(calls, 1) << "equal results and an empty batch change nothing";
    EXPECT_EQ(root.appState().snapshot(), unchanged);
}

TEST_F(RunTimeStatesTest, SetDelaysAppliesTheQueueFirstAndAnEmptyMapDropsIt)
{
    auto &delays = run.delayDataSourceProvider();
    delays.setDelay(delay(QStringLiteral("a"), 100));
    delays.setDelays({delay(QStringLiteral("a"), 300), delay(QStringLiteral("c"), 50, QStringLiteral("v"))});
    EXPECT_EQ(delayIn(QStringLiteral("u"), QStringLiteral("a")), 300) << "the given one is later";
    EXPECT_EQ(delayIn(QStringLiteral("v"), QStringLiteral("c")), 50);

    // This copy shares its data with the stored map, so a write to the map for "u" would detach
    // the two and isSharedWith would turn false. The batch below concerns "v" only.
    const auto untouched = root.appState().get().delayMap.value(QStringLiteral("u"));
    delays.setDelays({delay(QStringLiteral("c"), 60, QStringLiteral("v"))});
    EXPECT_TRUE(root.appState().get().delayMap.value(QStringLiteral("u")).isSharedWith(untouched))
        << "a batch copies only the inner maps it touches";

    delays.setDelay(delay(QStringLiteral("b"), 1));
    // Clearing also has to cancel the window opened by "b". Otherwise its timer would fire within
    // the 100 ms and put "b" back into the empty map.
    EXPECT_TRUE(delays.set({}));
    clock.advance(100ms);
    EXPECT_TRUE(root.appState().get().delayMap.empty()) << "results queued before clearing must not return";
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST_F(RunTimeStatesTest, QueuedDelaysReachTheStateWithinTheWindowAndNeverAfterTheirContainerIsGone)
{
    auto source = std::make_unique<DelayDataSource>(root.appState(), clock);
    int changes = 0;
    source->listen(&context, [&](const auto &, const auto &) { ++changes; });
    source->setDelay(delay(QStringLiteral("a"), 42));
    clock.advance(DelayDataSource::kBatchWindow);
    EXPECT_EQ(delayIn(QStringLiteral("u"), QStringLiteral("a")), 42) << "applied as it arrives, not at exit";
    EXPECT_EQ(changes, 1);

    // The container goes only when the client exits, after its screens: a result still queued
    // then has nobody to reach, and no write may wake what is being taken down.
    source->setDelay(delay(QStringLiteral("b"), 7));
    // Taken after "b" was queued, when the result is still outside the state. Destroying the
    // source must cancel its timer too, as the pending count of 0 checks.
    const auto before = root.appState().snapshot();
    source.reset();
    clock.advance(100ms);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(root.appState().snapshot(), before);
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST_F(RunTimeStatesTest, HistoriesKeepTheirBoundAndStoreANewListOnEveryChange)
{
    auto &traffics = run.trafficsProvider();
    // The samples carry up values 1 to 31 against a bound of 30, so the oldest is dropped and the
    // list runs from 2 to 31.
    for (int i = 1; i <= 31; ++i) {
        traffics.addTraffic({static_cast<double>(i), 0});
    }
    const auto full = traffics.value();
    EXPECT_EQ(full->size(), 30U);
    EXPECT_EQ((*full)[0].up, 2) << "the 31st sample drops the first";

    traffics.clear();
    EXPECT_NE(traffics.value(), full);
    EXPECT_TRUE(traffics.value()->isEmpty());
    EXPECT_EQ(traffics.value()->maxLength(), AppState::kMaxTraffics);
    EXPECT_EQ(full->size(), 30U) << "the old list stays intact for its holders";
}

TEST_F(RunTimeStatesTest, EveryLogLineReachesTheDiagnosticLogBeforeTheList)
{
    auto &logs = run.logsProvider();
    std::vector<std::size_t> listSizeSeenBySink;
    logs.setDiagnosticSink([&](const model::Log &) { listSizeSeenBySink.push_back(logs.ref()->size()); });
    logs.addLog(model::Log::app(QStringLiteral("one")));
    logs.addLog(model::Log::app(QStringLiteral("two")));
    EXPECT_EQ(listSizeSeenBySink, (std::vector<std::size_t> {0, 1}));
    EXPECT_EQ((*root.appState().get().logs)[1].payload, QStringLiteral("two"));
}

model::ExternalProvider provider(const QString &name, qint64 count = 0)
{
    model::ExternalProvider p;
    p.name = name;
    p.count = count;
    return p;
}

TEST_F(RunTimeStatesTest, SetProviderReplacesAKnownProviderInPlaceAndIgnoresOthers)
{
    auto &providers = run.providersProvider();
    providers.set({provider(QStringLiteral("a")), provider(QStringLiteral("b"))});
    const auto before = root.appState().snapshot();
    // An unknown name is not appended and nullopt is accepted as nothing to do; both leave the
    // record as it was.
    providers.setProvider(provider(QStringLiteral("x")));
    providers.setProvider(std::nullopt);
    EXPECT_EQ(root.appState().snapshot(), before);

    providers.setProvider(provider(QStringLiteral("a"), 7));
    const auto &list = providers.ref();
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].count, 7);
    EXPECT_EQ(list[1].name, QStringLiteral("b"));
}

TEST_F(RunTimeStatesTest, CountersReturnTheCountBeforeTheIncrease)
{
    // Works like a post-increment: the call returns 0 while the state already holds 1.
    EXPECT_EQ(run.checkIpNumProvider().add(), 0);
    EXPECT_EQ(root.appState().get().checkIpNum, 1);
    EXPECT_EQ(run.sortNumProvider().add(), 0);
    EXPECT_EQ(run.sortNumProvider().add(), 1);
}

TEST_F(RunTimeStatesTest, FamiliesShareOneContainerPerArgumentAndMapEmptyValues)
{
    const auto proxies = run.selectedItemProvider(QStringLiteral("proxies"));
    EXPECT_EQ(run.selectedItemProvider(QStringLiteral("proxies")), proxies);
    const auto other = run.selectedItemProvider(QStringLiteral("other"));
    proxies->set(QStringLiteral("HK"));
    // A key without an entry reads as an empty string, so through the container an absent
    // selection looks the same as an empty one. Removing the key on an empty value therefore
    // changes nothing for readers.
    EXPECT_EQ(other->value(), QString());
    EXPECT_EQ(
        *findIn(root.appState().get().selectedItemMap, QStringLiteral("proxies")), QStringLiteral("HK"));

    proxies->set(QString());
    EXPECT_EQ(root.appState().get().selectedItemMap.count(QStringLiteral("proxies")), 0U)
        << "an empty selection removes the key";
    EXPECT_EQ(run.selectedItemProvider(QStringLiteral("proxies"))->value(), QString());

    // Unlike the two selection maps, the query map keeps its key for an empty text. The two rules
    // differ on purpose in these checks, so a shared helper must not merge them.
    const auto query = run.queryProvider(model::QueryTag::proxies);
    query->set(QStringLiteral("hk"));
    query->set(QString());
    EXPECT_EQ(root.appState().get().queryMap.count(model::QueryTag::proxies), 1U)
        << "an empty search text is kept";

    const auto items = run.selectedItemsProvider(QStringLiteral("k"));
    items->set({QStringLiteral("a")});
    EXPECT_EQ(root.appState().get().selectedItemsMap.count(QStringLiteral("k")), 1U);
    items->set({});
    EXPECT_EQ(root.appState().get().selectedItemsMap.count(QStringLiteral("k")), 0U);
}

// Widths before and after the resize, and for each of the three derived values whether it has to
// notify.
struct ResizeCase {
    std::string name;
    double from;
    double to;
    bool width, mode, mobile;
};

class ViewWidthDerived : public StateFixture, public ::testing::WithParamInterface<ResizeCase> { };

TEST_P(ViewWidthDerived, NotifyOnlyWhenTheirOwnValueChanges)
{
    const ResizeCase &c = GetParam();
    // Brings the derived values to the starting width and delivers what that queues before any
    // listener exists, so the counts cover the resize alone.
    run.viewSizeProvider().set(QSizeF(c.from, 400));
    settle();
    int width = 0;
    int mode = 0;
    int mobile = 0;
    run.viewWidthProvider().listen(&context, [&](const double *, const double &) { ++width; });
    run.viewModeProvider().listen(
        &context, [&](const model::ViewMode *, const model::ViewMode &) { ++mode; });
    run.isMobileViewProvider().listen(&context, [&](const bool *, const bool &) { ++mobile; });

    // The height goes from 400 to 500 in every row, so the size itself always changes, even when
    // the width does not.
    run.viewSizeProvider().set(QSizeF(c.to, 500));
    settle();
    EXPECT_EQ(width, c.width ? 1 : 0);
    EXPECT_EQ(mode, c.mode ? 1 : 0);
    EXPECT_EQ(mobile, c.mobile ? 1 : 0);
}

// From 700 to 800 the view mode stays the same, while 800 to 900 and 500 to 700 each cross into
// another, and only the last of these leaves mobile. NaN differs from 900, so the width notifies,
// but it falls into the same mode as 900, so the other two stay silent.
INSTANTIATE_TEST_SUITE_P(Resize, ViewWidthDerived,
    ::testing::Values(ResizeCase {"WithinLaptop", 700, 800, true, false, false},
        ResizeCase {"LaptopToDesktop", 800, 900, true, true, false},
        ResizeCase {"MobileToLaptop", 500, 700, true, true, true},
        ResizeCase {"HeightOnly", 700, 700, false, false, false},
        ResizeCase {"NotANumberIsDesktop", 900, std::nan(""), true, false, false}),
    [](const auto &row) { return row.param.name; });

} // namespace
} // namespace vantrel::state
