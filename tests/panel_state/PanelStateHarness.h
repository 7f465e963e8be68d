#pragma once

#include "../app/AppHarness.h"
#include "PanelProcess.h"
#include "app/PanelBridge.h"
#include "panel/discovery/ConfigService.h"
#include "panel/discovery/DnsTxtService.h"
#include "panel/discovery/DomainRacingService.h"
#include "panel/records/PanelErrors.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/state/OnlineSupportSessionControl.h"
#include "panel/state/UserNotifier.h"
#include "panel/storage/StorageService.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::panel::test {

// The whole client around the account state: the application controller and the stand-in core
// on a temporary data directory and virtual time, and the stand-in panel over loopback TCP, whose
// app configuration sends the client back to itself.
class PanelStateTest : public ::testing::Test {
protected:
    PanelStateTest();
    ~PanelStateTest() override;

    // Starts the panel (with its clx2 key shared with the client) and builds the client.
    void start(std::vector<std::string> panelArgs = {}, const std::string &kind = "v2board");
    void loadConfig();
    // Signs the demo account in; fails the test when that does not work.
    void signIn(bool autoLogin = true, bool rememberPassword = false);

    // Awaits the task on the real event loop, moving virtual time on while it waits.
    template <typename T> T wait(QCoro::Task<T> &task)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                app.clock.advance(std::chrono::milliseconds(50));
                return task.isReady();
            },
            20000))
            << "the task did not finish";
        return async::testing::resultOf(task);
    }
    template <typename T> T wait(QCoro::Task<T> &&task)
    {
        auto held = std::move(task);
        return wait(held);
    }
    // The failure of a task, as its message; empty when it did not fail.
    template <typename T> QString failureOf(QCoro::Task<T> &&task)
    {
        auto held = std::move(task);
        EXPECT_TRUE(QTest::qWaitFor([&] { return held.isReady(); }, 20000));
        try {
            async::testing::resultOf(held);
        } catch (const ApiException &failure) {
            return failure.message();
        } catch (const std::exception &failure) {
            return QString::fromUtf8(failure.what());
        }
        return {};
    }

    QString panelUrl(const QString &path) const;
    const QList<model::Profile> &profiles() const { return app.state->config().profiles; }
    std::optional<QString> currentProfileId() const { return app.state->config().currentProfileId; }
    QByteArray prefsFile() const;
    std::optional<QString> stored(QCoro::Task<std::optional<QString>> &&reading)
    {
        return wait(std::move(reading));
    }

    app::test::AppHarness app;
    std::unique_ptr<PanelProcess> panel;
    QStringList debugLines;
    std::unique_ptr<StorageService> storage;
    std::unique_ptr<DomainRacingService> sourceRacing;
    std::unique_ptr<DomainRacingService> racing;
    std::unique_ptr<ConfigService> configService;
    std::unique_ptr<DnsTxtService> dnsTxt;
    std::unique_ptr<FallbackProxyService> fallback;
    std::unique_ptr<ConfigNotifier> config;
    std::unique_ptr<app::ControllerPanelHost> host;
    OnlineSupportSessionControl support;
    std::unique_ptr<UserNotifier> user;
};

} // namespace vantrel::panel::test
