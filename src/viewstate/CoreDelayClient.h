#pragma once

#include "model/CoreLinkRecords.h"

#include <QCoroTask>
#include <QString>

namespace vantrel::viewstate {

// What the delay test needs of the core controller: one measurement of one
// proxy. The core link implements it; tests use a fake.
class CoreDelayClient {
public:
    CoreDelayClient() = default;
    CoreDelayClient(const CoreDelayClient &) = delete;
    CoreDelayClient &operator=(const CoreDelayClient &) = delete;
    virtual ~CoreDelayClient() = default;

    // The core's answer; may fail when the link does.
    virtual QCoro::Task<model::Delay> getDelay(QString url, QString proxyName) = 0;
};

// What the delay test needs of the application controller.
class DelayTestController {
public:
    DelayTestController() = default;
    DelayTestController(const DelayTestController &) = delete;
    DelayTestController &operator=(const DelayTestController &) = delete;
    virtual ~DelayTestController() = default;

    // The generation of delay results; clearing the delays raises it.
    virtual qint64 delayEpoch() const = 0;
    // Drops the result when `epoch` is given and is no longer the current one.
    virtual void setDelay(const model::Delay &delay, std::optional<qint64> epoch) = 0;
    // The URL itself when given and not empty, else the default test URL.
    virtual QString getRealTestUrl(const std::optional<QString> &url) const = 0;
};

} // namespace vantrel::viewstate
