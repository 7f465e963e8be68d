// The group ordering the core controller runs on a worker after every
// fetch of the groups, for a profile of 5,000 proxies in 10 groups plus a
// GLOBAL group that lists every group, with most proxies measured.
#include "viewstate/ProxySelection.h"

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

constexpr int kProxies = 5000;
constexpr int kGroups = 10;
const QString kUrl = QStringLiteral("https://default.test/204");

struct Profile {
    viewstate::GroupList groups;
    viewstate::DelayMap delays;
    model::TextMap selected;
};

Profile bigProfile()
{
    Profile profile;
    model::Group global;
    global.name = QStringLiteral("GLOBAL");
    for (int g = 0; g < kGroups; ++g) {
        model::Group group;
        group.name = QStringLiteral("group %1").arg(g);
        for (int p = 0; p < kProxies / kGroups; ++p) {
            const QString name = QStringLiteral("proxy %1-%2").arg(g).arg(p);
            group.all.push_back(model::Proxy {name, QStringLiteral("Shadowsocks"), std::nullopt});
            if (p % 7 != 0) {
                profile.delays[kUrl][name] = (p * 37) % 900 - 50; // some failed, some untested
            }
        }
        profile.selected.insertOrAssign(group.name, group.all.front().name);
        global.all.push_back(model::Proxy {group.name, QStringLiteral("Selector"), std::nullopt});
        profile.groups.push_back(std::move(group));
    }
    profile.groups.push_front(std::move(global));
    return profile;
}

void sortProfile(benchmark::State &state, model::ProxiesSortType type)
{
    const Profile profile = bigProfile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            viewstate::computeSort(kUrl, profile.delays, profile.groups, profile.selected, type));
    }
}

void BM_SortByDelay(benchmark::State &state)
{
    sortProfile(state, model::ProxiesSortType::delay);
}
BENCHMARK(BM_SortByDelay)->Unit(benchmark::kMillisecond);

void BM_SortByName(benchmark::State &state)
{
    sortProfile(state, model::ProxiesSortType::name);
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
