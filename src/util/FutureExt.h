#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel::util {

// Completes the promise with a default ("nothing") result unless it has
// completed already; harmless to call twice.
template <class T> void safeComplete(QPromise<T> &promise)
{
    if (promise.future().isFinished()) {
        return;
    }
    if constexpr (!std::is_void_v<T>) {
        promise.addResult(T {});
    }
    promise.finish();
}

inline constexpr std::chrono::milliseconds kDefaultCallLimit {180000};
// The clean-up runs this long after the limit, so a late answer that arrives
// right at the limit is still matched before its pending entry is dropped.
inline constexpr std::chrono::milliseconds kCleanupGrace {300};

// Bounds `future` by `limit`: its result when it finishes in time, else the
// fallback's result. `cleanup` runs once, limit + 300 ms after the call,
// whatever happened to the future. Everything runs on `context`'s thread and
// stops with it.
template <class T>
QFuture<T> withTimeout(QFuture<T> future, QObject *context, std::function<T()> fallback,
    std::function<void()> cleanup = {}, std::chrono::milliseconds limit = kDefaultCallLimit)
{
    struct State {
        QPromise<T> promise;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    state->promise.start();
    QFuture<T> bounded = state->promise.future();

    future.then(context, [state](const T &value) {
        if (!state->done) {
            state->done = true;
            state->promise.addResult(value);
            state->promise.finish();
        }
    });
    QTimer::singleShot(limit, context, [state, fallback = std::move(fallback)] {
        if (!state->done) {
            state->done = true;
            state->promise.addResult(fallback ? fallback() : T {});
            state->promise.finish();
        }
    });
    if (cleanup) {
        QTimer::singleShot(limit + kCleanupGrace, context, std::move(cleanup));
    }
    return bounded;
}

} // namespace vantrel::util
