/*
 * Resolves names through groups to the proxies they end at, and orders group members by name or by
 * delay. computeRealSelectedProxyState and computeProxyDelayState build a GroupIndex for each
 * call, while computeSort builds one and shares it among its groups. For the delay order, each
 * member is resolved first and then ranked by the delay stored for the proxy it ends at. Inputs
 * are only read, and results are new values.
 */
#include "viewstate/ProxySelection.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace vantrel::viewstate {

namespace {

// First group of each name: sorting resolves one chain per member, and a
// profile with thousands of proxies must not search the group list for each.
class GroupIndex final {
public:
    // Stores pointers into the given list, so the list must outlive the index and stay unchanged
    // meanwhile. The contains check matters because QHash::insert would replace the first group of
    // a name with a later one.
    explicit GroupIndex(const GroupList &groups)
    {
        m_byName.reserve(qsizetype(groups.size()));
        for (const model::Group &group : groups) {
            if (!m_byName.contains(group.name)) {
                m_byName.insert(group.name, &group);
            }
        }
    }

    const model::Group *find(const QString &name) const { return m_byName.value(name, nullptr); }

private:
    QHash<QString, const model::Group *> m_byName;
};

// If A chooses B and B chooses the plain proxy P, the name moves from A to B to P, where the
// lookup fails and P is returned with B's test URL. The group flag is set before the lookup, so a
// plain proxy has it too; only an empty name leaves it false.
SelectedProxyState resolve(
    const QString &proxyName, const GroupIndex &index, const model::TextMap &selectedMap)
{
    SelectedProxyState state {proxyName, false, std::nullopt};
    QSet<QString> passed;
    while (!state.proxyName.isEmpty()) {
        state.group = true;
        const model::Group *group = index.find(state.proxyName);
        if (!group || passed.contains(group->name)) {
            return state;
        }
        passed.insert(group->name);
        const QString choice = group->getCurrentSelectedName(selectedMap.value(group->name));
        if (choice.isEmpty()) {
            return state;
        }
        state.proxyName = choice;
        // Overwritten even when this group has no URL, so an earlier group's URL does not carry
        // over.
        state.testUrl = group->testUrl;
    }
    return state;
}

model::DelayState delayState(const DelayMap &delayMap, const GroupIndex &index, const QString &proxyName,
    const model::TextMap &selectedMap, const QString &defaultTestUrl)
{
    const SelectedProxyState real = resolve(proxyName, index, selectedMap);
    const QString url = real.testUrl && !real.testUrl->isEmpty() ? *real.testUrl : defaultTestUrl;
    // A missing entry and a stored null both count as 0.
    return model::DelayState {storedDelay(delayMap, url, real.proxyName).value_or(0), real.group};
}

std::vector<model::Proxy> sortOfDelay(const DelayMap &delayMap, const GroupIndex &index,
    const std::vector<model::Proxy> &members, const model::TextMap &selectedMap, const QString &testUrl)
{
    // Each member's rank is worked out once, not once per comparison.
    std::vector<std::pair<model::DelayState, const model::Proxy *>> ranked;
    // The pairs point into members, which must not change until the sorted copies are made.
    ranked.reserve(members.size());
    for (const model::Proxy &member : members) {
        ranked.emplace_back(delayState(delayMap, index, member.name, selectedMap, testUrl), &member);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
        [](const auto &a, const auto &b) { return a.first.compareTo(b.first) < 0; });
    std::vector<model::Proxy> sorted;
    sorted.reserve(members.size());
    for (const auto &entry : ranked) {
        sorted.push_back(*entry.second);
    }
    return sorted;
}

std::vector<model::Proxy> sortOfName(const std::vector<model::Proxy> &members)
{
    std::vector<model::Proxy> sorted = members;
    // QString orders by UTF-16 code unit: upper case before lower, no locale.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const model::Proxy &a, const model::Proxy &b) { return a.name < b.name; });
    return sorted;
}

} // namespace

// The stored value is itself optional, so null can also mean an entry that exists without a delay.
std::optional<qint64> storedDelay(const DelayMap &delayMap, const QString &url, const QString &proxyName)
{
    const auto byName = delayMap.constFind(url);
    if (byName == delayMap.cend()) {
        return std::nullopt;
    }
    const auto entry = byName->constFind(proxyName);
    return entry == byName->cend() ? std::nullopt : *entry;
}

SelectedProxyState computeRealSelectedProxyState(
    const QString &proxyName, const GroupList &groups, const model::TextMap &selectedMap)
{
    return resolve(proxyName, GroupIndex(groups), selectedMap);
}

model::DelayState computeProxyDelayState(const DelayMap &delayMap, const GroupList &groups,
    const QString &proxyName, const model::TextMap &selectedMap, const QString &defaultTestUrl)
{
    return delayState(delayMap, GroupIndex(groups), proxyName, selectedMap, defaultTestUrl);
}

GroupList computeSort(const QString &defaultTestUrl, const DelayMap &delayMap, const GroupList &groups,
    const model::TextMap &selectedMap, model::ProxiesSortType sortType)
{
    if (sortType == model::ProxiesSortType::none) {
        return groups;
    }
    // Built over the input rather than the sorted copies, so its pointers stay valid throughout
    // the loop.
    const GroupIndex index(groups);
    GroupList sorted;
    sorted.reserve(groups.size());
    for (const model::Group &group : groups) {
        model::Group copy = group;
        if (sortType == model::ProxiesSortType::name) {
            copy.all = sortOfName(group.all);
        } else {
            // This URL is only the fallback for members: one that is a group whose chain ends with
            // its own test URL is ranked by the delay under that URL.
            const QString url = group.testUrl && !group.testUrl->isEmpty() ? *group.testUrl : defaultTestUrl;
            copy.all = sortOfDelay(delayMap, index, group.all, selectedMap, url);
        }
        sorted.push_back(std::move(copy));
    }
    return sorted;
}

} // namespace vantrel::viewstate
