#include "corelink/CoreEvents.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

namespace vantrel::corelink {

CoreEventManager::CoreEventManager(LogSink logFailure, QObject *parent)
    : QObject(parent)
    , m_logFailure(std::move(logFailure))
{
}

void CoreEventManager::addListener(CoreEventListener *listener)
{
    m_listeners.push_back(listener);
}

void CoreEventManager::removeListener(CoreEventListener *listener)
{
    const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end()) {
        m_listeners.erase(found);
    }
}

void CoreEventManager::sendEvent(model::CoreEvent event)
{
    m_queue.push_back(std::move(event));
    if (!m_drainQueued) {
        m_drainQueued = true;
        QMetaObject::invokeMethod(this, &CoreEventManager::drain, Qt::QueuedConnection);
    }
}

void CoreEventManager::drain()
{
    m_drainQueued = false;
    while (!m_queue.empty()) {
        const model::CoreEvent event = std::move(m_queue.front());
        m_queue.pop_front();
        dispatch(event);
    }
}

void CoreEventManager::dispatch(const model::CoreEvent &event)
{
    // A listener may add or remove listeners while it is called; the walk goes over the list as
    // it was, and skips only those removed meanwhile, so nobody misses an event.
    const std::vector<CoreEventListener *> snapshot = m_listeners;
    std::vector<CoreEventListener *> called;
    for (CoreEventListener *listener : snapshot) {
        const auto registered = std::count(m_listeners.begin(), m_listeners.end(), listener);
        const auto seen = std::count(called.begin(), called.end(), listener);
        if (seen >= registered) {
            continue;
        }
        called.push_back(listener);
        try {
            const model::Json &data = event.data.value;
            switch (event.type) {
            case model::CoreEventType::log: {
                model::Log entry = model::readRecord<model::Log>(data);
                // The core sends no time with its lines: each gets the time it arrived.
                if (entry.dateTime.isEmpty()) {
                    entry.dateTime = model::Log::nowText();
                }
                listener->onLog(std::move(entry));
                break;
            }
            case model::CoreEventType::delay:
                listener->onDelay(model::readRecord<model::Delay>(data));
                break;
            case model::CoreEventType::request:
                listener->onRequest(model::readRecord<model::TrackerInfo>(data));
                break;
            case model::CoreEventType::loaded:
                listener->onLoaded(model::Codec<QString>::read(data));
                break;
            case model::CoreEventType::crash:
                listener->onCrash(model::Codec<QString>::read(data));
                break;
            }
        } catch (const std::exception &e) {
            // Unreadable data stays unreadable for the listeners after this one.
            if (m_logFailure) {
                m_logFailure(QString::fromUtf8(e.what()));
            }
            return;
        }
    }
}

} // namespace vantrel::corelink
