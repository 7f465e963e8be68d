#pragma once

#include "model/CommonRecords.h"
#include "model/CoreLinkRecords.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

namespace vantrel::corelink {

// Receives what the core reports on its own. The dispatcher does not wait for a listener; one
// that has work to do starts it and returns.
class CoreEventListener {
public:
    CoreEventListener() = default;
    CoreEventListener(const CoreEventListener &) = delete;
    CoreEventListener &operator=(const CoreEventListener &) = delete;
    virtual ~CoreEventListener() = default;

    virtual void onLog(const model::Log &log) = 0;
    virtual void onDelay(const model::Delay &delay) = 0;
    virtual void onRequest(const model::TrackerInfo &request) = 0;
    virtual void onLoaded(const QString &providerName) = 0;
    virtual void onCrash(const QString &message) = 0;
};

// Hands core events to the listeners, in order, on the event loop after the task that raised
// them has ended.
class CoreEventManager final : public QObject {
public:
    using LogSink = std::function<void(const QString &text)>;

    // `logFailure` receives the reason when an event's data cannot be read.
    explicit CoreEventManager(LogSink logFailure = {}, QObject *parent = nullptr);

    // The same listener may be added twice and is then called twice.
    void addListener(CoreEventListener *listener);
    // Removes the first occurrence; a removed listener gets no further call, even from a walk that
    // is under way.
    void removeListener(CoreEventListener *listener);
    void sendEvent(model::CoreEvent event);

private:
    void drain();
    void dispatch(const model::CoreEvent &event);

    LogSink m_logFailure;
    std::vector<CoreEventListener *> m_listeners;
    std::deque<model::CoreEvent> m_queue;
    bool m_drainQueued = false;
};

} // namespace vantrel::corelink
