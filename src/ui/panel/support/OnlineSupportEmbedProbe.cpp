#include "ui/panel/support/OnlineSupportEmbedProbe.h"

#include "async/UncaughtError.h"
#include "async/detail/SharedOutcome.h"

#include <utility>

namespace vantrel::ui::panel {

OnlineSupportEmbedProbe::OnlineSupportEmbedProbe(SupportWebBackendSource backend)
    : m_backend(std::move(backend))
{
}

OnlineSupportEmbedProbe::~OnlineSupportEmbedProbe() = default;

QCoro::Task<OnlineSupportEmbedProbeResult> OnlineSupportEmbedProbe::get()
{
    // Held by this call: clearing the cache meanwhile must not drop the answer it waits for.
    auto outcome = m_cache;
    if (!outcome) {
        outcome = std::make_shared<async::detail::SharedOutcome<OnlineSupportEmbedProbeResult>>();
        m_cache = outcome;
        outcome->resolve(probe());
    }
    auto waiting = outcome->wait();
    OnlineSupportEmbedProbeResult result = co_await waiting;
    co_return result;
}

void OnlineSupportEmbedProbe::prewarm()
{
    async::detach(get());
}

void OnlineSupportEmbedProbe::clearCache()
{
    m_cache.reset();
}

OnlineSupportEmbedProbeResult OnlineSupportEmbedProbe::probe()
{
    OnlineSupportEmbedProbeResult result;
    try {
        const QString version = m_backend().engineVersion().trimmed();
        result.status = version.isEmpty() ? OnlineSupportEmbedStatus::runtimeMissing
                                          : OnlineSupportEmbedStatus::supported;
        if (!version.isEmpty()) {
            result.version = version;
        }
    } catch (const SupportPluginUnavailable &) {
        result.status = OnlineSupportEmbedStatus::pluginUnavailable;
    } catch (const SupportPlatformError &error) {
        result.status = OnlineSupportEmbedStatus::unavailable;
        result.message = error.message().isEmpty() ? error.code() : error.message();
    } catch (const std::exception &error) {
        result.status = OnlineSupportEmbedStatus::unavailable;
        result.message = QString::fromUtf8(error.what());
    }
    return result;
}

} // namespace vantrel::ui::panel
