#pragma once

#include "model/AppState.h"
#include "model/CommonRecords.h"
#include "model/Enums.h"
#include "model/FieldTable.h"

#include <QString>

#include <optional>

namespace vantrel::viewstate {

// The shapes the run-time state keeps groups and delays in, so that these
// functions take the state's values without a conversion.
using GroupList = decltype(model::AppState::groups);
// test URL -> proxy name -> delay
using DelayMap = decltype(model::AppState::delayMap);

// The proxy that a choice finally leads to.
struct SelectedProxyState {
    QString proxyName;
    // True once the name went through the resolution of groups.
    bool group = false;
    // Test URL of the last group passed, if it has one.
    std::optional<QString> testUrl;

    bool operator==(const SelectedProxyState &) const = default;
};

// Pure functions over plain values: the group ordering runs on a worker, so
// none of them may touch shared state.

// Follows a name through the chain of group choices to the proxy that
// carries the traffic. A chain that comes back to a group already passed
// (stale choices of an earlier profile: A chose B, B chose A) stops there
// with the state reached so far instead of looping.
SelectedProxyState computeRealSelectedProxyState(
    const QString &proxyName, const GroupList &groups, const model::TextMap &selectedMap);

// The delay stored for a proxy under a test URL; null when there is none.
std::optional<qint64> storedDelay(const DelayMap &delayMap, const QString &url, const QString &proxyName);

// The delay of the proxy a name really uses, under the test URL of the last
// group on its chain or else `defaultTestUrl`. Untested gives 0.
model::DelayState computeProxyDelayState(const DelayMap &delayMap, const GroupList &groups,
    const QString &proxyName, const model::TextMap &selectedMap, const QString &defaultTestUrl);

// One output group per input group, in the same order, each with its members
// ordered by the sort type. Members of equal rank keep the core's order.
GroupList computeSort(const QString &defaultTestUrl, const DelayMap &delayMap, const GroupList &groups,
    const model::TextMap &selectedMap, model::ProxiesSortType sortType);

} // namespace vantrel::viewstate
