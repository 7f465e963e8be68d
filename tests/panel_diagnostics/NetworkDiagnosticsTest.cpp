// A diagnosis run: its order, skips and failures with injected parts, then the real probes
// against loopback HTTPS servers and a loopback CONNECT proxy.
#include "panel/diagnostics/NetworkDiagnosticsService.h"

#include "async/AsyncTestSupport.h"
#include "async/VirtualClock.h"
#include "panel_diagnostics/LoopbackTls.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel::panel {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpsServer;

// Holds the state a test sets before run() and the log it reads afterwards. The injected functions
// capture this object by address, so it has to stay in place while a service made from
// dependencies() is in use.
struct RunRecorder {
    async::VirtualClock clock;
    bool vpn = false;
    int port = 0;
    int portReads = 0;
    QStringList calls;
    std::vector<NetworkDiagnosisProgress> snapshots;

    NetworkDiagnosticsDependencies dependencies()
    {
        NetworkDiagnosticsDependencies deps;
        deps.clock = &clock;
        deps.vpnConnected = [this] { return vpn; };
        // The reads are counted so that a test can tell a port of 0 from a port that was never
        // asked for.
        deps.proxyPort = [this] {
            ++portReads;
            return port;
        };
        // The host is taken by value because a coroutine copies its parameters into its frame,
        // while a reference could dangle after the first suspension. Captures stay in the lambda
        // object, which must therefore outlive the task.
        deps.resolve = [this](QString host) -> QCoro::Task<QList<QHostAddress>> {
            calls << u"dns " + host;
            // The only step here that moves the clock. The 7 ms return as the elapsed time of each
            // DNS record and as the distance between startedAt and the end of the run.
            clock.advance(7ms);
            if (host == u"nowhere.test") {
                // The run of spaces, the line break and the trailing space are there to be folded:
                // the result must read "Host not found".
                throw std::runtime_error("Host   not\nfound ");
            }
            // One address of each family, so that both an A and an AAAA record come out of a
            // single lookup.
            co_return QList<QHostAddress> {
                QHostAddress(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("::1"))};
        };
        deps.directProbe = [this](QString host) -> QCoro::Task<NetworkHttpsProbeResult> {
            calls << u"direct " + host;
            if (host == u"broken.test") {
                // Thrown inside a coroutine, so it is kept in the task and reaches the service
                // when it awaits. It must become a failed entry for this host and not end the run.
                throw std::runtime_error("probe exploded");
            }
            co_return NetworkHttpsProbeResult {host, true, 3, 200, std::nullopt};
        };
        deps.proxyProbe = [this](QString host, int proxyPort) -> QCoro::Task<NetworkHttpsProbeResult> {
            calls << u"proxy " + host + u' ' + QString::number(proxyPort);
            // A probe that fails in the ordinary way returns a result with an error text instead
            // of throwing.
            co_return NetworkHttpsProbeResult {host, false, 5, std::nullopt, QStringLiteral("refused")};
        };
        deps.directProbeHosts = {QStringLiteral("a.test"), QStringLiteral("broken.test")};
        deps.proxyProbeHosts = {QStringLiteral("a.test")};
        return deps;
    }

    // The service is local, so the task has to finish before this returns. Snapshots are appended,
    // and a second run on the same recorder would add to the first one's.
    NetworkDiagnosisResult run(const QString &domain)
    {
        NetworkDiagnosticsService service(dependencies());
        auto task
            = service.run(domain, [this](const NetworkDiagnosisProgress &p) { snapshots.push_back(p); });
        return async::testing::waitForResult(task);
    }
};

TEST(DiagnosticsRun, StepsInOrderWithProgressAfterEach)
{
    RunRecorder recorder;
    recorder.vpn = true;
    recorder.port = 7890;
    // Upper case, a scheme and a path in one input: the resolver must be asked for the bare
    // "example.com".
    const NetworkDiagnosisResult result = recorder.run(QStringLiteral("HTTPS://Example.COM/x"));

    EXPECT_EQ(result.domain, u"example.com");
    // The start is taken before the lookup, so it lies exactly the resolver's 7 ms behind the
    // clock's present time.
    EXPECT_EQ(result.startedAt, recorder.clock.currentDateTime().addMSecs(-7));
    EXPECT_EQ(recorder.calls,
        QStringList({QStringLiteral("dns example.com"), QStringLiteral("direct a.test"),
            QStringLiteral("direct broken.test"), QStringLiteral("proxy a.test 7890")}));
    ASSERT_EQ(result.dnsRecords.size(), 2);
    EXPECT_EQ(result.dnsRecords[0], (NetworkDnsRecord {QStringLiteral("A"), QStringLiteral("10.0.0.1"), 7}));
    EXPECT_EQ(result.dnsRecords[1], (NetworkDnsRecord {QStringLiteral("AAAA"), QStringLiteral("::1"), 7}));
    ASSERT_EQ(result.directProbes.size(), 2);
    // The exception gave no measurement, so the entry has 0 ms, no status and the exception's text
    // as its error.
    EXPECT_EQ(result.directProbes[1],
        (NetworkHttpsProbeResult {
            QStringLiteral("broken.test"), false, 0, std::nullopt, QStringLiteral("probe exploded")}));
    EXPECT_FALSE(result.proxySkipReason);
    EXPECT_EQ(result.proxyProbes.size(), 1);

    // start, dns, two direct hosts, direct done, one proxy host, proxy done
    ASSERT_EQ(recorder.snapshots.size(), 7U);
    EXPECT_FALSE(recorder.snapshots[0].dnsCompleted);
    EXPECT_FALSE(recorder.snapshots[0].proxyHttpsCompleted);
    EXPECT_TRUE(recorder.snapshots[1].dnsCompleted);
    EXPECT_EQ(recorder.snapshots[2].directProbes.size(), 1);
    // Both direct results are in by now, but the section is closed only by the next snapshot.
    EXPECT_FALSE(recorder.snapshots[3].directHttpsCompleted);
    EXPECT_TRUE(recorder.snapshots[4].directHttpsCompleted);
    EXPECT_FALSE(recorder.snapshots[5].proxyHttpsCompleted);
    EXPECT_TRUE(recorder.snapshots[6].proxyHttpsCompleted);
}

TEST(DiagnosticsRun, ProxySkipsAndResolverFailures)
{
    RunRecorder stopped;
    const NetworkDiagnosisResult off = stopped.run(QStringLiteral("nowhere.test"));
    // The VPN state is asked first; when it is off, the port function is not called at all.
    EXPECT_EQ(stopped.portReads, 0);
    EXPECT_EQ(off.proxySkipReason, NetworkProxyHttpsSkipReason::vpnDisconnected);
    EXPECT_TRUE(off.proxyProbes.isEmpty());
    EXPECT_TRUE(off.dnsRecords.isEmpty());
    EXPECT_EQ(off.dnsError, u"Host not found");
    // A skipped proxy section is complete from the first snapshot on.
    EXPECT_TRUE(stopped.snapshots.front().proxyHttpsCompleted);
    // The start, the DNS step, two direct hosts and the end of the direct section. The skipped
    // proxy section adds no snapshot of its own.
    EXPECT_EQ(stopped.snapshots.size(), 5U);

    // Connected this time, but with port left at 0, which counts as having no proxy port.
    RunRecorder noPort;
    noPort.vpn = true;
    const NetworkDiagnosisResult zero = noPort.run(QStringLiteral("example.com"));
    EXPECT_EQ(noPort.portReads, 1);
    EXPECT_EQ(zero.proxySkipReason, NetworkProxyHttpsSkipReason::noProxyPort);
    EXPECT_FALSE(noPort.calls.join(u'|').contains(u"proxy"));
}

// Runs the real probe over real sockets but on a virtual clock, so its time limits pass only when
// a test advances the clock.
class RealProbes : public ::testing::Test {
protected:
    template <typename T> T finish(QCoro::Task<T> &task) { return async::testing::waitForResult(task); }

    // Uses the test authority, so the loopback servers pass the certificate check. Without a port
    // the probe connects directly.
    NetworkHttpsProbeResult probe(const QString &host, std::optional<int> proxyPort = std::nullopt)
    {
        auto task = runHttpsProbe(clock, host, proxyPort, test::diagnosticsTestTls());
        return finish(task);
    }

    async::VirtualClock clock;
};

TEST_F(RealProbes, AnswersBelow500CountAsReachableWithoutFollowingRedirects)
{
    LoopbackHttpsServer moved(301);
    LoopbackHttpsServer missing(404);
    LoopbackHttpsServer down(503);

    const NetworkHttpsProbeResult redirect = probe(moved.host());
    EXPECT_TRUE(redirect.success);
    EXPECT_EQ(redirect.statusCode, 301);
    EXPECT_EQ(moved.requests(), 1);
    const NetworkHttpsProbeResult notFound = probe(missing.host());
    EXPECT_TRUE(notFound.success);
    EXPECT_EQ(notFound.statusCode, 404);
    const NetworkHttpsProbeResult unavailable = probe(down.host());
    EXPECT_FALSE(unavailable.success);
    EXPECT_EQ(unavailable.statusCode, 503);
    // A complete answer came, so the status alone explains the failure and no error text is set.
    EXPECT_FALSE(unavailable.error);
    EXPECT_EQ(unavailable.host, down.host());
}

TEST_F(RealProbes, CertificatesAreVerified)
{
    LoopbackHttpsServer server(200);
    // Calls the probe without the test configuration. Nothing vouches for the server's
    // certificate, so the exchange ends before there is an HTTP status.
    auto task = runHttpsProbe(clock, server.host());
    const NetworkHttpsProbeResult untrusted = finish(task);
    EXPECT_FALSE(untrusted.success);
    EXPECT_FALSE(untrusted.statusCode);
    ASSERT_TRUE(untrusted.error);
    // The report gives each probe a single line, so an error text must not bring a line break
    // along.
    EXPECT_FALSE(untrusted.error->contains(u'\n'));
}

TEST_F(RealProbes, ThroughTheLocalProxyPort)
{
    LoopbackHttpsServer server(204);
    test::LoopbackConnectProxy proxy;
    const NetworkHttpsProbeResult result = probe(server.host(), proxy.port());
    EXPECT_TRUE(result.success) << result.error.value_or(QString()).toStdString();
    EXPECT_EQ(result.statusCode, 204);
    // A single CONNECT that names the server's host and port shows that the request went through
    // the proxy and not around it.
    ASSERT_EQ(proxy.targets().size(), 1);
    EXPECT_EQ(proxy.targets().front(), server.host().toLatin1());
}

TEST_F(RealProbes, ATricklingBodyFailsAtTheStepLimit)
{
    LoopbackHttpsServer trickle(200, true);
    bool bodyStarted = false;
    // The callback marks the moment the probe sees the body begin. Advancing the clock before that
    // would count against an earlier step.
    auto task = runHttpsProbe(clock, trickle.host(), std::nullopt, test::diagnosticsTestTls(),
        [&bodyStarted] { bodyStarted = true; });
    // Virtual time stands still until the body's limit runs, however slowly the bytes travel. The
    // network layer reports progress at most every 100 ms, so a byte that came with the head may
    // go unreported until the next one.
    for (int drop = 0; drop < 50 && !bodyStarted; ++drop) {
        // At most 50 rounds of 200 ms, about ten seconds of real time, so a callback that does not
        // come fails the test instead of hanging it.
        trickle.drip();
        (void)QTest::qWaitFor([&] { return bodyStarted; }, 200);
    }
    ASSERT_TRUE(bodyStarted);
    // Without the body limit this exchange would never end: a byte arrives every second.
    for (int second = 0; second < 4; ++second) {
        // Each second brings a new byte, so a limit that restarted on activity would not run out.
        // After four rounds 4000 ms have passed and the task must still be open.
        trickle.drip();
        clock.advance(1s);
        EXPECT_FALSE(task.isReady()) << second;
    }
    // The fifth second brings the total to 5000 ms, the limit itself.
    clock.advance(1s);
    // The 5000 here is real time, given to the event loop to deliver the end of the task. The
    // virtual clock does not move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 5000));
    const NetworkHttpsProbeResult result = finish(task);
    EXPECT_FALSE(result.success);
    // The server did send a 200 in its head, but an exchange that was never completed reports no
    // status.
    EXPECT_FALSE(result.statusCode);
    // Exactly the body's limit, because the clock stood still during the connection, the handshake
    // and the head.
    EXPECT_EQ(result.elapsedMs, 5000);
    EXPECT_EQ(result.error, u"no complete answer within 5000 ms");
}

} // namespace
} // namespace vantrel::panel
