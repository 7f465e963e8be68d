#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel::util {

// A wall-clock time with microsecond precision. QDateTime stops at
// milliseconds, and stored profile timestamps round-trip to the microsecond.
// A local time carries no zone: `usecs` counts wall-clock microseconds since
// 1970-01-01T00:00:00 of the local calendar. A UTC time counts from the epoch.
struct MicroDateTime {
    qint64 usecs = 0;
    bool utc = false;

    bool operator==(const MicroDateTime &) const = default;
    auto operator<=>(const MicroDateTime &) const = default;

    static MicroDateTime nowLocal();
    static MicroDateTime fromLocal(const QDateTime &local, int extraMicros = 0);

    // ISO 8601, extended form; an offset or "Z" makes the value UTC. Fractions
    // beyond microseconds (the core reports nanoseconds) are cut off.
    static std::optional<MicroDateTime> parseIso(QStringView text);

    // "2025-03-01T08:05:09.120", with three more digits when the microseconds
    // are not zero, and "Z" for a UTC value.
    QString toIso() const;
    // "2025-03-01 08:05:09.120" (three or six fraction digits), the form that
    // `show` and `showFull` take their prefixes of.
    QString toStandardText() const;

    // As a local QDateTime (milliseconds), for age computations.
    QDateTime toLocalQDateTime() const;
    MicroDateTime toLocal() const;
};

} // namespace vantrel::util
