#include "platform/system/HelperService.h"

#include "async/Retry.h"
#include "i18n/AppLocalizations.h"

#include <QHostAddress>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace vantrel::platform::system {

using model::LogLevel;

namespace {

// The helper listens on the IPv4 loopback address, where the system's table shows whose program
// holds the listener's end of a connection. Why any other address is not asked.
std::optional<PortRefusal> addressRefusal(const QUrl &url)
{
    const QHostAddress host(url.host());
    const int port = url.port();
    if (host == QHostAddress(QHostAddress::LocalHost) && port > 0 && port <= 0xFFFF) {
        return std::nullopt;
    }
    return PortRefusal {
        QStringLiteral("The helper service is not asked at %1: it is asked on 127.0.0.1 and a port alone")
            .arg(url.authority()),
        quint16(std::clamp(port, 0, 0xFFFF))};
}

} // namespace

HelperRequests::HelperRequests(http::HttpClient &client, HelperEndpoint endpoint)
    : m_client(client)
    , m_endpoint(std::move(endpoint))
{
}

QCoro::Task<std::optional<http::HttpResponse>> HelperRequests::send(QString path, std::optional<QString> body)
{
    HelperCall call;
    call.url = m_endpoint.base.resolved(QUrl(path));
    m_refusal = addressRefusal(call.url);
    if (m_refusal) {
        co_return std::nullopt;
    }
    call.method = path == u"/ping" ? "GET" : "POST";
    call.body = std::move(body);
    call.limit = m_endpoint.limit;
    // The service's answers are a digest or a short error text.
    call.maxBytes = 64 * 1024;
    auto exchanging = exchangeWithHelper(m_client.clock(), std::move(call), m_endpoint.judge);
    HelperExchange exchange = co_await std::move(exchanging);
    m_refusal = std::move(exchange.refusal);
    co_return std::move(exchange.response);
}

QCoro::Task<HelperAnswer> HelperRequests::probe()
{
    auto request = send(QStringLiteral("/ping"), std::nullopt);
    const auto response = co_await std::move(request);
    if (!response) {
        co_return HelperAnswer::unreachable;
    }
    // Exact and case-sensitive: an older service with another core is not ours.
    const bool ours = response->status == 200 && !m_endpoint.expectedDigest.isEmpty()
        && response->text() == m_endpoint.expectedDigest;
    co_return ours ? HelperAnswer::expectedDigest : HelperAnswer::otherDigest;
}

QCoro::Task<bool> HelperRequests::ping()
{
    auto probing = probe();
    const HelperAnswer answer = co_await std::move(probing);
    co_return answer == HelperAnswer::expectedDigest;
}

QCoro::Task<bool> HelperRequests::succeeded(QString path, std::optional<QString> body)
{
    auto request = send(std::move(path), std::move(body));
    const auto response = co_await std::move(request);
    // A non-empty body is the service's refusal; it is not passed on.
    co_return response && response->status == 200 && response->body.isEmpty();
}

QCoro::Task<bool> HelperRequests::startCore(QString arg)
{
    // The service reads "path" then "arg"; an ordered object keeps that order.
    nlohmann::ordered_json body;
    body["path"] = m_endpoint.corePath.toStdString();
    body["arg"] = arg.toStdString();
    auto request = succeeded(QStringLiteral("/start"), QString::fromStdString(body.dump()));
    const bool ok = co_await std::move(request);
    co_return ok;
}

QCoro::Task<bool> HelperRequests::stopCore()
{
    auto request = succeeded(QStringLiteral("/stop"), std::nullopt);
    const bool ok = co_await std::move(request);
    co_return ok;
}

ProcessServiceInstaller::ProcessServiceInstaller(HelperRequests &requests, QString helperPath)
    : m_requests(requests)
    , m_helperPath(std::move(helperPath))
{
}

QCoro::Task<HelperServiceStatus> ProcessServiceInstaller::checkService()
{
    auto probing = m_requests.probe();
    const HelperAnswer answer = co_await std::move(probing);
    switch (answer) {
    case HelperAnswer::expectedDigest:
        co_return HelperServiceStatus::running;
    case HelperAnswer::otherDigest:
        co_return HelperServiceStatus::presence;
    case HelperAnswer::unreachable:
        break;
    }
    co_return HelperServiceStatus::none;
}

QCoro::Task<bool> ProcessServiceInstaller::install(HelperServiceStatus)
{
    // A helper already on the port keeps it; the checks that follow then see
    // it and report it as not ours.
    qint64 pid = 0;
    if (!QProcess::startDetached(m_helperPath, {}, {}, &pid)) {
        co_return false;
    }
    m_started = pid;
    co_return true;
}

HelperService::HelperService(async::Clock &clock, const CommonPrint &print, HelperRequests &requests,
    ServiceInstaller &installer, InstallTiming timing)
    : m_clock(clock)
    , m_print(print)
    , m_requests(requests)
    , m_installer(installer)
    , m_timing(timing)
{
}

QCoro::Task<HelperServiceStatus> HelperService::checkService()
{
    auto checking = m_installer.checkService();
    const HelperServiceStatus status = co_await std::move(checking);
    logRefusal();
    co_return status;
}

void HelperService::logRefusal()
{
    // Once for each new cause: the client asks at every start and stop, and the install polls.
    auto refusal = m_requests.refusal();
    if (refusal && (!m_loggedRefusal || refusal->why != m_loggedRefusal->why)) {
        m_print.log(refusal->why, LogLevel::warning);
    }
    m_loggedRefusal = std::move(refusal);
}

QCoro::Task<bool> HelperService::checkIsAdmin()
{
    auto checking = checkService();
    const HelperServiceStatus status = co_await std::move(checking);
    co_return status == HelperServiceStatus::running;
}

QCoro::Task<bool> HelperService::registerService()
{
    auto checking = checkService();
    const HelperServiceStatus current = co_await std::move(checking);
    if (current == HelperServiceStatus::running) {
        co_return true;
    }
    auto installing = m_installer.install(current);
    const bool handedOver = co_await std::move(installing);
    if (!handedOver) {
        m_print.log(
            QStringLiteral("windows registerService: runas failed or was cancelled"), LogLevel::warning);
        co_return false;
    }
    co_await m_clock.sleep(m_timing.settle);
    try {
        auto polled = async::retry(
            m_clock, [](HelperServiceStatus status) { return status != HelperServiceStatus::running; },
            [this] { return checkService(); }, m_timing.checks, m_timing.checkInterval);
        const HelperServiceStatus last = co_await std::move(polled);
        co_return last == HelperServiceStatus::running;
    } catch (const std::exception &error) {
        m_print.log(
            QStringLiteral("windows registerService retry failed: ") + QString::fromUtf8(error.what()),
            LogLevel::warning);
    }
    co_return false;
}

QCoro::Task<AuthorizeCode> HelperService::authorizeCore()
{
    auto checking = checkIsAdmin();
    if (co_await std::move(checking)) {
        co_return AuthorizeCode::none;
    }
    m_folderFault.reset();
    if (!m_installer.canHostService()) {
        m_folderFault = m_installer.folderFault();
        m_print.log(
            QStringLiteral("windows registerService: the client is not installed in a protected folder"),
            LogLevel::warning);
        co_return AuthorizeCode::unprotectedFolder;
    }
    auto registering = registerService();
    const bool installed = co_await std::move(registering);
    co_return installed ? AuthorizeCode::success : AuthorizeCode::error;
}

QCoro::Task<bool> HelperService::startCore(QString arg)
{
    auto request = m_requests.startCore(std::move(arg));
    const bool ok = co_await std::move(request);
    logRefusal();
    co_return ok;
}

QCoro::Task<bool> HelperService::stopCore()
{
    auto request = m_requests.stopCore();
    const bool ok = co_await std::move(request);
    logRefusal();
    co_return ok;
}

std::optional<QString> portRefusalNotice(const PortRefusal &refusal)
{
    const auto &texts = i18n::appLocalizations();
    const QString port = QString::number(refusal.port);
    switch (refusal.holder) {
    case PortRefusal::Holder::user:
        return texts.helperPortHeldByUser(port, QString::number(refusal.holderId));
    case PortRefusal::Holder::process:
        return texts.helperPortHeldByProcess(port, QString::number(refusal.holderId));
    case PortRefusal::Holder::unknown:
        break;
    }
    return std::nullopt;
}

QString folderNotice(const FolderFault &fault)
{
    const auto &texts = i18n::appLocalizations();
    using Cause = FolderFault::Cause;
    switch (fault.cause) {
    case Cause::rights:
        return texts.tunFolderChangeableBy(fault.path, fault.who);
    case Cause::owner:
        return texts.tunFolderOwnedBy(fault.path, fault.who);
    case Cause::link:
        return texts.tunFolderLink(fault.path);
    case Cause::removable:
        return texts.tunFolderRemovable(fault.path);
    case Cause::network:
        return texts.tunFolderNetwork(fault.path);
    case Cause::sessionDrive:
        return texts.tunFolderSessionDrive(fault.path);
    case Cause::fileSystem:
        return texts.tunFolderNotNtfs(fault.path);
    case Cause::unreadable:
        break;
    }
    return texts.tunFolderUnreadable(fault.path);
}

QString peerNotice(const QString &peer, bool otherAddress, std::optional<qint64> user)
{
    const auto &texts = i18n::appLocalizations();
    if (otherAddress) {
        return texts.corePeerRefusedAddress(peer);
    }
    return user ? texts.corePeerRefusedUser(peer, QString::number(*user))
                : texts.corePeerRefusedUnshown(peer);
}

namespace {

// The command processor expands %NAME% even inside quotes, and a line break
// ends the command. The path is quoted twice (below), so to the command
// processor it stands outside quotes, where & | < > ^ are its own syntax.
bool quotable(const QString &path)
{
    static const QString syntax = QStringLiteral("\"%\r\n&|<>^");
    return !path.isEmpty()
        && std::none_of(path.begin(), path.end(), [](QChar c) { return syntax.contains(c); });
}

// The service's program path as "sc" must be given it: in quotes of its own
// inside the quoted value, so that the registered command line keeps them.
// Unquoted, the system would try "C:\Program.exe" first for a path with a
// space, a program any administrator-less user may be able to place.
QString quotedTwice(const QString &path)
{
    return QStringLiteral("\"\\\"") + path + QStringLiteral("\\\"\"");
}

} // namespace

std::optional<QString> serviceInstallCommandLine(HelperServiceStatus current, const QString &helperPath)
{
    // Built for the command processor wherever it is built, so the separators
    // are always its own.
    const QString source = QString(helperPath).replace(u'/', u'\\');
    const QString name = QString::fromLatin1(kHelperServiceName);
    if (!quotable(source)) {
        return std::nullopt;
    }
    QStringList words {QStringLiteral("/c")};
    if (current == HelperServiceStatus::presence) {
        // Each step runs even when the one before failed.
        words << QStringLiteral("taskkill") << QStringLiteral("/F") << QStringLiteral("/IM")
              << name + u".exe & sc" << QStringLiteral("delete") << name << QStringLiteral("&");
    }
    words << QStringLiteral("sc") << QStringLiteral("create") << name
          << QStringLiteral("binPath= ") + quotedTwice(source) << QStringLiteral("start= auto")
          << QStringLiteral("&&") << QStringLiteral("sc") << QStringLiteral("start") << name;
    return words.join(u' ');
}

} // namespace vantrel::platform::system
