#pragma once

#include "PanelUiSupport.h"
#include "panel_state/PanelStateHarness.h"

#include "panel/desktop/PanelImageCache.h"
#include "panel/net/NetworkImageFetcher.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/CommerceRepository.h"
#include "panel/state/NoticeNotifier.h"
#include "panel/state/ShopNotifier.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QTemporaryDir>

#include <memory>

namespace vantrel::ui::panel::test {

// Records the links a screen asks to open; nothing launches a browser.
class RecordingUrlOpener final : public vantrel::panel::ExternalUrlOpener {
public:
    bool canOpen(const QUrl &) override { return true; }
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// The downloads of panel images, counted, over the real network.
class CountingImageFetcher final : public vantrel::panel::PanelImageFetcher {
public:
    QCoro::Task<QByteArray> fetch(QString url) override
    {
        ++fetches;
        co_return co_await m_network.fetch(url);
    }
    int fetches = 0;

private:
    vantrel::panel::NetworkImageFetcher m_network;
};

// The whole client around the panel state (the stand-in panel and core over TCP, virtual time)
// with the panel screens' context built over it and a themed window with its snack bars.
class PanelUiTest : public vantrel::panel::test::PanelStateTest {
protected:
    PanelUiTest();
    ~PanelUiTest() override;

    // Starts the panel (of the kind given) and the client and builds the screen context.
    void startPanel(const std::string &kind = "v2board");
    // The number of requests the stand-in panel received on a path.
    int requestCount(const std::string &path) const;
    // Waits on the real event loop without moving virtual time, so request time limits hold.
    template <typename T> T settle(QCoro::Task<T> &task)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 20000)) << "the task did not finish";
        return async::testing::resultOf(task);
    }

    PanelWindow window;
    std::unique_ptr<kit::SnackBarHost> snackBars;
    std::unique_ptr<vantrel::panel::CommerceRepository> commerce;
    std::unique_ptr<vantrel::panel::ShopNotifier> shop;
    std::unique_ptr<vantrel::panel::NoticeNotifier> notices;
    vantrel::panel::PendingRenewPlanIdNotifier pendingRenew;
    vantrel::panel::PendingResetPlanIdNotifier pendingReset;
    QTemporaryDir imageDir;
    CountingImageFetcher fetcher;
    std::unique_ptr<vantrel::panel::PanelImageCache> imageCache;
    RecordingUrlOpener opener;
    std::unique_ptr<PanelScreenContext> context;
};

} // namespace vantrel::ui::panel::test
