// The profiles page with 200 profiles: the time to its first painted frame
// (goal 100 ms) and frames per second while the grid scrolls (goal 60). The
// client's state runs on virtual time without a core.
#include "../ClientPageBench.h"
#include "ui/profiles/ProfilesView.h"
#include "viewstate/LayoutViewStates.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

constexpr int kProfiles = 200;

// 200 profiles, every other one a subscription with its usage.
struct ManyProfilesClient : bench::ClientPageBench {
    ManyProfilesClient()
    {
        QList<model::Profile> profiles;
        for (int i = 0; i < kProfiles; ++i) {
            model::Profile profile;
            profile.id = QString::number(1700000000000LL + i);
            profile.label = QStringLiteral("Profile %1 of the office network").arg(i);
            if (i % 2 == 0) {
                profile.url = QStringLiteral("https://example.com/sub/%1").arg(i);
                profile.subscriptionInfo = model::SubscriptionInfo {1LL << 30, 5LL << 30, 100LL << 30, 0};
                profile.lastUpdateDate
                    = util::MicroDateTime::fromLocal(h.clock.currentDateTime().toLocalTime());
            }
            profiles.append(profile);
        }
        auto &configs = h.global->root().configStates();
        configs.profilesProvider().set(profiles);
        configs.currentProfileIdProvider().set(profiles.first().id);
        groups = std::make_unique<viewstate::ProxyGroupViewStates>(h.global->configViews(), user);
        layout = std::make_unique<viewstate::LayoutViewStates>(h.global->configViews(), *groups, colours,
            [](model::PageLabel) { return model::NavigationItem {}; });
    }

    // The page goes before the view-states it watches.
    ~ManyProfilesClient() { window.reset(); }

    void open()
    {
        view = new ui::profiles::ProfilesView(
            ui::profiles::ProfilesContext {*h.global, *h.controller, *layout, h.clock, {}, {}, {}});
        show(view);
    }

    colour::SystemColourState colours {std::nullopt, 0xFF1565C0u};
    std::unique_ptr<viewstate::ProxyGroupViewStates> groups;
    std::unique_ptr<viewstate::LayoutViewStates> layout;
    ui::profiles::ProfilesView *view = nullptr;
};

void BM_FirstPaintTwoHundredProfiles(benchmark::State &state)
{
    ManyProfilesClient client;
    for (auto _ : state) {
        client.open();
        client.render();
        state.PauseTiming();
        client.window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaintTwoHundredProfiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollTwoHundredProfiles(benchmark::State &state)
{
    ManyProfilesClient client;
    client.open();
    client.render();
    QScrollBar *bar = client.view->scrollArea()->verticalScrollBar();
    int frames = 0;
    for (auto _ : state) {
        // About a screen per second of frames, wrapping at the end.
        int next = bar->value() + 12;
        if (next > bar->maximum()) {
            next = 0;
        }
        bar->setValue(next);
        client.render();
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["extent"] = bar->maximum();
}
BENCHMARK(BM_ScrollTwoHundredProfiles)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
