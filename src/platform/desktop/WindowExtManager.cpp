#include "platform/desktop/WindowExtManager.h"

#include <algorithm>

namespace vantrel::platform {

void WindowExtManager::addListener(WindowExtListener &listener)
{
    m_listeners.push_back(&listener);
}

void WindowExtManager::removeListener(WindowExtListener &listener)
{
    std::erase(m_listeners, &listener);
}

void WindowExtManager::handleMethodCall(const QString &method)
{
    if (method != u"shouldTerminate") {
        return;
    }
    // A listener may remove itself or another one while being told; one
    // removed before its turn is not called, and one added now waits for the
    // next event.
    const std::vector<WindowExtListener *> listeners = m_listeners;
    for (WindowExtListener *listener : listeners) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) {
            listener->onShouldTerminate();
        }
    }
}

} // namespace vantrel::platform
