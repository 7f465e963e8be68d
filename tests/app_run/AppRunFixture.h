#pragma once

#include "../async/AsyncTestSupport.h"
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/GlobalState.h"
#include "async/VirtualClock.h"
#include "corelink/HelperClient.h"
#include "platform/ProfileFiles.h"
#include "support/TempDataDir.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace vantrel::app::test {

// No helper service runs unless a test hands the link one: the client then starts the core as
// its own child.
class HarnessHelper final : public corelink::HelperClient {
public:
    QCoro::Task<bool> checkIsAdmin() override { return service ? service->checkIsAdmin() : answer(false); }
    QCoro::Task<bool> startCore(QString arg) override
    {
        return service ? service->startCore(std::move(arg)) : answer(false);
    }
    QCoro::Task<bool> stopCore() override { return service ? service->stopCore() : answer(true); }

    corelink::HelperClient *service = nullptr;

private:
    static QCoro::Task<bool> answer(bool value) { co_return value; }
};

// Nothing is downloaded here: profiles are written as files.
class NoDownloads final : public platform::ProfileDownloader {
public:
    QCoro::Task<platform::DownloadResponse> getFileResponseForUrl(QString url) override;
};

// A loopback port that nothing listens on at the moment.
int freePort();

// The global state and one controller on a temporary data directory and virtual time. The core
// is a copy of the stand-in inside the data directory, so a test may take it away.
class AppHarness {
public:
    explicit AppHarness(PanelLink panelLink = {});
    ~AppHarness();

    // Writes a profile with proxies A and B, groups "Proxy" (select, with DIRECT) and "Auto" (url-test) and
    // makes it current. The mixed port is a free one.
    void addProfile(const QString &id = QStringLiteral("1"));
    // Runs real socket and worker work and lets virtual time go on in small steps until the task
    // is done; time-outs on the virtual clock stay far away from real delays.
    template <typename T> T drive(QCoro::Task<T> &task);
    // Same, until the condition holds; false when it never does.
    bool driveUntil(const std::function<bool()> &condition,
        std::chrono::milliseconds virtualLimit = std::chrono::seconds(60));
    bool logged(const QString &part) const;
    // A TCP connection to the mixed port is accepted.
    bool mixedPortOpen() const;
    // The pid of the running core child, 0 when there is none.
    qint64 coreChildPid() const;
    state::RunTimeStates &run() { return global->root().runTimeStates(); }

    vantrel::test::TempDataDir data;
    async::VirtualClock clock;
    std::unique_ptr<AppServices> services;
    HarnessHelper helper;
    NoDownloads downloads;
    QString corePath;
    PanelLink panel;
    std::unique_ptr<GlobalState> global;
    std::unique_ptr<AppController> controller;
    QObject logContext;
    QStringList logs;
    QStringList notices;
    QStringList fatals;
    int mixedPort = 0;
};

template <typename T> T AppHarness::drive(QCoro::Task<T> &task)
{
    driveUntil([&] { return task.isReady(); });
    return async::testing::resultOf(task);
}

} // namespace vantrel::app::test
