#pragma once

#include "../async/AsyncTestSupport.h"
#include "async/VirtualClock.h"
#include "corelink/CoreController.h"
#include "corelink/CoreEvents.h"
#include "corelink/CoreService.h"
#include "corelink/HelperClient.h"
#include "platform/AppPath.h"
#include "platform/CommonPrint.h"
#include "support/TempDataDir.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel::corelink::test {

QString standinCorePath();
QString fakeCorePath();

// The helper service as the link sees it. When it accepts a start it runs `program` with the
// port, as the service runs the core beside the client.
class FakeHelper final : public HelperClient {
public:
    ~FakeHelper() override;

    QCoro::Task<bool> checkIsAdmin() override;
    QCoro::Task<bool> startCore(QString arg) override;
    QCoro::Task<bool> stopCore() override;

    bool running = false;
    bool acceptStart = false;
    QString program;
    QStringList startArgs;
    int stops = 0;
    // While set, a stop answers only after this much virtual time: a helper that hangs.
    async::VirtualClock *stopClock = nullptr;
    async::Duration stopDelay {};
    std::unique_ptr<QProcess> core;
    // While set, a start answers only once this holds (a helper slower than its core), or
    // after 10 s of real time.
    std::function<bool()> answerWhen;
};

// Records every event in arrival order as "type:text".
class RecordingListener final : public CoreEventListener {
public:
    void onLog(const model::Log &log) override;
    void onDelay(const model::Delay &delay) override;
    void onRequest(const model::TrackerInfo &request) override;
    void onLoaded(const QString &providerName) override;
    void onCrash(const QString &message) override;

    QStringList events;
};

// One client-side link on a temporary data directory and virtual time, with its log lines.
class LinkHarness {
public:
    // `adjust` changes the link's options before the link is made.
    explicit LinkHarness(
        QString corePath = standinCorePath(), const std::function<void(CoreServiceOptions &)> &adjust = {});
    ~LinkHarness();

    // Waits on the real event loop (bounded) for socket work; time-outs run on `clock`.
    template <typename T> T wait(QCoro::Task<T> &task);
    bool logged(const QString &part) const;

    vantrel::test::TempDataDir data;
    platform::AppPath paths;
    async::VirtualClock clock;
    platform::CommonPrint print;
    QObject logContext;
    QStringList logs;
    QStringList fatals;
    CoreEventManager events;
    RecordingListener listener;
    FakeHelper helper;
    QString geoAssets;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
};

template <typename T> T LinkHarness::wait(QCoro::Task<T> &task)
{
    return async::testing::waitForResult(task);
}

} // namespace vantrel::corelink::test
