// The DNS page, its twenty-one rows under the Reset bar, from construction
// to its first painted frame (goal 50 ms). The client's state runs on
// virtual time without a core.
#include "../ClientPageBench.h"
#include "ui/settings/AdvancedConfigView.h"

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

void BM_DnsPageToFirstFrame(benchmark::State &state)
{
    bench::ClientPageBench client;
    for (auto _ : state) {
        client.show(new ui::settings::DnsPage(*client.h.controller));
        client.render();
        state.PauseTiming();
        client.window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DnsPageToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
