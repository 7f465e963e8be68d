#pragma once

#include "async/Clock.h"
#include "platform/desktop/GlobalHotKeys.h"

#include <QList>
#include <QSet>

#include <vector>

namespace vantrel::platform {

// Hotkeys that only remember what was asked of them, for tests and for
// desktops without a grab: each call answers after `latency` on the given
// clock, so overlapping callers can be seen; `press` plays a key-down.
class RecordingHotKeys final : public GlobalHotKeys {
public:
    struct Registration {
        HotKey key;
        KeyDown keyDown;
    };

    explicit RecordingHotKeys(async::Clock &clock, async::Duration latency = async::Duration(0));

    QCoro::Task<void> registerHotKey(HotKey key, KeyDown keyDown) override;
    QCoro::Task<void> unregisterAll() override;

    // Combinations (by usage) that another program holds: registering them fails.
    void refuse(std::uint32_t usage) { m_refused.insert(usage); }
    const std::vector<Registration> &registered() const { return m_registered; }
    // Every call so far: "register <usage hex>" or "unregisterAll".
    const QStringList &calls() const { return m_calls; }
    // Runs the key-down of every registration of this usage; false when none.
    bool press(std::uint32_t usage);

private:
    async::Clock &m_clock;
    async::Duration m_latency;
    QSet<std::uint32_t> m_refused;
    std::vector<Registration> m_registered;
    QStringList m_calls;
};

} // namespace vantrel::platform
