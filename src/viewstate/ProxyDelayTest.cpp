/*
 * Runs one delay measurement and publishes its progress through the controller. proxyDelayTest
 * resolves the given name to a real proxy and a test URL, stores a 0, then awaits getDelaySafely,
 * which turns an exception from the core into a delay of -1. A core call that throws therefore
 * still leads to the closing setDelay.
 */
#include "viewstate/ProxyDelayTest.h"

#include "viewstate/ProxySelection.h"

#include <exception>
#include <utility>

namespace vantrel::viewstate {

// The strings are taken by value so that they live in the coroutine's frame while the core works.
QCoro::Task<model::Delay> getDelaySafely(
    CoreDelayClient &core, QString proxyName, QString url, WarningSink warn)
{
    QString error;
    try {
        co_return co_await core.getDelay(url, proxyName);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (warn) {
        warn(QStringLiteral("Delay test failed for ") + proxyName + QStringLiteral(": ") + error);
    }
    co_return model::Delay {proxyName, url, -1};
}

ProxyDelayTester::ProxyDelayTester(DelayTestController &controller, CoreDelayClient &core,
    state::Store<model::AppState> &appState, state::Store<model::Config> &config, WarningSink warn)
    : m_controller(controller)
    , m_core(core)
    , m_appState(appState)
    , m_config(config)
    , m_warn(std::move(warn))
{
}

QCoro::Task<void> ProxyDelayTester::proxyDelayTest(model::Proxy proxy, std::optional<QString> testUrl)
{
    const qint64 epoch = m_controller.delayEpoch();
    const model::Profile *profile = m_config.get().currentProfile();
    // The profile pointer is read only before the co_await, so a configuration change during the
    // wait cannot leave it dangling.
    const SelectedProxyState real = computeRealSelectedProxyState(
        proxy.name, m_appState.get().groups, profile ? profile->selectedMap : model::TextMap {});
    // The URL of the last group on the chain wins over the caller's testUrl.
    const QString url
        = real.testUrl && !real.testUrl->isEmpty() ? *real.testUrl : m_controller.getRealTestUrl(testUrl);
    if (real.proxyName.isEmpty()) {
        co_return;
    }
    m_controller.setDelay(model::Delay {real.proxyName, url, 0}, epoch);
    const model::Delay result = co_await getDelaySafely(m_core, real.proxyName, url, m_warn);
    m_controller.setDelay(result, epoch);
}

} // namespace vantrel::viewstate
