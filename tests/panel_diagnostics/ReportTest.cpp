// The report text, the domain rule and the address table: pure functions.
#include "panel/diagnostics/NetworkDiagnosisReport.h"

#include <gtest/gtest.h>

namespace vantrel::panel {
namespace {

// The labels are filled in by position and are all strings, so two swapped entries still compile
// and show up only as wrong text in the expected reports.
NetworkDiagnosisReportLabels englishLabels()
{
    return {QStringLiteral("Network Diagnostic Report"), QStringLiteral("Time"), QStringLiteral("Domain"),
        QStringLiteral("VPN Status"), QStringLiteral("Connected"), QStringLiteral("Disconnected"),
        QStringLiteral("DNS Resolution"), QStringLiteral("Direct HTTPS"), QStringLiteral("Proxy HTTPS"),
        QStringLiteral("VPN is disconnected; skipped"),
        QStringLiteral("No available mihomo local proxy port"), QStringLiteral("No HTTPS probe targets"),
        QStringLiteral("No DNS result"), QStringLiteral("Request failed")};
}

// Compares the whole text at once, so the order of sections, the blank lines between them and the
// indentation are all fixed here.
TEST(DiagnosisReport, WritesEverySectionWithTheMarksAndNoTrailingLineBreak)
{
    NetworkDiagnosisResult result;
    // 89 milliseconds have to be padded to ".089". The time is printed as local time without an
    // offset, so the expected text does not depend on the machine's time zone.
    result.startedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::LocalTime);
    result.domain = QStringLiteral("example.org");
    result.vpnConnected = true;
    // The 12 ms of each lookup do not appear in the report; DNS lines show only the type and the
    // address.
    result.dnsRecords = {{QStringLiteral("A"), QStringLiteral("93.184.216.34"), 12},
        {QStringLiteral("AAAA"), QStringLiteral("2606:2800::1"), 12}};
    // Three shapes of a probe line: a success shows its status and time, a failure shows its time
    // and error text, and a failure without an error text falls back to the "Request failed"
    // label. The 503 itself is not printed.
    result.directProbes = {{QStringLiteral("a.test"), true, 40, 204, std::nullopt},
        {QStringLiteral("b.test"), false, 5000, std::nullopt, QStringLiteral("no answer within 5000 ms")},
        {QStringLiteral("c.test"), false, 30, 503, std::nullopt}};
    // A success without a status is written as "HTTP -".
    result.proxyProbes = {{QStringLiteral("a.test"), true, 41, std::nullopt, std::nullopt}};

    const QString expected = QStringLiteral("=== Network Diagnostic Report ===\n"
                                            "Time: 2026-03-04T05:06:07.089\n"
                                            "Domain: example.org\n"
                                            "\n"
                                            "\u25B6 VPN Status: Connected\n"
                                            "\n"
                                            "\u25B6 DNS Resolution:\n"
                                            "  \u2713 A: 93.184.216.34\n"
                                            "  \u2713 AAAA: 2606:2800::1\n"
                                            "\n"
                                            "\u25B6 Direct HTTPS:\n"
                                            "  \u2713 a.test: HTTP 204 (40ms)\n"
                                            "  \u2717 b.test: 5000ms \u2014 no answer within 5000 ms\n"
                                            "  \u2717 c.test: 30ms \u2014 Request failed\n"
                                            "\n"
                                            "\u25B6 Proxy HTTPS:\n"
                                            "  \u2713 a.test: HTTP - (41ms)");
    EXPECT_EQ(result.toReport(englishLabels()), expected);
}

TEST(DiagnosisReport, EmptySectionsAndSkipReasons)
{
    NetworkDiagnosisResult result;
    result.startedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime);
    result.domain = QStringLiteral("x.test");
    // vpnConnected is left at its default, which must print as disconnected.
    result.proxySkipReason = NetworkProxyHttpsSkipReason::vpnDisconnected;
    const QString skipped = result.toReport(englishLabels());
    EXPECT_TRUE(skipped.contains(u"\u25B6 VPN Status: Disconnected\n")) << skipped.toStdString();
    // With neither records nor an error the DNS section still gets a line, the general label with
    // a failure mark.
    EXPECT_TRUE(skipped.contains(u"  \u2717 No DNS result\n"));
    EXPECT_TRUE(skipped.contains(u"\u25B6 Direct HTTPS:\n  - No HTTPS probe targets\n"));
    EXPECT_TRUE(skipped.endsWith(u"\u25B6 Proxy HTTPS:\n  - VPN is disconnected; skipped"));

    // Reuses the same result, so only the error text and the skip reason differ from the first
    // report. The resolver's own text now takes the place of the general label.
    result.dnsError = QStringLiteral("Host not found");
    result.proxySkipReason = NetworkProxyHttpsSkipReason::noProxyPort;
    const QString noPort = result.toReport(englishLabels());
    EXPECT_TRUE(noPort.contains(u"  \u2717 Host not found\n"));
    EXPECT_TRUE(noPort.endsWith(u"  - No available mihomo local proxy port"));
}

TEST(DiagnosisReport, DomainIsTheBareLowerCaseHost)
{
    // Surrounding blanks, scheme, port, path and query all go, with or without a scheme in front.
    // An IPv6 host loses its brackets, and the colons inside it must not be taken for the start of
    // a port. Blank input gives an empty host.
    const std::vector<std::pair<QString, QString>> cases {
        {QStringLiteral("  WWW.Example.COM "), QStringLiteral("www.example.com")},
        {QStringLiteral("https://Example.com:8443/path?q=1"), QStringLiteral("example.com")},
        {QStringLiteral("example.com/a/b?x"), QStringLiteral("example.com")},
        {QStringLiteral("http://[2001:db8::1]:80/"), QStringLiteral("2001:db8::1")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto &[typed, host] : cases) {
        // QString compares null and empty as equal, so the last two cases do not settle which of
        // them comes back.
        EXPECT_EQ(normalizeDiagnosticDomain(typed), host) << typed.toStdString();
    }
}

TEST(DiagnosisReport, SpecialAddressRanges)
{
    const std::vector<std::pair<const char *, bool>> cases {
        {"10.0.0.1", true},
        {"198.18.0.1", true},
        {"100.64.0.1", true},
        {"198.19.255.255", true},
        {"255.255.255.255", true},
        {"0.1.2.3", true},
        {"127.0.0.1", true},
        {"172.31.255.255", true},
        {"224.0.0.1", true},
        {"100.128.0.1", false},
        {"198.20.0.1", false},
        {"172.32.0.1", false},
        {"8.8.8.8", false},
        {"::ffff:10.1.2.3", true},
        {"::ffff:8.8.8.8", false},
        {"::", true},
        {"::1", true},
        {"fe80::1", true},
        {"febf::1", true},
        {"fec0::1", false},
        {"fd00::1", true},
        {"ff02::1", true},
        {"2001:db8::1", true},
        {"2606:4700::1111", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto &[address, flagged] : cases) {
        EXPECT_EQ(isPrivateOrReservedAddress(QString::fromLatin1(address)), flagged) << address;
    }
}

} // namespace
} // namespace vantrel::panel
