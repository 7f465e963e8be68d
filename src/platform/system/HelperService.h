#pragma once

#include "async/Clock.h"
#include "platform/CommonPrint.h"
#include "platform/http/HttpClient.h"
#include "platform/system/HelperConnection.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace vantrel::platform::system {

inline constexpr auto kHelperServiceName = "DorvikHelperService";

enum class HelperServiceStatus {
    // Not installed, or the query failed.
    none,
    // Installed, but not running or not carrying the expected core.
    presence,
    // Running and answering with the expected digest.
    running,
};

// `unprotectedFolder`: the client lives where its user can write, so a service
// started from there would run whatever replaced its program.
enum class AuthorizeCode { none, success, error, unprotectedFolder };

struct HelperEndpoint {
    QUrl base = QUrl(QStringLiteral("http://127.0.0.1:47890"));
    // The digest of the core this client ships with: 64 lower-case hex digits.
    QString expectedDigest;
    // The core the service is asked to start.
    QString corePath;
    std::chrono::milliseconds limit = std::chrono::seconds(2);
    // Whose listener may be asked, judged on each request's own connection.
    ConnectionJudge judge = systemConnectionJudge();
};

// How the helper answered its ping.
enum class HelperAnswer { unreachable, otherDigest, expectedDigest };

// The three calls to the running service. None of them fails: any error or an
// answer past the limit is false. Each goes on a connection of its own that the
// endpoint's judge takes before anything is written on it (on Linux, the
// listener's end must be root's or this process's own user's); a refused one
// counts as no service.
class HelperRequests final {
public:
    HelperRequests(http::HttpClient &client, HelperEndpoint endpoint);

    QCoro::Task<HelperAnswer> probe();
    QCoro::Task<bool> ping();
    // `arg` is the core's one argument: the client's loopback port as text.
    QCoro::Task<bool> startCore(QString arg);
    QCoro::Task<bool> stopCore();

    // Why the last call did not ask whoever listens on the helper's port, where there is more to
    // say than that nobody listens there: whose program holds it, or an address that is not the
    // helper's.
    const std::optional<PortRefusal> &refusal() const { return m_refusal; }
    const HelperEndpoint &endpoint() const { return m_endpoint; }

private:
    QCoro::Task<std::optional<http::HttpResponse>> send(QString path, std::optional<QString> body);
    QCoro::Task<bool> succeeded(QString path, std::optional<QString> body);

    // Only its clock: the requests go on connections of their own.
    http::HttpClient &m_client;
    HelperEndpoint m_endpoint;
    std::optional<PortRefusal> m_refusal;
};

// Why the helper's own folder may not host a service: the first fault found, and where.
struct FolderFault {
    enum class Cause {
        // Someone other than the system and its administrators may change it (`who`).
        rights,
        // Someone other than the system and its administrators owns it (`who`).
        owner,
        // A link on the path: whoever may change the link changes the program.
        link,
        removable,
        // A share or a network drive.
        network,
        // A drive letter of the user's session alone.
        sessionDrive,
        // A volume that keeps no rights.
        fileSystem,
        // Missing, not a path on a drive, or its rights cannot be read.
        unreadable,
    };
    Cause cause = Cause::unreadable;
    QString path;
    QString who;
};

// Finding and installing the service where it lives on this system.
class ServiceInstaller {
public:
    ServiceInstaller() = default;
    ServiceInstaller(const ServiceInstaller &) = delete;
    ServiceInstaller &operator=(const ServiceInstaller &) = delete;
    virtual ~ServiceInstaller() = default;

    // May throw when the system's query tool cannot run at all.
    virtual QCoro::Task<HelperServiceStatus> checkService() = 0;
    // Hands the installation to the system and answers whether it was accepted;
    // the service comes up on its own afterwards.
    virtual QCoro::Task<bool> install(HelperServiceStatus current) = 0;
    // Whether the helper's own folder is fit for a service's program: the
    // service runs it with the system's rights, so nobody but an
    // administrator may be able to replace it.
    virtual bool canHostService() const { return true; }
    // Why not, where the installer can say; asked after canHostService said no.
    virtual std::optional<FolderFault> folderFault() const { return std::nullopt; }
};

// Where no system service manager is used: the service is the helper program
// started as a process of its own, and its status is what it answers on its
// port.
class ProcessServiceInstaller final : public ServiceInstaller {
public:
    ProcessServiceInstaller(HelperRequests &requests, QString helperPath);

    QCoro::Task<HelperServiceStatus> checkService() override;
    QCoro::Task<bool> install(HelperServiceStatus current) override;
    // The process id of the helper this installer started, if any.
    std::optional<qint64> startedProcess() const { return m_started; }

private:
    HelperRequests &m_requests;
    QString m_helperPath;
    std::optional<qint64> m_started;
};

struct InstallTiming {
    std::chrono::milliseconds settle = std::chrono::milliseconds(800);
    int checks = 8;
    std::chrono::milliseconds checkInterval = std::chrono::milliseconds(600);
};

// Running the core through the helper service, and installing the service
// when the user asks for it.
class HelperService final {
public:
    HelperService(async::Clock &clock, const CommonPrint &print, HelperRequests &requests,
        ServiceInstaller &installer, InstallTiming timing = {});

    QCoro::Task<HelperServiceStatus> checkService();
    // Whether the core can be started through the service (not the rights of
    // this process).
    QCoro::Task<bool> checkIsAdmin();
    QCoro::Task<bool> registerService();
    QCoro::Task<AuthorizeCode> authorizeCore();
    QCoro::Task<bool> startCore(QString arg);
    QCoro::Task<bool> stopCore();

    // Why the latest call did not ask whoever holds the helper's port, if it did not.
    const std::optional<PortRefusal> &portRefusal() const { return m_loggedRefusal; }
    // Why the latest authorizeCore found the helper's folder unfit, where the installer says.
    const std::optional<FolderFault> &folderFault() const { return m_folderFault; }

private:
    // Logs why the helper's port was not asked, when that is news.
    void logRefusal();

    async::Clock &m_clock;
    const CommonPrint &m_print;
    HelperRequests &m_requests;
    ServiceInstaller &m_installer;
    InstallTiming m_timing;
    std::optional<PortRefusal> m_loggedRefusal;
    std::optional<FolderFault> m_folderFault;
};

// What the user reads of a refusal: whose program it was and why, in the user's language. None for
// a port whose holder the system does not name.
std::optional<QString> portRefusalNotice(const PortRefusal &refusal);
QString folderNotice(const FolderFault &fault);
// A connection to the core's port from `peer` ("127.0.0.2:3000") that was not the core: from
// another address than 127.0.0.1, or of `user`'s program where the system names it.
QString peerNotice(const QString &peer, bool otherAddress, std::optional<qint64> user);

// The parameter line for "cmd.exe /c" that installs the service from the
// helper where it stands (beside the client, whose core and listener it
// serves), its program path quoted in the service's registration. None when
// the path holds a character that the command processor would read as syntax.
std::optional<QString> serviceInstallCommandLine(HelperServiceStatus current, const QString &helperPath);

} // namespace vantrel::platform::system
