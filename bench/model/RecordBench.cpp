// Field-table reader and writer on a profile-sized document: 50,000 rules
// and 5,000 proxy groups.
#include "model/ClashConfig.h"
#include "model/Rules.h"

#include <benchmark/benchmark.h>

using namespace vantrel::model;

namespace {

// Times four conversions of in-memory model data: a config written to JSON, JSON read back into a
// config, rule records taken through JSON and back, and rule strings parsed and joined again. Each
// benchmark makes its input once before the timing loop, so building test data is not counted.
// Results pass through DoNotOptimize, which keeps the compiler from dropping unused work.
ClashConfig bigConfig()
{
    ClashConfig c;
    for (int i = 0; i < 50000; ++i) {
        c.rule.push_back(QStringLiteral("DOMAIN-SUFFIX,host%1.example,Proxy").arg(i));
    }
    for (int i = 0; i < 5000; ++i) {
        ProxyGroup g;
        g.name = QStringLiteral("group %1").arg(i);
        g.type = GroupType::URLTest;
        g.proxies = QStringList {QStringLiteral("a"), QStringLiteral("b")};
        g.interval = 300;
        c.proxyGroups.push_back(std::move(g));
    }
    return c;
}

std::vector<Rule> bigRules()
{
    std::vector<Rule> rules;
    for (int i = 0; i < 50000; ++i) {
        rules.push_back(
            Rule {QString::number(i), QStringLiteral("IP-CIDR,10.%1.0.0/16,DIRECT,no-resolve").arg(i % 256)});
    }
    return rules;
}

void BM_WriteClashConfig(benchmark::State &state)
{
    const ClashConfig c = bigConfig();
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.toJson());
    }
}
BENCHMARK(BM_WriteClashConfig)->Unit(benchmark::kMillisecond);

void BM_ReadClashConfig(benchmark::State &state)
{
    const Json j = bigConfig().toJson();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClashConfig::fromJson(j));
    }
}
BENCHMARK(BM_ReadClashConfig)->Unit(benchmark::kMillisecond);

void BM_RuleRecordsRoundTrip(benchmark::State &state)
{
    const std::vector<Rule> rules = bigRules();
    for (auto _ : state) {
        const Json j = writeValue(rules);
        benchmark::DoNotOptimize(readValue<std::vector<Rule>>(j));
    }
}
BENCHMARK(BM_RuleRecordsRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ParseAndJoinRules(benchmark::State &state)
{
    const std::vector<Rule> rules = bigRules();
    for (auto _ : state) {
        // One iteration walks the whole list, so the reported time is for 50,000 rules, not one.
        for (const Rule &r : rules) {
            benchmark::DoNotOptimize(ParsedRule::parseString(r.value).value());
        }
    }
}
BENCHMARK(BM_ParseAndJoinRules)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
