#pragma once

#include "ui/panel/support/SupportWebModule.h"

#include <QString>

#include <QCoroTask>

#include <memory>

namespace vantrel::async::detail {
template <typename T> class SharedOutcome;
}

namespace vantrel::ui::panel {

enum class OnlineSupportEmbedStatus { supported, runtimeMissing, pluginUnavailable, unavailable };

struct OnlineSupportEmbedProbeResult {
    OnlineSupportEmbedStatus status = OnlineSupportEmbedStatus::unavailable;
    // The engine's version, trimmed; only when supported.
    QString version;
    // The failure's text; only when unavailable.
    QString message;

    bool operator==(const OnlineSupportEmbedProbeResult &) const = default;
};

// Whether the chat can be embedded here, asked of the engine once and shared by every caller
// until the cache is cleared (a missing module, a retry).
class OnlineSupportEmbedProbe final {
public:
    explicit OnlineSupportEmbedProbe(SupportWebBackendSource backend);
    ~OnlineSupportEmbedProbe();
    OnlineSupportEmbedProbe(const OnlineSupportEmbedProbe &) = delete;
    OnlineSupportEmbedProbe &operator=(const OnlineSupportEmbedProbe &) = delete;

    QCoro::Task<OnlineSupportEmbedProbeResult> get();
    // Runs the probe now so that it has an answer before the chat opens.
    void prewarm();
    void clearCache();

private:
    OnlineSupportEmbedProbeResult probe();

    SupportWebBackendSource m_backend;
    std::shared_ptr<async::detail::SharedOutcome<OnlineSupportEmbedProbeResult>> m_cache;
};

} // namespace vantrel::ui::panel
