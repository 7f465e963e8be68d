#pragma once

#include "model/Enums.h"

#include <QString>

namespace vantrel::platform {

using LogLevel = model::LogLevel;

// One log entry as the client shows and keeps it: the records' log entry in
// shape and names, standing in for it until it lands, so that switching over
// touches only this header.
struct LogEntry {
    LogLevel logLevel = LogLevel::info;
    QString payload;
    // Local time, "yyyy-MM-dd HH:mm:ss".
    QString dateTime;

    bool operator==(const LogEntry &) const = default;

    // An info entry stamped with the local time now.
    static LogEntry app(const QString &payload);
};

inline QString logLevelName(LogLevel level)
{
    return model::enumQtText(level);
}

// "Log(logLevel: LogLevel.info, payload: …, dateTime: …)"
QString printForm(const LogEntry &entry);

} // namespace vantrel::platform
