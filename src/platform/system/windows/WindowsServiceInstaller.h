#pragma once

#include "platform/CommonPrint.h"
#include "platform/system/HelperService.h"

#include <QString>

namespace vantrel::platform::system {

// Starts a program elevated and returns once the system has taken it; logs the
// system's result code whatever it is.
bool runas(const CommonPrint &print, const QString &file, const QString &parameters, bool hideWindow = false);

// The service through the system's service manager: queried with "sc" and
// installed from an elevated command line.
class WindowsServiceInstaller final : public ServiceInstaller {
public:
    WindowsServiceInstaller(const CommonPrint &print, HelperRequests &requests, QString helperPath);

    QCoro::Task<HelperServiceStatus> checkService() override;
    QCoro::Task<bool> install(HelperServiceStatus current) override;

private:
    const CommonPrint &m_print;
    HelperRequests &m_requests;
    QString m_helperPath;
};

} // namespace vantrel::platform::system
