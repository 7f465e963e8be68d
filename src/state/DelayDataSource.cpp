#include "state/DelayDataSource.h"

#include "state/Collections.h"

#include <optional>
#include <set>

namespace vantrel::state {

DelayDataSource::DelayDataSource(Store<model::AppState> &store, async::Clock &clock)
    : State(store, fieldLens(&model::AppState::delayMap))
    , m_clock(clock)
{
}

// Results still queued are dropped with the flush timer: the container goes at exit, after the
// screens, and a write then would reach only listeners being taken down. While the client runs,
// the flush timer applies every queued result within the batch window.
DelayDataSource::~DelayDataSource() = default;

void DelayDataSource::setDelay(const model::Delay &delay)
{
    const auto [it, inserted] = m_queued.try_emplace({delay.url, delay.name}, m_queue.size());
    if (inserted) {
        m_queue.push_back(delay);
    } else {
        m_queue[it->second] = delay;
    }
    if (!m_flushTimer.isActive()) {
        m_flushTimer = m_clock.singleShot(kBatchWindow, [this] { flushPending(); });
    }
}

void DelayDataSource::setDelays(const std::vector<model::Delay> &delays)
{
    std::vector<model::Delay> all = takePending();
    all.insert(all.end(), delays.begin(), delays.end());
    apply(all);
}

bool DelayDataSource::set(DelayMap map)
{
    takePending();
    invalidateEntries(map);
    return State::set(std::move(map));
}

std::optional<qint64> DelayDataSource::delayOf(const Key &key) const
{
    const auto *inner = findIn(ref(), key.first);
    const auto *entry = inner ? findIn(*inner, key.second) : nullptr;
    return entry ? *entry : std::nullopt;
}

void DelayDataSource::invalidateEntry(const Key &key)
{
    const auto it = m_entryDependants.find(key);
    if (it != m_entryDependants.end()) {
        it->second.invalidate();
    }
}

void DelayDataSource::invalidateEntries(const DelayMap &next)
{
    for (auto it = m_entryDependants.begin(); it != m_entryDependants.end();) {
        if (it->second.empty()) {
            it = m_entryDependants.erase(it);
            continue;
        }
        const auto *inner = findIn(next, it->first.first);
        const auto *entry = inner ? findIn(*inner, it->first.second) : nullptr;
        if ((entry ? *entry : std::nullopt) != delayOf(it->first)) {
            it->second.invalidate();
        }
        ++it;
    }
}

DelayDataSource::Entry::Entry(DelayDataSource &delays, std::shared_ptr<Derived<Key>> key)
    : m_delays(&delays)
    , m_key(std::move(key))
{
}

void DelayDataSource::Entry::attach(detail::Dependant &dependant)
{
    m_dependant = &dependant;
    m_keyLink = m_key->watch(dependant);
}

std::optional<qint64> DelayDataSource::Entry::current()
{
    const Key &key = m_key->value();
    if (m_linkedKey != key) {
        m_entryLink = m_delays->m_entryDependants[key].add(*m_dependant);
        m_linkedKey = key;
    }
    return m_delays->delayOf(key);
}

void DelayDataSource::flushPending()
{
    apply(takePending());
}

std::vector<model::Delay> DelayDataSource::takePending()
{
    m_flushTimer.cancel();
    m_queued.clear();
    return std::exchange(m_queue, {});
}

void DelayDataSource::apply(const std::vector<model::Delay> &delays)
{
    // The outer map is copied once per batch and only when something
    // changed; each touched inner map is copied once, the rest are shared.
    const DelayMap &current = ref();
    std::optional<DelayMap> next;
    std::set<QString> copiedUrls;
    std::vector<Key> changed;
    for (const model::Delay &delay : delays) {
        const auto *inner = findIn(next ? *next : current, delay.url);
        const auto *entry = inner ? findIn(*inner, delay.name) : nullptr;
        // No entry and no value count as equal: a failed probe of a proxy
        // that was never measured changes nothing.
        if ((entry ? *entry : std::nullopt) == delay.value) {
            continue;
        }
        if (!next) {
            next = current;
        }
        if (copiedUrls.insert(delay.url).second) {
            const auto *shared = findIn(*next, delay.url);
            (*next)[delay.url] = shared ? freshCopy(*shared) : typename DelayMap::mapped_type {};
        }
        (*next)[delay.url][delay.name] = delay.value;
        changed.emplace_back(delay.url, delay.name);
    }
    if (next) {
        for (const Key &key : changed) {
            invalidateEntry(key);
        }
        State::set(std::move(*next));
    }
}

} // namespace vantrel::state
