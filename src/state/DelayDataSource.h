#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "model/AppState.h"
#include "model/CoreLinkRecords.h"
#include "state/Derived.h"
#include "state/State.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::state {

// The delay results by test URL and proxy name. A delay test delivers
// hundreds of results within a few milliseconds; they are queued and applied
// together, so that a whole burst costs one new run-time state and one
// notification instead of one per proxy.
//
// Besides the whole map, it offers one entry as an input of a derived value
// (entry()): a proxy card's delay is then woken by its own result only, not
// by each of the hundreds that a test delivers.
class DelayDataSource final : private State<model::AppState, decltype(model::AppState::delayMap)> {
public:
    using DelayMap = decltype(model::AppState::delayMap);
    using Key = std::pair<QString, QString>; // test URL, proxy name
    static constexpr async::Duration kBatchWindow {16};

    // An input that reads the delay stored under a key that itself is a
    // derived value, and follows it when the key changes.
    class Entry final {
    public:
        Entry(DelayDataSource &delays, std::shared_ptr<Derived<Key>> key);
        void attach(detail::Dependant &dependant);
        std::optional<qint64> current();

    private:
        DelayDataSource *m_delays;
        std::shared_ptr<Derived<Key>> m_key;
        detail::Dependant *m_dependant = nullptr;
        detail::Link m_keyLink;
        detail::Link m_entryLink;
        std::optional<Key> m_linkedKey;
    };

    DelayDataSource(Store<model::AppState> &store, async::Clock &clock);
    ~DelayDataSource();
    DelayDataSource(const DelayDataSource &) = delete;
    DelayDataSource &operator=(const DelayDataSource &) = delete;

    using State::current;
    using State::listen;
    using State::ref;
    using State::select;
    using State::value;
    using State::watch;

    Entry entry(std::shared_ptr<Derived<Key>> key) { return Entry(*this, std::move(key)); }
    // The stored delay; null when there is none.
    std::optional<qint64> delayOf(const Key &key) const;

    // Queues one result; the queue is applied within the batch window.
    void setDelay(const model::Delay &delay);
    // Applies the queued results and then these, at once.
    void setDelays(const std::vector<model::Delay> &delays);
    // Replaces the whole map and discards every queued result: clearing the
    // delays must not be undone by results of the test that was running.
    bool set(DelayMap map);

    std::size_t pendingCount() const { return m_queue.size(); }

private:
    void flushPending();
    std::vector<model::Delay> takePending();
    void apply(const std::vector<model::Delay> &delays);
    // Marks stale the entries whose delay differs between the current map
    // and `next`, before `next` is stored: nothing runs in between.
    void invalidateEntries(const DelayMap &next);
    void invalidateEntry(const Key &key);

    async::Clock &m_clock;
    // Insertion-ordered, one entry per (url, name): a newer result for the
    // same proxy replaces the queued one in place.
    std::vector<model::Delay> m_queue;
    std::map<std::pair<QString, QString>, std::size_t> m_queued;
    async::TimerHandle m_flushTimer;
    std::map<Key, detail::Dependants<>> m_entryDependants;
};

} // namespace vantrel::state
