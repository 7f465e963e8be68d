#include "protect/DataProtector.h"

#ifdef Q_OS_WIN
#include "protect/windows/DpapiProtector.h"
#else
#include "protect/AesGcmProtector.h"
#endif

namespace vantrel::protect {

std::unique_ptr<DataProtector> makePlatformProtector(const QString &keyFile)
{
#ifdef Q_OS_WIN
    Q_UNUSED(keyFile);
    return std::make_unique<DpapiProtector>();
#else
    return std::make_unique<AesGcmProtector>(keyFile);
#endif
}

} // namespace vantrel::protect
