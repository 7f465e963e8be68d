// A whole diagnosis with the program's own parts (system resolver, real probes) against loopback
// HTTPS servers, directly and through the stand-in core's mixed port, read back as the report
// the page copies.
#include "panel/diagnostics/NetworkDiagnosticsService.h"

#include "async/AsyncTestSupport.h"
#include "async/VirtualClock.h"
#include "panel_diagnostics/LoopbackTls.h"
#include "standin_core/CoreProcess.h"

#include <gtest/gtest.h>

namespace vantrel::panel {
namespace {

// The unnamed namespace keeps this apart from the function of the same name in ReportTest.cpp, so
// both can be linked into one program.
NetworkDiagnosisReportLabels englishLabels()
{
    return {QStringLiteral("Network Diagnostic Report"), QStringLiteral("Time"), QStringLiteral("Domain"),
        QStringLiteral("VPN Status"), QStringLiteral("Connected"), QStringLiteral("Disconnected"),
        QStringLiteral("DNS Resolution"), QStringLiteral("Direct HTTPS"), QStringLiteral("Proxy HTTPS"),
        QStringLiteral("VPN is disconnected; skipped"),
        QStringLiteral("No available mihomo local proxy port"), QStringLiteral("No HTTPS probe targets"),
        QStringLiteral("No DNS result"), QStringLiteral("Request failed")};
}

TEST(DiagnosisThroughTheStandInCore, TheCopiedReportMatchesByteForByte)
{
    standin::test::CoreProcess core;
    core.init();
    // A candidate port may already be taken, so a port counts as open only when the core accepts
    // the configuration and its listener starts. The single rule sends every connection straight
    // on, which lets the core reach the loopback servers.
    const std::uint16_t mixedPort = standin::test::openOnSomePort([&](std::uint16_t candidate) {
        return core.setup("mixed-port: " + std::to_string(candidate) + "\nrules:\n  - MATCH,DIRECT\n") == ""
            && core.data("startListener") == true;
    });
    ASSERT_NE(mixedPort, 0);
    test::LoopbackHttpsServer up(200);
    test::LoopbackHttpsServer down(503);

    // Virtual time stands still while the bytes travel, so every stopwatch reads 0 ms.
    async::VirtualClock clock;
    // Both variables are captured by reference and read at each call, so changing them later also
    // affects dependencies that were already handed to a service.
    bool running = true;
    int portReads = 0;
    NetworkDiagnosticsDependencies deps = defaultNetworkDiagnosticsDependencies(
        clock, [&] { return running; },
        [&] {
            ++portReads;
            return int(mixedPort);
        });
    // Only the probes and their hosts are replaced below, because the test servers need the test
    // authority. The resolver remains the program's own.
    const QSslConfiguration tls = test::diagnosticsTestTls();
    // A plain function that passes on the probe's task, not a coroutine itself. The configuration
    // is captured by value and the clock by reference.
    deps.directProbe = [&clock, tls](QString host) { return runHttpsProbe(clock, host, std::nullopt, tls); };
    deps.proxyProbe = [&clock, tls](QString host, int port) { return runHttpsProbe(clock, host, port, tls); };
    deps.directProbeHosts = {up.host(), down.host()};
    deps.proxyProbeHosts = {up.host()};

    // The clock is not advanced in this test, so this equals the start time that the run records.
    const QDateTime started = clock.currentDateTime();
    NetworkDiagnosticsService service(deps);
    auto run = service.run(QStringLiteral("  HTTPS://127.0.0.1/path "));
    const NetworkDiagnosisResult result = async::testing::waitForResult(run);
    EXPECT_EQ(portReads, 1);
    // The failing server is listed for direct probes only, so each of the two requests here
    // belongs to a different route.
    EXPECT_EQ(up.requests(), 2) << "one direct request and one through the core";

    // Put together at run time because the server ports, and with them the host texts, differ from
    // run to run.
    const QString expected = u"=== Network Diagnostic Report ===\n"
                             u"Time: "
        + started.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + u"\n"
          u"Domain: 127.0.0.1\n"
          u"\n"
          u"\u25B6 VPN Status: Connected\n"
          u"\n"
          u"\u25B6 DNS Resolution:\n"
          u"  \u2713 A: 127.0.0.1\n"
          u"\n"
          u"\u25B6 Direct HTTPS:\n"
          u"  \u2713 "
        + up.host()
        + u": HTTP 200 (0ms)\n"
          u"  \u2717 "
        + down.host()
        + u": 0ms \u2014 Request failed\n"
          u"\n"
          u"\u25B6 Proxy HTTPS:\n"
          u"  \u2713 "
        + up.host() + u": HTTP 200 (0ms)";
    // Compared as UTF-8 bytes, so a difference in the marks or the dash counts as much as one in
    // the letters.
    const QByteArray copied = result.toReport(englishLabels()).toUtf8();
    EXPECT_EQ(copied, expected.toUtf8());
    EXPECT_FALSE(copied.endsWith('\n'));

    // With the proxy stopped its port is not even read.
    running = false;
    // A new service on the same dependencies. The count must stay at 1, since the first run made
    // the only read.
    NetworkDiagnosticsService stopped(deps);
    auto idle = stopped.run(QStringLiteral("127.0.0.1"));
    const NetworkDiagnosisResult skipped = async::testing::waitForResult(idle);
    EXPECT_EQ(portReads, 1);
    EXPECT_TRUE(
        skipped.toReport(englishLabels()).endsWith(u"\u25B6 Proxy HTTPS:\n  - VPN is disconnected; skipped"));
}

} // namespace
} // namespace vantrel::panel
