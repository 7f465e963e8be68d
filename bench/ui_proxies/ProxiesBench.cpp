// Frames per second of the proxy grid with a group of 5,000 proxies, and of
// the proxies list with 100 unfolded groups of 50, while they scroll and
// while 5,000 delay results arrive, and the time to the grid's first
// painted frame. The client's state runs on virtual time without a core: the
// groups are set as the core would report them.
#include "../ClientPageBench.h"
#include "ui/proxies/ProxiesListView.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxyCardGrid.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <benchmark/benchmark.h>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

constexpr int kProxies = 5000;
constexpr int kFramesPerSecond = 60;

// The state with one current profile showing a group of 5,000 proxies.
struct BigGroupClient : bench::ClientPageBench {
    BigGroupClient()
    {
        model::Group big;
        big.name = QStringLiteral("Big");
        big.type = model::GroupType::Selector;
        big.hidden = false;
        for (int i = 0; i < kProxies; ++i) {
            big.all.push_back(model::Proxy {QStringLiteral("🇯🇵 node %1 Tokyo premium").arg(i),
                QStringLiteral("Shadowsocks"), std::nullopt});
        }
        model::Profile profile;
        profile.id = QStringLiteral("1");
        profile.currentGroupName = big.name;
        auto &configs = h.global->root().configStates();
        configs.profilesProvider().setProfile(profile);
        configs.currentProfileIdProvider().set(profile.id);
        h.run().groupsProvider().set({big});
        views = std::make_unique<viewstate::ProxyGroupViewStates>(h.global->configViews(), user);
    }

    // The page goes before the view-states it watches.
    ~BigGroupClient() { window.reset(); }

    // A window of the grid, painted once.
    void open()
    {
        tabs = new ui::proxies::ProxiesTabView(*h.controller, *views);
        show(tabs);
    }

    std::unique_ptr<viewstate::ProxyGroupViewStates> views;
    ui::proxies::ProxiesTabView *tabs = nullptr;
};

void BM_ScrollFiveThousandProxies(benchmark::State &state)
{
    BigGroupClient client;
    client.open();
    ui::proxies::ProxyCardGrid *grid = client.tabs->currentGrid();
    double offset = 0;
    int frames = 0;
    for (auto _ : state) {
        // About a screen per second of frames, wrapping at the end.
        offset += 12;
        if (offset > grid->maxScrollExtent()) {
            offset = 0;
        }
        grid->setScrollOffset(offset);
        client.render();
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["watched"] = grid->boundCount();
}
BENCHMARK(BM_ScrollFiveThousandProxies)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DelayBurstOfFiveThousand(benchmark::State &state)
{
    BigGroupClient client;
    client.open();
    const QString url = client.h.controller->getRealTestUrl(std::nullopt);
    ui::proxies::ProxyCardGrid *grid = client.tabs->currentGrid();
    grid->setScrollOffset(0);
    int next = 0;
    int frames = 0;
    // 5,000 results within one second of frames: 84 a frame, the visible
    // cards among them, while the view also moves.
    const int perFrame = kProxies / kFramesPerSecond + 1;
    for (auto _ : state) {
        for (int i = 0; i < perFrame; ++i) {
            client.h.controller->setDelay(model::Delay {
                QStringLiteral("🇯🇵 node %1 Tokyo premium").arg(next % kProxies), url, 20 + next % 900});
            ++next;
        }
        client.h.clock.advance(16ms);
        client.render();
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DelayBurstOfFiveThousand)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FirstPaintFiveThousandProxies(benchmark::State &state)
{
    BigGroupClient client;
    for (auto _ : state) {
        client.open();
        client.render();
        state.PauseTiming();
        client.window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaintFiveThousandProxies)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 groups of 50 proxies, every one unfolded, in the list layout.
struct ManyGroupsClient : bench::ClientPageBench {
    static constexpr int kGroups = 100;
    static constexpr int kPerGroup = 50;

    static QString proxyName(int index) { return QStringLiteral("🇯🇵 node %1 Tokyo premium").arg(index); }

    ManyGroupsClient()
    {
        QList<model::Group> groups;
        util::OrderedSet<QString> unfolded;
        for (int g = 0; g < kGroups; ++g) {
            model::Group group;
            group.name = QStringLiteral("Group %1").arg(g);
            group.type = model::GroupType::Selector;
            group.hidden = false;
            for (int i = 0; i < kPerGroup; ++i) {
                group.all.push_back(
                    model::Proxy {proxyName(g * kPerGroup + i), QStringLiteral("Shadowsocks"), std::nullopt});
            }
            unfolded.insert(group.name);
            groups.append(std::move(group));
        }
        model::Profile profile;
        profile.id = QStringLiteral("1");
        profile.unfoldSet = unfolded;
        auto &configs = h.global->root().configStates();
        configs.profilesProvider().setProfile(profile);
        configs.currentProfileIdProvider().set(profile.id);
        h.run().groupsProvider().set(groups);
        views = std::make_unique<viewstate::ProxyGroupViewStates>(h.global->configViews(), user);
        list = new ui::proxies::ProxiesListView(*h.controller, *views);
        show(list);
    }

    // The page goes before the view-states it watches.
    ~ManyGroupsClient() { window.reset(); }

    std::unique_ptr<viewstate::ProxyGroupViewStates> views;
    ui::proxies::ProxiesListView *list = nullptr;
};

void BM_ScrollHundredUnfoldedGroups(benchmark::State &state)
{
    ManyGroupsClient client;
    double offset = 0;
    int frames = 0;
    for (auto _ : state) {
        // Steps that cross headers now and then, so the pinned header moves.
        offset += 37;
        if (offset > client.list->maxScrollExtent()) {
            offset = 0;
        }
        client.list->setScrollOffset(offset);
        client.render();
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["watched"] = client.list->boundCount();
    state.counters["extent"] = client.list->maxScrollExtent();
}
BENCHMARK(BM_ScrollHundredUnfoldedGroups)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ListDelayBurstOfFiveThousand(benchmark::State &state)
{
    ManyGroupsClient client;
    const QString url = client.h.controller->getRealTestUrl(std::nullopt);
    client.list->setScrollOffset(client.list->maxScrollExtent() / 2);
    const int total = ManyGroupsClient::kGroups * ManyGroupsClient::kPerGroup;
    const int perFrame = total / kFramesPerSecond + 1;
    int next = 0;
    int frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < perFrame; ++i) {
            client.h.controller->setDelay(
                model::Delay {ManyGroupsClient::proxyName(next % total), url, 20 + next % 900});
            ++next;
        }
        client.h.clock.advance(16ms);
        client.render();
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // The results of the cards in view are all that is watched and painted.
    state.counters["watched"] = client.list->boundCount();
    state.counters["painted"] = client.list->paintedCards();
}
BENCHMARK(BM_ListDelayBurstOfFiveThousand)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
