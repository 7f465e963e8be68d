#pragma once

#include "async/Clock.h"
#include "panel/diagnostics/NetworkDiagnosisReport.h"

#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantrel::panel {

// Each wait of a diagnosis (look-up, connect, answer, body) gives up after this long.
inline constexpr async::Duration kDiagnosticStepLimit = std::chrono::seconds(5);

// What a diagnosis reads and calls; the account page fills it, tests replace any part.
struct NetworkDiagnosticsDependencies {
    // Whether the proxy is running.
    std::function<bool()> vpnConnected;
    // Start time, stopwatches and the step limits.
    async::Clock *clock = nullptr;
    // The system resolver, any address family; fails with the resolver's text.
    std::function<QCoro::Task<QList<QHostAddress>>(QString host)> resolve;
    std::function<QCoro::Task<NetworkHttpsProbeResult>(QString host)> directProbe;
    QStringList directProbeHosts;
    // Read only while the proxy runs.
    std::function<int()> proxyPort;
    std::function<QCoro::Task<NetworkHttpsProbeResult>(QString host, int port)> proxyProbe;
    QStringList proxyProbeHosts;
};

// The public hosts every diagnosis probes, in order.
QStringList defaultDiagnosticProbeHosts();
// The domain the page offers first.
inline constexpr char16_t kDefaultDiagnosticDomain[] = u"www.google.com";

// The system resolver with the step limit.
QCoro::Task<QList<QHostAddress>> resolveWithSystemResolver(async::Clock &clock, QString host);

// A GET of "https://<host>/" outside the process-wide route and certificate handling, redirects
// not followed, certificates verified (against `tls` when given). Through the HTTP proxy on
// 127.0.0.1:`proxyPort` when given, else direct. Any answer below 500 counts as reachable.
// `bodyStarted` is told when the first body bytes arrive, where the body's own limit starts.
QCoro::Task<NetworkHttpsProbeResult> runHttpsProbe(async::Clock &clock, QString host,
    std::optional<int> proxyPort = std::nullopt, std::optional<QSslConfiguration> tls = std::nullopt,
    std::function<void()> bodyStarted = {});

// The dependencies the program runs with: system resolver, real probes, the public hosts.
NetworkDiagnosticsDependencies defaultNetworkDiagnosticsDependencies(
    async::Clock &clock, std::function<bool()> vpnConnected, std::function<int()> proxyPort);

// One diagnosis of a test domain: proxy state, name resolution, the probe hosts directly and,
// while the proxy runs, through its local port. Network failures become part of the result;
// nothing survives a run.
class NetworkDiagnosticsService final {
public:
    using ProgressSink = std::function<void(const NetworkDiagnosisProgress &)>;

    explicit NetworkDiagnosticsService(NetworkDiagnosticsDependencies dependencies);

    QCoro::Task<NetworkDiagnosisResult> run(QString domain, ProgressSink progress = {}) const;

private:
    NetworkDiagnosticsDependencies m_deps;
};

} // namespace vantrel::panel
