#pragma once

#include "platform/CommonPrint.h"
#include "platform/system/HelperService.h"

#include <QString>

namespace vantrel::platform::system {

// Starts a program elevated and returns once the system has taken it; logs the
// system's result code whatever it is.
bool runas(const CommonPrint &print, const QString &file, const QString &parameters, bool hideWindow = false);

// The service through the system's service manager: queried there and
// installed from an elevated command line, only for a helper that no one but an
// administrator may change. A service registered for another copy's helper, or
// registered unquoted, is not this copy's: it is offered for installing again.
class WindowsServiceInstaller final : public ServiceInstaller {
public:
    WindowsServiceInstaller(const CommonPrint &print, HelperRequests &requests, QString helperPath);

    QCoro::Task<HelperServiceStatus> checkService() override;
    QCoro::Task<bool> install(HelperServiceStatus current) override;
    bool canHostService() const override;
    std::optional<FolderFault> folderFault() const override;

private:
    // Whether the registered service runs the helper beside this client from a
    // quoted registration; logs why not.
    bool servesThisCopy() const;
    // Whether the helper's port is held by the running service's own process; logs why not.
    bool listenerIsTheService() const;

    const CommonPrint &m_print;
    HelperRequests &m_requests;
    QString m_helperPath;
};

} // namespace vantrel::platform::system
