#include "platform/LogEntry.h"

#include <QDateTime>

namespace vantrel::platform {

LogEntry LogEntry::app(const QString &payload, LogLevel level)
{
    return {level, payload, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
}

QString LogEntry::toString() const
{
    return u"Log(logLevel: LogLevel." + logLevelName(level) + u", payload: " + payload + u", dateTime: "
        + dateTime + u")";
}

} // namespace vantrel::platform
