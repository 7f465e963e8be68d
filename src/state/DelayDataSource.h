#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "model/AppState.h"
#include "model/CoreLinkRecords.h"
#include "state/State.h"

#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace vantrel::state {

// The delay results by test URL and proxy name. A delay test delivers
// hundreds of results within a few milliseconds; they are queued and applied
// together, so that a whole burst costs one new run-time state and one
// notification instead of one per proxy.
class DelayDataSource final : private State<model::AppState, decltype(model::AppState::delayMap)> {
public:
    using DelayMap = decltype(model::AppState::delayMap);
    static constexpr async::Duration kBatchWindow {16};

    DelayDataSource(Store<model::AppState> &store, async::Clock &clock);
    // Queued results are applied, not dropped: they are what the user asked
    // the test for.
    ~DelayDataSource();
    DelayDataSource(const DelayDataSource &) = delete;
    DelayDataSource &operator=(const DelayDataSource &) = delete;

    using State::listen;
    using State::ref;
    using State::select;
    using State::value;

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

    async::Clock &m_clock;
    // Insertion-ordered, one entry per (url, name): a newer result for the
    // same proxy replaces the queued one in place.
    std::vector<model::Delay> m_queue;
    std::map<std::pair<QString, QString>, std::size_t> m_queued;
    async::TimerHandle m_flushTimer;
};

} // namespace vantrel::state
