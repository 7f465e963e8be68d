#pragma once

#include "model/CommonRecords.h"
#include "model/CoreLinkRecords.h"
#include "model/Enums.h"
#include "viewstate/CoreDelayClient.h"
#include "viewstate/ProxyDelayTest.h"
#include "viewstate/ProxySelection.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel::viewstate {

// What the test of a whole group needs of the application controller beyond
// the single-proxy test: the batch write of the pending marks, the re-sort,
// and the groups and choices the names are resolved against.
class GroupDelayController : public DelayTestController {
public:
    // Drops the batch when `epoch` is no longer the current generation.
    virtual void setDelays(const std::vector<model::Delay> &delays, qint64 epoch) = 0;
    virtual void addSortNum() = 0;
    // The groups last reported by the core, not narrowed by any search.
    virtual GroupList coreGroups() const = 0;
    // The current profile's choices; empty without a profile.
    virtual model::TextMap currentSelectedMap() const = 0;
    virtual model::ProxiesSortType proxiesSortType() const = 0;
};

// One measurement of a group test: the proxy really measured and its URL.
struct DelayTestRecord {
    QString name;
    QString url;

    bool operator==(const DelayTestRecord &) const = default;
};

// The distinct (proxy, URL) pairs a group test measures, in the order of
// first appearance: each name followed through the choices of nested groups,
// measured against the test URL of the last group followed, else `defaultUrl`.
// Names that lead nowhere are left out.
std::vector<DelayTestRecord> delayTestRecords(const QList<model::Proxy> &proxies, const GroupList &groups,
    const model::TextMap &selectedMap, const QString &defaultUrl);

// Measures every proxy of a group with a bounded number of requests in
// flight. A run belongs to the delay generation current at its start and
// stops taking or storing results once that generation has moved on.
class GroupDelayTest final {
public:
    static constexpr int kMaxWorkers = 24;

    GroupDelayTest(GroupDelayController &controller, CoreDelayClient &core, WarningSink warn);
    GroupDelayTest(const GroupDelayTest &) = delete;
    GroupDelayTest &operator=(const GroupDelayTest &) = delete;
    ~GroupDelayTest();

    // Runs to the end of its last measurement. Callers keep their own busy
    // flag: two runs at once are allowed and simply overlap.
    QCoro::Task<void> delayTest(QList<model::Proxy> proxies, std::optional<QString> testUrl);

private:
    struct Run;
    static QCoro::Task<void> runWorker(std::shared_ptr<Run> run);

    GroupDelayController &m_controller;
    CoreDelayClient &m_core;
    WarningSink m_warn;
    // Runs still waiting on the core when this object goes see it gone and
    // touch nothing of it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel::viewstate
