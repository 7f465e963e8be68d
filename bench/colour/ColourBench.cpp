// Schemes per second: a whole scheme (every role) for a random seed, variant
// and brightness, and per variant, since content and fidelity also walk the
// hue circle for their tertiary colour.
#include "colour/ColorScheme.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace vantrel::colour;

namespace {

struct Request {
    Argb seed;
    Variant variant;
    bool dark;
};

std::vector<Request> randomRequests(std::size_t count, std::optional<Variant> only = std::nullopt)
{
    std::mt19937 random(23);
    std::uniform_int_distribution<Argb> colour(0, 0xFFFFFF);
    std::uniform_int_distribution<int> variant(0, static_cast<int>(Variant::fruitSalad));
    std::vector<Request> requests;
    for (std::size_t i = 0; i < count; i++) {
        requests.push_back({0xFF000000u | colour(random),
            only.value_or(static_cast<Variant>(variant(random))), (random() & 1) != 0});
    }
    return requests;
}

void runSchemes(benchmark::State &state, const std::vector<Request> &requests)
{
    std::size_t next = 0;
    for (auto _ : state) {
        const Request &request = requests[next++ % requests.size()];
        benchmark::DoNotOptimize(makeScheme(request.seed, request.variant, request.dark));
    }
    state.SetItemsProcessed(state.iterations());
}

void randomSeedAndVariant(benchmark::State &state)
{
    runSchemes(state, randomRequests(4096));
}
BENCHMARK(randomSeedAndVariant);

// What the interface does: both brightnesses of one seed, where the second
// reuses the palettes of the first.
void bothBrightnessesOfOneSeed(benchmark::State &state)
{
    const auto requests = randomRequests(4096, static_cast<Variant>(state.range(0)));
    state.SetLabel(std::string(variantName(static_cast<Variant>(state.range(0)))));
    std::size_t next = 0;
    for (auto _ : state) {
        const Request &request = requests[next++ % requests.size()];
        benchmark::DoNotOptimize(makeScheme(request.seed, request.variant, false));
        benchmark::DoNotOptimize(makeScheme(request.seed, request.variant, true));
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(bothBrightnessesOfOneSeed)
    ->Arg(static_cast<int>(Variant::content))
    ->Arg(static_cast<int>(Variant::tonalSpot));

void perVariant(benchmark::State &state)
{
    const auto variant = static_cast<Variant>(state.range(0));
    state.SetLabel(std::string(variantName(variant)));
    runSchemes(state, randomRequests(1024, variant));
}
BENCHMARK(perVariant)->DenseRange(0, static_cast<int>(Variant::fruitSalad));

} // namespace

BENCHMARK_MAIN();
