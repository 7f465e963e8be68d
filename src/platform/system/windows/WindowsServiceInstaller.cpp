#include "platform/system/windows/WindowsServiceInstaller.h"

#include "platform/system/windows/ServiceRegistration.h"
#include "win32/Win32Layer.h"

#include <QDir>

namespace vantrel::platform::system {

bool runas(const CommonPrint &print, const QString &file, const QString &parameters, bool hideWindow)
{
    const std::intptr_t code = win32::runElevated(file.toStdWString(), parameters.toStdWString(), hideWindow);
    print.log(QStringLiteral("windows runas: %1 %2 resultCode:%3").arg(file, parameters).arg(qint64(code)),
        model::LogLevel::warning);
    return code > 32;
}

WindowsServiceInstaller::WindowsServiceInstaller(
    const CommonPrint &print, HelperRequests &requests, QString helperPath)
    : m_print(print)
    , m_requests(requests)
    , m_helperPath(std::move(helperPath))
{
}

QCoro::Task<HelperServiceStatus> WindowsServiceInstaller::checkService()
{
    win32::ServiceState state = win32::ServiceState::absent;
    try {
        // The service manager itself, where "sc query" would be a process and
        // its printed text.
        state = win32::queryService(QString::fromLatin1(kHelperServiceName).toStdWString());
    } catch (const win32::Win32Error &error) {
        m_print.log(QStringLiteral("windows checkService: ") + QString::fromUtf8(error.what()),
            model::LogLevel::warning);
        co_return HelperServiceStatus::none;
    }
    if (state == win32::ServiceState::absent) {
        co_return HelperServiceStatus::none;
    }
    if (!servesThisCopy()) {
        // Another copy's helper (an installed client beside this unzipped one) refuses this
        // copy's core; counted as ours, it would show TUN on over a core without its rights.
        // An unquoted registration runs whatever program sits at a blank of its path.
        co_return HelperServiceStatus::presence;
    }
    if (state == win32::ServiceState::running && !listenerIsTheService()) {
        co_return HelperServiceStatus::presence;
    }
    if (state == win32::ServiceState::running) {
        auto pinging = m_requests.ping();
        if (co_await std::move(pinging)) {
            co_return HelperServiceStatus::running;
        }
    }
    co_return HelperServiceStatus::presence;
}

bool WindowsServiceInstaller::listenerIsTheService() const
{
    // While the service restarts, any program may take its port; whatever answers there then is
    // not the service, whatever it answers.
    const int port = m_requests.endpoint().base.port(47890);
    const auto service = win32::servicePid(QString::fromLatin1(kHelperServiceName).toStdWString());
    const auto listener
        = port > 0 && port <= 0xFFFF ? win32::loopbackListenerPid(std::uint16_t(port)) : std::nullopt;
    if (service && listener == service) {
        return true;
    }
    m_print.log(
        QStringLiteral("windows checkService: 127.0.0.1:%1 is held by %2, not by the helper service's "
                       "process (%3)")
            .arg(port)
            .arg(listener ? QStringLiteral("process %1").arg(*listener) : QStringLiteral("no process"))
            .arg(service ? QString::number(*service) : QStringLiteral("not running")),
        model::LogLevel::warning);
    return false;
}

bool WindowsServiceInstaller::servesThisCopy() const
{
    const std::wstring name = QString::fromLatin1(kHelperServiceName).toStdWString();
    const auto registered = win32::serviceCommandLine(name);
    const QString helper = QDir::toNativeSeparators(m_helperPath);
    std::optional<QString> commandLine;
    if (registered) {
        commandLine = QString::fromStdWString(*registered);
    }
    const ServiceRegistration registration
        = judgeRegistration(commandLine, [&helper](const QString &program) {
              return win32::sameFile(program.toStdWString(), helper.toStdWString());
          });
    switch (registration) {
    case ServiceRegistration::thisCopy:
        return true;
    case ServiceRegistration::unquoted:
        m_print.log(QStringLiteral("windows checkService: the helper service is registered unquoted (%1); "
                                   "TUN needs it installed again")
                        .arg(*commandLine),
            model::LogLevel::warning);
        return false;
    case ServiceRegistration::otherProgram:
    case ServiceRegistration::unreadable:
        break;
    }
    m_print.log(
        QStringLiteral("windows checkService: the installed helper service runs %1, not this copy's %2; "
                       "it would refuse this copy's core, so TUN needs this copy installed")
            .arg(registered ? QString::fromStdWString(win32::commandLineProgram(*registered))
                            : QStringLiteral("an unreadable program"),
                helper),
        model::LogLevel::warning);
    return false;
}

bool WindowsServiceInstaller::canHostService() const
{
    const auto fault = folderFault();
    if (!fault) {
        return true;
    }
    QString why;
    switch (fault->cause) {
    case FolderFault::Cause::network:
        why = QStringLiteral("is a share or a network drive");
        break;
    case FolderFault::Cause::removable:
        why = QStringLiteral("is a removable drive");
        break;
    case FolderFault::Cause::sessionDrive:
        why = QStringLiteral("is a drive letter of this session alone, not the system's");
        break;
    case FolderFault::Cause::fileSystem:
        why = QStringLiteral("is a volume without NTFS rights");
        break;
    case FolderFault::Cause::unreadable:
        why = QStringLiteral("is missing, not a path from a drive or a share, or its rights cannot be read");
        break;
    case FolderFault::Cause::link:
        why = QStringLiteral("is a link");
        break;
    case FolderFault::Cause::owner:
        why = QStringLiteral("is owned by %1, not by the system or its administrators").arg(fault->who);
        break;
    case FolderFault::Cause::rights:
        why = QStringLiteral("may be changed by %1, not only by the system and its administrators")
                  .arg(fault->who);
        break;
    }
    m_print.log(QStringLiteral("windows checkService: the helper cannot be installed as a service: %1 %2")
                    .arg(fault->path, why),
        model::LogLevel::warning);
    return false;
}

std::optional<FolderFault> WindowsServiceInstaller::folderFault() const
{
    // Its rights, not its place: a folder under the program files opened to users is no
    // better than a download folder.
    using Cause = win32::ProgramExposure::Cause;
    const auto exposure = win32::programExposure(QDir::toNativeSeparators(m_helperPath).toStdWString());
    FolderFault fault;
    fault.path = QString::fromStdWString(exposure.path);
    fault.who = QString::fromStdWString(exposure.who);
    switch (exposure.cause) {
    case Cause::none:
        return std::nullopt;
    case Cause::noRoot:
    case Cause::unreadable:
        fault.cause = FolderFault::Cause::unreadable;
        break;
    case Cause::network:
        fault.cause = FolderFault::Cause::network;
        break;
    case Cause::removable:
        fault.cause = FolderFault::Cause::removable;
        break;
    case Cause::sessionDrive:
        fault.cause = FolderFault::Cause::sessionDrive;
        break;
    case Cause::fileSystem:
        fault.cause = FolderFault::Cause::fileSystem;
        break;
    case Cause::link:
        fault.cause = FolderFault::Cause::link;
        break;
    case Cause::owner:
        fault.cause = FolderFault::Cause::owner;
        break;
    case Cause::rights:
        fault.cause = FolderFault::Cause::rights;
        break;
    }
    return fault;
}

QCoro::Task<bool> WindowsServiceInstaller::install(HelperServiceStatus current)
{
    const auto line = serviceInstallCommandLine(current, m_helperPath);
    if (!line) {
        m_print.log(QStringLiteral("windows registerService: the helper's path cannot be installed from"),
            model::LogLevel::warning);
        co_return false;
    }
    co_return runas(m_print, QStringLiteral("cmd.exe"), *line, true);
}

} // namespace vantrel::platform::system
