#include "viewstate/GroupDelayTest.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace vantrel::viewstate {

std::vector<DelayTestRecord> delayTestRecords(const QList<model::Proxy> &proxies, const GroupList &groups,
    const model::TextMap &selectedMap, const QString &defaultUrl)
{
    std::vector<DelayTestRecord> records;
    QSet<QString> seenNames;
    QSet<QPair<QString, QString>> seenRecords;
    for (const model::Proxy &proxy : proxies) {
        if (seenNames.contains(proxy.name)) {
            continue;
        }
        seenNames.insert(proxy.name);
        const SelectedProxyState real = computeRealSelectedProxyState(proxy.name, groups, selectedMap);
        if (real.proxyName.isEmpty()) {
            continue;
        }
        const QString url = real.testUrl && !real.testUrl->isEmpty() ? *real.testUrl : defaultUrl;
        if (seenRecords.contains({real.proxyName, url})) {
            continue;
        }
        seenRecords.insert({real.proxyName, url});
        records.push_back(DelayTestRecord {real.proxyName, url});
    }
    return records;
}

struct GroupDelayTest::Run {
    GroupDelayController &controller;
    CoreDelayClient &core;
    WarningSink warn;
    std::weak_ptr<bool> alive;
    qint64 epoch;
    std::vector<DelayTestRecord> records;
    std::size_t next = 0;

    // The owner is still there and no clearing of the delays came between.
    bool current() const { return !alive.expired() && controller.delayEpoch() == epoch; }
};

GroupDelayTest::GroupDelayTest(GroupDelayController &controller, CoreDelayClient &core, WarningSink warn)
    : m_controller(controller)
    , m_core(core)
    , m_warn(std::move(warn))
{
}

GroupDelayTest::~GroupDelayTest() = default;

QCoro::Task<void> GroupDelayTest::delayTest(QList<model::Proxy> proxies, std::optional<QString> testUrl)
{
    const std::weak_ptr<bool> alive = m_alive;
    // The warning goes to the owner's log, which may be gone when a late answer fails.
    WarningSink warn = [alive, sink = m_warn](const QString &text) {
        if (!alive.expired() && sink) {
            sink(text);
        }
    };
    auto run = std::make_shared<Run>(
        Run {m_controller, m_core, std::move(warn), alive, m_controller.delayEpoch(), {}});
    run->records = delayTestRecords(proxies, m_controller.coreGroups(), m_controller.currentSelectedMap(),
        m_controller.getRealTestUrl(testUrl));
    if (run->records.empty()) {
        co_return;
    }
    std::vector<model::Delay> pending;
    pending.reserve(run->records.size());
    for (const DelayTestRecord &record : run->records) {
        pending.push_back(model::Delay {record.name, record.url, 0});
    }
    // One write, so every indicator of the group turns into a ring at once.
    m_controller.setDelays(pending, run->epoch);

    const int workers = static_cast<int>(std::min<std::size_t>(run->records.size(), kMaxWorkers));
    std::vector<QCoro::Task<void>> running;
    running.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i) {
        running.push_back(runWorker(run));
    }
    for (auto &worker : running) {
        co_await worker;
    }
    if (run->current() && run->controller.proxiesSortType() == model::ProxiesSortType::delay) {
        run->controller.addSortNum();
    }
}

QCoro::Task<void> GroupDelayTest::runWorker(std::shared_ptr<Run> run)
{
    // The counter needs no lock: every worker runs on the interface thread
    // and takes an index only between awaits.
    while (run->current() && run->next < run->records.size()) {
        const DelayTestRecord record = run->records[run->next++];
        const model::Delay result = co_await getDelaySafely(run->core, record.name, record.url, run->warn);
        if (run->current()) {
            run->controller.setDelay(result, run->epoch);
        }
    }
}

} // namespace vantrel::viewstate
