#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vantrel::panel {

struct NetworkDnsRecord {
    // "A", "AAAA", or the address family's name in capitals.
    QString type;
    QString address;
    // The whole look-up's time: every record of one look-up carries the same value.
    int elapsedMs = 0;

    bool operator==(const NetworkDnsRecord &) const = default;
};

struct NetworkHttpsProbeResult {
    QString host;
    bool success = false;
    int elapsedMs = 0;
    // None when no answer arrived.
    std::optional<int> statusCode;
    std::optional<QString> error;

    bool operator==(const NetworkHttpsProbeResult &) const = default;
};

enum class NetworkProxyHttpsSkipReason { vpnDisconnected, noProxyPort };

// The texts the report is written in, in the order the page fills them.
struct NetworkDiagnosisReportLabels {
    QString title;
    QString time;
    QString domain;
    QString vpnStatus;
    QString connected;
    QString disconnected;
    QString dnsResolution;
    QString directHttps;
    QString proxyHttps;
    QString skippedDisconnected;
    QString skippedNoPort;
    QString noHttpsProbeTargets;
    QString noDnsResult;
    QString requestFailed;
};

// One finished diagnosis.
struct NetworkDiagnosisResult {
    QDateTime startedAt;
    QString domain;
    bool vpnConnected = false;
    QList<NetworkDnsRecord> dnsRecords;
    std::optional<QString> dnsError;
    QList<NetworkHttpsProbeResult> directProbes;
    QList<NetworkHttpsProbeResult> proxyProbes;
    std::optional<NetworkProxyHttpsSkipReason> proxySkipReason;

    // The text a user pastes into a support request; it ends without a line break.
    QString toReport(const NetworkDiagnosisReportLabels &labels) const;
};

// What a running diagnosis has found so far.
struct NetworkDiagnosisProgress {
    bool vpnConnected = false;
    QList<NetworkDnsRecord> dnsRecords;
    std::optional<QString> dnsError;
    bool dnsCompleted = false;
    QList<NetworkHttpsProbeResult> directProbes;
    bool directHttpsCompleted = false;
    QList<NetworkHttpsProbeResult> proxyProbes;
    bool proxyHttpsCompleted = false;
    std::optional<NetworkProxyHttpsSkipReason> proxySkipReason;

    static NetworkDiagnosisProgress fromResult(const NetworkDiagnosisResult &result);
};

// The test domain as its bare lower-case host: scheme, port, path and query dropped; blank
// gives "".
QString normalizeDiagnosticDomain(const QString &text);

// Private, shared, loopback, link-local, documentation, benchmark, multicast and reserved
// ranges. A resolver answering with one of these for a public name points at DNS pollution or
// a fake-ip answer. Text that is not an address gives false.
bool isPrivateOrReservedAddress(const QString &text);

} // namespace vantrel::panel
