#pragma once

#include <QString>

namespace vantrel::platform {

// Level of a log entry. Stands in for the records' own level until they land,
// so that the switch-over is this one header.
enum class LogLevel { debug, info, warning, error, silent };

inline QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::warning:
        return QStringLiteral("warning");
    case LogLevel::error:
        return QStringLiteral("error");
    case LogLevel::silent:
        return QStringLiteral("silent");
    }
    return QStringLiteral("info");
}

// One log entry as the client shows and keeps it; `dateTime` is the local time
// as "yyyy-MM-dd HH:mm:ss".
struct LogEntry {
    LogLevel level = LogLevel::info;
    QString payload;
    QString dateTime;

    bool operator==(const LogEntry &) const = default;

    // An entry at `level` stamped with the local time now.
    static LogEntry app(const QString &payload, LogLevel level = LogLevel::info);
    // "Log(logLevel: LogLevel.info, payload: …, dateTime: …)"
    QString toString() const;
};

} // namespace vantrel::platform
