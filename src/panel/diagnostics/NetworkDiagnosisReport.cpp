/*
 * Turns a finished network diagnosis into plain text, and holds the helpers that reduce a typed
 * domain to its host and recognise addresses no public name should have. The report grows by
 * appending to one string in a fixed order: heading, proxy state, name resolution, direct probes,
 * proxied probes. A finished result can also be recast as a progress snapshot, so one view can
 * show both. Address checks compare bits, and an IPv4 address wrapped in IPv6 is judged by the
 * same table as a plain one. No state is kept between calls.
 */
#include "panel/diagnostics/NetworkDiagnosisReport.h"

#include <QHostAddress>
#include <QUrl>

#include <array>
#include <cstdint>

namespace vantrel::panel {

namespace {

struct Ipv4Prefix {
    std::uint32_t network;
    int length;
};

constexpr std::uint32_t ipv4(int a, int b, int c, int d)
{
    // Each octet is widened before its shift, because 128 or more shifted left by 24 does not fit
    // an int. 10, 0, 0, 0 gives 0x0A000000, the same host order that toIPv4Address() returns.
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

// The special-purpose blocks a public name should never resolve to, and multicast.
constexpr std::array<Ipv4Prefix, 14> kReservedIpv4 {{
    {ipv4(0, 0, 0, 0), 8},
    {ipv4(10, 0, 0, 0), 8},
    {ipv4(100, 64, 0, 0), 10},
    {ipv4(127, 0, 0, 0), 8},
    {ipv4(169, 254, 0, 0), 16},
    {ipv4(172, 16, 0, 0), 12},
    {ipv4(192, 0, 0, 0), 24},
    {ipv4(192, 0, 2, 0), 24},
    {ipv4(192, 168, 0, 0), 16},
    {ipv4(198, 18, 0, 0), 15},
    {ipv4(198, 51, 100, 0), 24},
    {ipv4(203, 0, 113, 0), 24},
    {ipv4(224, 0, 0, 0), 4},
    {ipv4(240, 0, 0, 0), 4},
}};

bool matchesIpv4Prefix(std::uint32_t address, const Ipv4Prefix &prefix)
{
    const std::uint32_t mask = prefix.length == 0 ? 0 : ~std::uint32_t(0) << (32 - prefix.length);
    return (address & mask) == (prefix.network & mask);
}

bool isReservedIpv4(std::uint32_t address)
{
    for (const Ipv4Prefix &prefix : kReservedIpv4) {
        if (matchesIpv4Prefix(address, prefix)) {
            return true;
        }
    }
    return false;
}

bool isReservedIpv6(const Q_IPV6ADDR &bytes)
{
    const auto byte = [&bytes](int i) { return std::uint8_t(bytes[i]); };
    bool firstTenZero = true;
    for (int i = 0; i < 10; ++i) {
        firstTenZero = firstTenZero && byte(i) == 0;
    }
    if (firstTenZero && byte(10) == 0xFF && byte(11) == 0xFF) {
        return isReservedIpv4(ipv4(byte(12), byte(13), byte(14), byte(15)));
    }
    bool firstFifteenZero = true;
    for (int i = 0; i < 15; ++i) {
        firstFifteenZero = firstFifteenZero && byte(i) == 0;
    }
    // With fifteen zero bytes, only :: (unspecified) and ::1 (loopback) are left.
    if (firstFifteenZero && (byte(15) == 0 || byte(15) == 1)) {
        return true;
    }
    // These are fc00::/7, fe80::/10, ff00::/8 and 2001:db8::/32. The 0xC0 mask keeps two bits of
    // the second byte, so fe80 to febf match and fec0 does not.
    return (byte(0) & 0xFE) == 0xFC || (byte(0) == 0xFE && (byte(1) & 0xC0) == 0x80) || byte(0) == 0xFF
        || (byte(0) == 0x20 && byte(1) == 0x01 && byte(2) == 0x0D && byte(3) == 0xB8);
}

QString statusText(const std::optional<int> &status)
{
    return status ? QString::number(*status) : QStringLiteral("-");
}

void writeProbeLine(
    QString &out, const NetworkHttpsProbeResult &probe, const NetworkDiagnosisReportLabels &labels)
{
    if (probe.success) {
        out += u"  \u2713 " + probe.host + u": HTTP " + statusText(probe.statusCode) + u" ("
            + QString::number(probe.elapsedMs) + u"ms)\n";
    } else {
        out += u"  \u2717 " + probe.host + u": " + QString::number(probe.elapsedMs) + u"ms \u2014 "
            + probe.error.value_or(labels.requestFailed) + u'\n';
    }
}

void writeProbes(
    QString &out, const QList<NetworkHttpsProbeResult> &probes, const NetworkDiagnosisReportLabels &labels)
{
    if (probes.isEmpty()) {
        out += u"  - " + labels.noHttpsProbeTargets + u'\n';
        return;
    }
    for (const NetworkHttpsProbeResult &probe : probes) {
        writeProbeLine(out, probe, labels);
    }
}

} // namespace

QString NetworkDiagnosisResult::toReport(const NetworkDiagnosisReportLabels &labels) const
{
    QString out;
    out += u"=== " + labels.title + u" ===\n";
    out += labels.time + u": " + startedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'\n';
    out += labels.domain + u": " + domain + u'\n';
    out += u'\n';
    out += u"\u25B6 " + labels.vpnStatus + u": " + (vpnConnected ? labels.connected : labels.disconnected)
        + u'\n';
    out += u'\n';
    out += u"\u25B6 " + labels.dnsResolution + u":\n";
    // A look-up that succeeds without any address leaves dnsError empty, and the label stands in
    // for it.
    if (dnsRecords.isEmpty()) {
        out += u"  \u2717 " + dnsError.value_or(labels.noDnsResult) + u'\n';
    }
    for (const NetworkDnsRecord &record : dnsRecords) {
        out += u"  \u2713 " + record.type + u": " + record.address + u'\n';
    }
    out += u'\n';
    out += u"\u25B6 " + labels.directHttps + u":\n";
    writeProbes(out, directProbes, labels);
    out += u'\n';
    out += u"\u25B6 " + labels.proxyHttps + u":\n";
    if (proxySkipReason) {
        out += u"  - "
            + (*proxySkipReason == NetworkProxyHttpsSkipReason::vpnDisconnected ? labels.skippedDisconnected
                                                                                : labels.skippedNoPort)
            + u'\n';
    } else {
        writeProbes(out, proxyProbes, labels);
    }
    // Every section ends in its own line break; the cut works backwards, and testing end first
    // keeps at() within range.
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1).isSpace()) {
        --end;
    }
    out.truncate(end);
    return out;
}

NetworkDiagnosisProgress NetworkDiagnosisProgress::fromResult(const NetworkDiagnosisResult &result)
{
    NetworkDiagnosisProgress progress;
    progress.vpnConnected = result.vpnConnected;
    progress.dnsRecords = result.dnsRecords;
    progress.dnsError = result.dnsError;
    // All stages are marked complete whatever they hold. A skipped proxy stage counts as done too,
    // and proxySkipReason tells why it has no probes.
    progress.dnsCompleted = true;
    progress.directProbes = result.directProbes;
    progress.directHttpsCompleted = true;
    progress.proxyProbes = result.proxyProbes;
    progress.proxyHttpsCompleted = true;
    progress.proxySkipReason = result.proxySkipReason;
    return progress;
}

QString normalizeDiagnosticDomain(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    const QUrl url(trimmed.contains(u"://") ? trimmed : u"https://" + trimmed, QUrl::StrictMode);
    QString host = url.isValid() ? url.host().trimmed() : QString();
    if (host.isEmpty()) {
        host = trimmed.section(u'/', 0, 0).section(u'?', 0, 0).trimmed();
    }
    return host.toLower();
}

bool isPrivateOrReservedAddress(const QString &text)
{
    QHostAddress address;
    // Only a literal address parses; a host name ends here, and no look-up is started for it.
    if (!address.setAddress(text.trimmed())) {
        return false;
    }
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        return isReservedIpv4(address.toIPv4Address());
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        return isReservedIpv6(address.toIPv6Address());
    }
    return false;
}

} // namespace vantrel::panel
