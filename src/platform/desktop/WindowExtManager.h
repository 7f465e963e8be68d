#pragma once

#include <QString>

#include <vector>

namespace vantrel::platform {

// Told when the system asks the client to end itself.
class WindowExtListener {
public:
    virtual ~WindowExtListener() = default;
    virtual void onShouldTerminate() = 0;

protected:
    WindowExtListener() = default;
    WindowExtListener(const WindowExtListener &) = default;
    WindowExtListener &operator=(const WindowExtListener &) = default;
};

// Window-level events from the system, passed to the registered listeners:
// "shouldTerminate" (end the client in order) and "taskbarCreated" (the
// taskbar came back; nothing listens to it yet).
class WindowExtManager final {
public:
    void addListener(WindowExtListener &listener);
    void removeListener(WindowExtListener &listener);

    // One event by its method name; unknown names are ignored. Each
    // "shouldTerminate" reaches every listener once, in the order they were
    // added.
    void handleMethodCall(const QString &method);

private:
    std::vector<WindowExtListener *> m_listeners;
};

} // namespace vantrel::platform
