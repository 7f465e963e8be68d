#pragma once

#include "../async/AsyncTestSupport.h"
#include "app/AppServices.h"
#include "app/ClientGraph.h"
#include "async/VirtualClock.h"
#include "platform/AppPath.h"
#include "support/TempDataDir.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::app::test {

// A share link the panel hands out for its fallback route.
inline const QString kFallbackLink = QStringLiteral("ss://YWVzLTEyOC1nY206c2VjcmV0@127.0.0.1:8388#Fallback");

// The desktop's proxy setting as the client last wrote it: the port, or none once cleared.
struct DesktopProxyRecord {
    std::optional<int> port;
};

// The program's graph on a temporary data directory and virtual time, with the stand-in core.
// Nothing outside the test is reached: the helper's address has nobody listening, no desktop
// proxy tool, no panel sources or resolvers; the process's end is recorded, not done.
class GraphFixture {
public:
    // `geoAssets`: whether the packaged geo databases are there; `dnsResolvers`: those of the
    // panel's discovery domains.
    // `look`: what the platform's look says; none: the running system's own source.
    // `helperUrl`: where the helper service answers; none: an address nobody listens on.
    explicit GraphFixture(bool geoAssets = true, std::vector<QString> dnsResolvers = {},
        std::optional<platform::SystemLook> look = std::nullopt,
        std::optional<QUrl> helperUrl = std::nullopt);
    ~GraphFixture();

    // Loads the configuration and builds the rest; fails the test when that fails.
    void load();
    // A profile the stand-in core accepts, going direct, on a free mixed port; made current,
    // with the proxy started at start-up and the core's log streamed from the info level.
    void addDirectProfile();
    // Runs real socket and worker work while virtual time goes on in small steps.
    bool driveUntil(const std::function<bool()> &condition,
        std::chrono::milliseconds virtualLimit = std::chrono::seconds(60));
    template <typename T> T drive(QCoro::Task<T> &task)
    {
        EXPECT_TRUE(driveUntil([&] { return task.isReady(); })) << "the task did not finish";
        return async::testing::resultOf(task);
    }
    // The payloads in the in-memory log that hold `part`.
    QStringList logLines(const QString &part) const;
    // Writes the diagnostic log and gives the lines of its file that hold `part`.
    QStringList diagnosticLines(const QString &part);
    bool mixedPortOpen() const;
    // The proxy as the dashboard shows it, and the core's status as the chip shows it.
    bool proxyShownRunning();
    model::CoreStatus coreStatus();
    // The client started with the proxy running on the direct profile, notices recorded.
    void startRunning();
    // Notices go to `notices` from now on, as a shell would show them.
    void recordNotices();
    // The pid of the stand-in core this process started; 0 when none runs.
    qint64 corePid() const;

    // The panel's configuration sources, read whenever the client asks for them.
    std::vector<runtime::RemoteConfigSourceEntry> configSources;
    // A network where the panel's API hosts answer only through a local proxy.
    bool directPanelBlocked = false;
    // The one desktop proxy tool the client finds writes here.
    std::shared_ptr<DesktopProxyRecord> desktopProxy = std::make_shared<DesktopProxyRecord>();
    vantrel::test::TempDataDir data;
    platform::AppPath paths;
    async::VirtualClock clock;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<ClientGraph> graph;
    std::vector<int> exitCodes;
    // The notices the client showed, in order, once recordNotices has taken the shell's place.
    QStringList notices;
    int mixedPort = 0;
};

} // namespace vantrel::app::test
