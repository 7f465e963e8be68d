/*
 * Passes core events on to the host's state and tries to bring a lost core back. A loss enters
 * through `onCoreLost`, is cleaned up in `handleCrash` and then goes to `reconnect`, which
 * schedules its own successor until a core is connected or the tries are used up. `m_reconnecting`
 * keeps tries from overlapping, and `m_mounted` stops new ones after `dispose`. Coroutines hold
 * their own copy of `m_alive` and check it after each wait before they touch a member.
 */
#include "corelink/CoreManager.h"

#include "async/UncaughtError.h"

#include <chrono>

namespace vantrel::corelink {

using model::CoreStatus;
using namespace std::chrono_literals;

namespace {

constexpr auto kGroupReloadDelay = 5s;
constexpr auto kResetAfter = 60s;

} // namespace

CoreManager::CoreManager(CoreManagerOptions options, QObject *parent)
    : QObject(parent)
    , m_clock(options.clock)
    , m_print(options.print)
    , m_events(options.events)
    , m_controller(options.controller)
    , m_host(options.host)
    , m_debouncer(options.debouncer)
{
    m_events.addListener(this);
}

// Clearing the shared flag after `dispose` tells coroutines that are still suspended that the
// members are gone.
CoreManager::~CoreManager()
{
    dispose();
    *m_alive = false;
}

void CoreManager::dispose()
{
    // Makes a second call harmless: the destructor calls this again after an explicit `dispose`.
    if (!m_mounted) {
        return;
    }
    m_mounted = false;
    m_reconnectResetTimer.cancel();
    m_events.removeListener(this);
}

void CoreManager::log(const QString &text) const
{
    m_print.log(text, model::LogLevel::warning);
}

void CoreManager::onLog(const model::Log &log)
{
    m_host.addLog(log);
    if (log.logLevel == model::LogLevel::error && !log.payload.isEmpty()) {
        m_host.showNotice(log.payload);
    }
}

void CoreManager::onDelay(const model::Delay &delay)
{
    m_host.setDelay(delay);
    // The group reload is put off by 5 s through the debouncer, under a tag of its own, so it
    // stays apart from the reload that `handleLoaded` asks for.
    m_debouncer.call(
        model::FunctionTag::updateDelay, this, [this] { m_host.updateGroups(); }, kGroupReloadDelay);
}

void CoreManager::onRequest(const model::TrackerInfo &request)
{
    m_host.addRequest(request);
}

void CoreManager::onLoaded(const QString &providerName)
{
    async::detach(handleLoaded(providerName));
}

// Takes the name by value because the caller's reference may be gone once the coroutine has
// waited.
QCoro::Task<void> CoreManager::handleLoaded(QString providerName)
{
    const auto alive = m_alive;
    std::optional<model::ExternalProvider> provider;
    try {
        auto asking = m_controller.getExternalProvider(providerName);
        provider = co_await asking;
    } catch (const std::exception &e) {
        if (*alive) {
            log(QStringLiteral("Loaded provider ") + providerName + QStringLiteral(" unreadable: ")
                + QString::fromUtf8(e.what()));
        }
    }
    if (!*alive) {
        co_return;
    }
    // A failed or empty lookup skips only this step; the groups are reloaded either way.
    if (provider) {
        m_host.setProvider(*provider);
    }
    m_debouncer.call(
        model::FunctionTag::loadedProvider, this, [this] { m_host.updateGroups(); }, kGroupReloadDelay);
}

bool CoreManager::onCoreLost(const QString &why, bool told)
{
    if (!m_mounted) {
        return false;
    }
    // Also while a try is under way: the core it brought may be the one lost, and the try that
    // follows it is scheduled once that try ends.
    async::detach(handleCrash(why, told));
    // A forecast, not a promise: `handleCrash` still schedules nothing if a start brings a new
    // core during the clean-up.
    return m_reconnectAttempts < kMaxReconnects;
}

QCoro::Task<void> CoreManager::handleCrash(QString message, bool told)
{
    if (!told && m_host.isForeground()) {
        m_host.showNotice(message);
    }
    // Read before the clean-up, which clears the run time and could make a running proxy look
    // stopped.
    const bool restoreStart = m_host.isStart();
    m_host.setCoreStatus(CoreStatus::disconnected);
    const auto alive = m_alive;
    auto cleaning = m_host.cleanupRuntimeAfterCoreDisconnected();
    co_await cleaning;
    if (!*alive) {
        co_return; // the manager went while the run was cleaned up
    }
    if (const CoreStatus now = m_host.coreStatus();
        now == CoreStatus::connected || now == CoreStatus::connecting) {
        co_return; // a start brought a new core meanwhile: it is not the lost one
    }
    auto stopping = m_host.stopLostCore(m_controller);
    co_await stopping;
    if (*alive) {
        scheduleReconnect(message, restoreStart);
    }
}

void CoreManager::scheduleReconnect(const QString &message, bool restoreStart)
{
    // While a try is under way nothing is queued: that try looks at the core status when it ends
    // and schedules the next one itself.
    if (!m_reconnecting && m_mounted) {
        async::detach(reconnect(message, restoreStart));
    }
}

QCoro::Task<void> CoreManager::reconnect(QString message, bool restoreStart)
{
    if (m_reconnecting || m_reconnectAttempts >= kMaxReconnects || !m_mounted) {
        co_return;
    }
    // Set before the first wait, so a second call made during the sleep returns at the check
    // above.
    m_reconnecting = true;
    const int attempt = ++m_reconnectAttempts;
    // The wait grows with the count: the second try, for example, sleeps 2 * 2 = 4 s.
    const auto wait = std::chrono::seconds(attempt * 2);
    log(QStringLiteral("Core crash detected: %1, auto reconnect %2/%3 in %4s")
            .arg(message)
            .arg(attempt)
            .arg(kMaxReconnects)
            .arg(wait.count()));
    const auto alive = m_alive;
    try {
        co_await m_clock.sleep(wait);
        if (!*alive) {
            co_return;
        }
        if (!m_mounted) {
            m_reconnecting = false;
            co_return;
        }
        const CoreStatus status = m_host.coreStatus();
        if (status == CoreStatus::connected || status == CoreStatus::connecting) {
            // The try stays counted even though it started nothing; only the reset timer sets the
            // count back to 0.
            m_reconnecting = false; // someone else brought the core back meanwhile
            co_return;
        }
        auto restarting = m_host.restartCore(restoreStart);
        co_await restarting;
    } catch (const std::exception &e) {
        if (!*alive) {
            co_return;
        }
        log(QStringLiteral("Auto reconnect core failed: ") + QString::fromUtf8(e.what()));
        if (m_mounted) {
            m_host.setCoreStatus(CoreStatus::disconnected);
        }
    }
    if (!*alive) {
        co_return;
    }
    // Must be cleared before `scheduleReconnect` below, which does nothing while the flag is set.
    m_reconnecting = false;
    // A restart that returned without throwing still counts as failed unless the status says
    // connected.
    if (m_mounted && m_host.coreStatus() != CoreStatus::connected) {
        if (m_reconnectAttempts >= kMaxReconnects) {
            log(QStringLiteral("Auto reconnect core stopped after 3 attempts"));
        } else {
            scheduleReconnect(message, restoreStart);
        }
    }
}

void CoreManager::onCoreStatusChanged(CoreStatus status)
{
    if (status != CoreStatus::connected || !m_mounted) {
        return;
    }
    // Each new connection starts the 60 s again: with connections at 0 s and 40 s the count is
    // cleared at 100 s. Other statuses leave an armed timer alone.
    m_reconnectResetTimer = m_clock.singleShot(kResetAfter, this, [this] { m_reconnectAttempts = 0; });
}

void CoreManager::onOpenLogsChanged(bool openLogs)
{
    if (openLogs) {
        m_controller.startLog();
    } else {
        m_controller.stopLog();
    }
}

} // namespace vantrel::corelink
