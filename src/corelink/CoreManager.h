#pragma once

#include "async/Clock.h"
#include "async/Debouncer.h"
#include "async/TimerHandle.h"
#include "corelink/CoreController.h"
#include "corelink/CoreEvents.h"
#include "model/CommonRecords.h"
#include "model/CoreLinkRecords.h"
#include "model/Enums.h"
#include "platform/CommonPrint.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace vantrel::corelink {

// What the core manager reads and changes outside the link: the run-time state and the
// application controller's steps.
class CoreManagerHost {
public:
    CoreManagerHost() = default;
    CoreManagerHost(const CoreManagerHost &) = delete;
    CoreManagerHost &operator=(const CoreManagerHost &) = delete;
    virtual ~CoreManagerHost() = default;

    virtual model::CoreStatus coreStatus() const = 0;
    virtual void setCoreStatus(model::CoreStatus status) = 0;
    // Whether the proxy runs.
    virtual bool isStart() const = 0;
    virtual bool isForeground() const = 0;
    virtual void showNotice(const QString &text) = 0;

    virtual void addLog(const model::Log &log) = 0;
    virtual void setDelay(const model::Delay &delay) = 0;
    virtual void addRequest(const model::TrackerInfo &request) = 0;
    // Replaces the provider of the same name; an unknown name changes nothing.
    virtual void setProvider(const model::ExternalProvider &provider) = 0;
    virtual void updateGroups() = 0;

    // Clears run time and traffic, stops the periodic updates and the system proxy.
    virtual QCoro::Task<void> cleanupRuntimeAfterCoreDisconnected() = 0;
    // Asks for a new core (through whoever owns the core's life); the proxy runs again when the
    // user still wants it running.
    virtual QCoro::Task<void> restartCore(bool restoreStart) = 0;
    // Ends what is left of the lost core before the next one is started; a host whose core has
    // an owner of its life lets that owner do it.
    virtual QCoro::Task<bool> stopLostCore(CoreController &controller) { return controller.shutdown(); }
};

struct CoreManagerOptions {
    async::Clock &clock;
    const platform::CommonPrint &print;
    CoreEventManager &events;
    CoreController &controller;
    CoreManagerHost &host;
    async::Debouncer<model::FunctionTag> &debouncer;
};

// The client's one listener of core events: it feeds logs, delays, connections and providers
// into the state, and keeps the reconnect policy for a lost core (three tries, 2, 4 and 6 s apart;
// the count starts over 60 s after a good connection). Whether the core was lost is not its call:
// whoever owns the core's life sees the link end and tells it (onCoreLost), and it asks that
// owner, through the host, for each new core.
class CoreManager final : public QObject, public CoreEventListener {
public:
    static constexpr int kMaxReconnects = 3;

    // Registers with the event manager at once.
    explicit CoreManager(CoreManagerOptions options, QObject *parent = nullptr);
    ~CoreManager() override;

    void onLog(const model::Log &log) override;
    void onDelay(const model::Delay &delay) override;
    void onRequest(const model::TrackerInfo &request) override;
    void onLoaded(const QString &providerName) override;
    // The link's end itself is the core's owner's to judge.
    void onCrash(const QString &) override { }
    // The core went without the client ending it; `told` when the user heard why already. True
    // when a new core will be tried.
    bool onCoreLost(const QString &why, bool told);

    // To be called whenever the core status changes: a connection (re)arms the reset timer.
    void onCoreStatusChanged(model::CoreStatus status);
    // To be called with the log setting at start and on every change: the core streams log
    // events only while it is on.
    void onOpenLogsChanged(bool openLogs);

    // Leaves the tree: no further tries, no more events.
    void dispose();

    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool reconnecting() const { return m_reconnecting; }

private:
    QCoro::Task<void> handleCrash(QString message, bool told);
    QCoro::Task<void> handleLoaded(QString providerName);
    void scheduleReconnect(const QString &message, bool restoreStart);
    QCoro::Task<void> reconnect(QString message, bool restoreStart);
    void log(const QString &text) const;

    async::Clock &m_clock;
    const platform::CommonPrint &m_print;
    CoreEventManager &m_events;
    CoreController &m_controller;
    CoreManagerHost &m_host;
    async::Debouncer<model::FunctionTag> &m_debouncer;

    int m_reconnectAttempts = 0;
    bool m_reconnecting = false;
    bool m_mounted = true;
    async::TimerHandle m_reconnectResetTimer;
    // Outlives this object for the coroutines that wake up after it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel::corelink
