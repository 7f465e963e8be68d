/*
 * Stamps info entries with the local time to the second and prints an entry on one line, its level
 * through the records' enum printer.
 */
#include "platform/LogEntry.h"

#include <QDateTime>

namespace vantrel::platform {

LogEntry LogEntry::app(const QString &payload)
{
    return {LogLevel::info, payload,
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
}

QString printForm(const LogEntry &entry)
{
    return u"Log(logLevel: " + model::enumPrint(entry.logLevel) + u", payload: " + entry.payload
        + u", dateTime: " + entry.dateTime + u")";
}

} // namespace vantrel::platform
