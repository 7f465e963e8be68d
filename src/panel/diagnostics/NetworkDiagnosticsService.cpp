/*
 * Runs a network diagnosis in a fixed order: proxy state, name look-up, direct probes, then probes
 * through the local proxy port. run() reaches the outside through replaceable callbacks; the
 * default ones use the system resolver and a GET with a new HTTP client per probe. An exception
 * from the look-up or a probe is caught and kept as text in the result, so the steps after it
 * still run. The sink gets a snapshot at the start and after each step, holding what has been
 * found up to then.
 */
#include "panel/diagnostics/NetworkDiagnosticsService.h"

#include "async/CancellationToken.h"
#include "async/WithTimeout.h"
#include "async/detail/SharedOutcome.h"
#include "platform/http/HttpClient.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QObject>
#include <QRegularExpression>
#include <QScopeGuard>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vantrel::panel {

namespace {

int millisSince(async::Clock &clock, async::TimePoint start)
{
    // Fractions are cut off, not rounded: 1.9 ms counts as 1.
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
}

QString formatDiagnosticError(const QString &text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // Line breaks count as whitespace too, so an error of several lines fits on one line of the
    // report. The replacement works on a copy, as replace() changes its string in place.
    return QString(text).replace(whitespace, QStringLiteral(" ")).trimmed();
}

QString errorText(const std::exception_ptr &error)
{
    // Rethrowing is how the type of a stored exception is found. In a probe, cancel() is called
    // only by the body's limit, which is why Cancelled is worded as an answer that did not finish
    // in time.
    try {
        std::rethrow_exception(error);
    } catch (const platform::http::HttpError &failure) {
        return formatDiagnosticError(failure.message());
    } catch (const async::Cancelled &) {
        return formatDiagnosticError(
            u"no complete answer within " + QString::number(kDiagnosticStepLimit.count()) + u" ms");
    } catch (const std::exception &failure) {
        return formatDiagnosticError(QString::fromUtf8(failure.what()));
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString addressTypeLabel(const QHostAddress &address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return QStringLiteral("A");
    case QAbstractSocket::IPv6Protocol:
        return QStringLiteral("AAAA");
    case QAbstractSocket::AnyIPProtocol:
        return QStringLiteral("ANY");
    case QAbstractSocket::UnknownNetworkLayerProtocol:
        break;
    }
    return QStringLiteral("UNKNOWN");
}

} // namespace

QStringList defaultDiagnosticProbeHosts()
{
    return {QStringLiteral("connectivitycheck.gstatic.com"), QStringLiteral("cp.cloudflare.com"),
        QStringLiteral("www.apple.com")};
}

QCoro::Task<QList<QHostAddress>> resolveWithSystemResolver(async::Clock &clock, QString host)
{
    // The look-up's callback and the limit's timer each share ownership of the outcome, so neither
    // has to reach into this coroutine's frame.
    auto outcome = std::make_shared<async::detail::SharedOutcome<QList<QHostAddress>>>();
    // The receiver lives as long as the outcome is awaited, so a late answer lands nowhere.
    auto receiver = std::make_shared<QObject>();
    const int lookupId = QHostInfo::lookupHost(host, receiver.get(), [outcome](const QHostInfo &info) {
        if (info.error() != QHostInfo::NoError) {
            // The resolver's text travels as an exception, so that run() can catch it and store it
            // as dnsError.
            outcome->fail(std::make_exception_ptr(std::runtime_error(info.errorString().toStdString())));
        } else {
            outcome->resolve(info.addresses());
        }
    });
    // The look-up call takes no time limit, so a timer ends the wait: it calls the look-up off by
    // its id and fails the outcome with a text that names the limit.
    const async::TimerHandle limit = clock.singleShot(kDiagnosticStepLimit, [outcome, lookupId] {
        QHostInfo::abortHostLookup(lookupId);
        outcome->fail(std::make_exception_ptr(std::runtime_error(
            "name lookup timed out after " + std::to_string(kDiagnosticStepLimit.count()) + " ms")));
    });
    auto answer = outcome->take();
    QList<QHostAddress> addresses = co_await answer;
    co_return addresses;
}

QCoro::Task<NetworkHttpsProbeResult> runHttpsProbe(async::Clock &clock, QString host,
    std::optional<int> proxyPort, std::optional<QSslConfiguration> tls, std::function<void()> bodyStarted)
{
    const async::TimePoint start = clock.now();
    platform::http::ClientOptions options;
    // The route is the same for both kinds of probe; a proxied one differs only in the explicit
    // proxy set below.
    options.route = platform::http::Route::direct;
    options.tls = std::move(tls);
    if (proxyPort) {
        // The core's mixed port listens on the IPv4 loopback; "localhost" may resolve to ::1 first.
        options.proxy
            = QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(*proxyPort));
    }
    auto client = std::make_unique<platform::http::HttpClient>(clock, std::move(options));
    // A limit that runs out aborts the reply, which tells its end while it aborts, and this probe
    // ends right there: the client, and the reply with it, go once the event loop is back.
    const auto releaseLater = qScopeGuard([&client] {
        // With a holder the event loop deletes; a holder still waiting when the program ends is
        // left, since a network manager must not go while the application does.
        auto *holder = new QObject();
        // The guard is declared after `client`, so it runs before that pointer is destroyed. The
        // move empties the pointer, and from then on the slot owns the client until the holder is
        // deleted.
        QObject::connect(holder, &QObject::destroyed,
            [doomed = std::shared_ptr<platform::http::HttpClient>(std::move(client))] {});
        holder->deleteLater();
    });

    platform::http::HttpRequest request;
    request.url = QUrl(u"https://" + host + u'/');
    // A redirect is already an answer from the host: a 301 is recorded as 301 and counts as
    // success.
    request.followRedirects = false;
    request.limits.connect = kDiagnosticStepLimit;
    request.limits.firstByte = kDiagnosticStepLimit;
    // A host that answers and then trickles its body would otherwise keep the run going for
    // ever: the body gets the same limit, counted from its first bytes.
    // Shared with the limit's timer: cancelling finishes this coroutine, and with it its frame,
    // while the source is still inside cancel().
    auto bodyCancel = std::make_shared<async::CancellationSource>();
    request.cancel = bodyCancel->token();
    async::TimerHandle bodyLimit;
    bool bodyLimitArmed = false;
    // Only the first call arms the timer, so a trickling body cannot push its limit back. The
    // captured references point into this coroutine's frame, so the callback must not be called
    // after the probe has ended.
    request.progress = [&clock, &bodyLimit, bodyCancel, &bodyLimitArmed, &bodyStarted](qint64, qint64) {
        if (bodyLimitArmed) {
            return;
        }
        bodyLimitArmed = true;
        bodyLimit = clock.singleShot(kDiagnosticStepLimit, [source = bodyCancel] {
            // Cancelling can end the probe and destroy this timer callback along with its captured
            // pointer. The local copy keeps the source alive until cancel() returns.
            const std::shared_ptr<async::CancellationSource> keep = source;
            keep->cancel();
        });
        if (bodyStarted) {
            bodyStarted();
        }
    };

    NetworkHttpsProbeResult result;
    result.host = host;
    std::exception_ptr failure;
    try {
        auto sent = client->send(std::move(request));
        const platform::http::HttpResponse response = co_await sent;
        result.statusCode = response.status;
        // A status of 500 or more is a failure without an exception: statusCode stays set and
        // error stays empty, so the report prints its requestFailed label for that host.
        result.success = response.status < 500;
    } catch (...) {
        failure = std::current_exception();
    }
    // The wait is over, with or without an error, so the limit must not fire for it any more.
    bodyLimit.cancel();
    result.elapsedMs = millisSince(clock, start);
    if (failure) {
        result.success = false;
        result.statusCode.reset();
        result.error = errorText(failure);
    }
    co_return result;
}

NetworkDiagnosticsDependencies defaultNetworkDiagnosticsDependencies(
    async::Clock &clock, std::function<bool()> vpnConnected, std::function<int()> proxyPort)
{
    NetworkDiagnosticsDependencies deps;
    deps.vpnConnected = std::move(vpnConnected);
    deps.clock = &clock;
    // These callbacks hold a reference to the clock, so it must outlive the dependencies and every
    // run that has copied them.
    deps.resolve = [&clock](QString host) { return resolveWithSystemResolver(clock, std::move(host)); };
    deps.directProbe = [&clock](QString host) { return runHttpsProbe(clock, std::move(host)); };
    deps.directProbeHosts = defaultDiagnosticProbeHosts();
    deps.proxyPort = std::move(proxyPort);
    // This is the same GET as the direct probe plus a port, so a difference between the two
    // results points at the route.
    deps.proxyProbe
        = [&clock](QString host, int port) { return runHttpsProbe(clock, std::move(host), port); };
    deps.proxyProbeHosts = defaultDiagnosticProbeHosts();
    return deps;
}

NetworkDiagnosticsService::NetworkDiagnosticsService(NetworkDiagnosticsDependencies dependencies)
    : m_deps(std::move(dependencies))
{
    // run() dereferences the clock before it does anything else. The vpnConnected and proxyPort
    // callbacks may be empty, which counts as no running proxy and no port.
    Q_ASSERT(m_deps.clock);
}

QCoro::Task<NetworkDiagnosisResult> NetworkDiagnosticsService::run(
    QString domain, ProgressSink progress) const
{
    // Copies: the page may let go of the service while a run finishes.
    const NetworkDiagnosticsDependencies deps = m_deps;
    async::Clock &clock = *deps.clock;
    NetworkDiagnosisResult result;
    result.domain = normalizeDiagnosticDomain(domain);
    result.startedAt = clock.currentDateTime().toLocalTime();
    result.vpnConnected = deps.vpnConnected && deps.vpnConnected();
    const int port = result.vpnConnected && deps.proxyPort ? deps.proxyPort() : 0;
    // The stopped proxy is tested first, because the port is also 0 then and would otherwise be
    // reported as noProxyPort.
    if (!result.vpnConnected) {
        result.proxySkipReason = NetworkProxyHttpsSkipReason::vpnDisconnected;
    } else if (port <= 0) {
        result.proxySkipReason = NetworkProxyHttpsSkipReason::noProxyPort;
    }

    NetworkDiagnosisProgress snapshot;
    snapshot.vpnConnected = result.vpnConnected;
    snapshot.proxySkipReason = result.proxySkipReason;
    // A skipped proxy stage counts as done from the first snapshot on.
    snapshot.proxyHttpsCompleted = result.proxySkipReason.has_value();
    const auto emitProgress = [&] {
        if (progress) {
            progress(snapshot);
        }
    };
    emitProgress();

    const async::TimePoint dnsStart = clock.now();
    try {
        auto lookup = deps.resolve(result.domain);
        const QList<QHostAddress> addresses = co_await lookup;
        const int elapsed = millisSince(clock, dnsStart);
        for (const QHostAddress &address : addresses) {
            result.dnsRecords.push_back({addressTypeLabel(address), address.toString(), elapsed});
        }
    } catch (...) {
        // Should the loop above throw halfway, the records added so far are dropped, so a result
        // never carries both records and an error.
        result.dnsRecords.clear();
        result.dnsError = errorText(std::current_exception());
    }
    snapshot.dnsRecords = result.dnsRecords;
    snapshot.dnsError = result.dnsError;
    snapshot.dnsCompleted = true;
    emitProgress();

    // The probe is made inside the try, so a callback that throws before it returns a task is
    // caught as well. `host` and the references inside makeProbe stay valid because the loops
    // below await each task before they move on.
    const auto probeOne = [](auto makeProbe, const QString &host) -> QCoro::Task<NetworkHttpsProbeResult> {
        try {
            auto probe = makeProbe();
            NetworkHttpsProbeResult done = co_await probe;
            co_return done;
        } catch (...) {
            co_return NetworkHttpsProbeResult {
                host, false, 0, std::nullopt, errorText(std::current_exception())};
        }
    };

    // One probe ends before the next starts, so results keep the order of the hosts and probes do
    // not compete with each other for the line.
    for (const QString &host : deps.directProbeHosts) {
        auto probe = probeOne([&] { return deps.directProbe(host); }, host);
        NetworkHttpsProbeResult done = co_await probe;
        result.directProbes.push_back(std::move(done));
        snapshot.directProbes = result.directProbes;
        emitProgress();
    }
    snapshot.directHttpsCompleted = true;
    // This goes out even when there are no hosts, so the stage still closes for the sink.
    emitProgress();

    if (!result.proxySkipReason) {
        for (const QString &host : deps.proxyProbeHosts) {
            // With no skip reason set, the port is known to be above 0 here.
            auto probe = probeOne([&] { return deps.proxyProbe(host, port); }, host);
            NetworkHttpsProbeResult done = co_await probe;
            result.proxyProbes.push_back(std::move(done));
            snapshot.proxyProbes = result.proxyProbes;
            emitProgress();
        }
        snapshot.proxyHttpsCompleted = true;
        emitProgress();
    }
    co_return result;
}

} // namespace vantrel::panel
