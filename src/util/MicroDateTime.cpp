/*
 * Converts between wall-clock microsecond counts, ISO text and QDateTime. Parsing and local
 * construction both build the count from a date and a time of day; printing splits it back into
 * the two. The utc flag says which clock the count follows and takes part in comparisons, so two
 * values are brought to the same clock with toLocal before they are compared. QDateTime carries
 * milliseconds, so the microsecond remainder travels beside it.
 */
#include "util/MicroDateTime.h"

#include <QTimeZone>

#include <chrono>

namespace vantrel::util {

namespace {

constexpr qint64 kUsPerDay = 86400LL * 1000000LL;
const QDate kEpochDate(1970, 1, 1);

qint64 wallClockUsecs(const QDate &date, const QTime &time, int extraMicros)
{
    // Days are counted on the calendar, so no zone or daylight-saving shift enters the result:
    // 1970-01-02 00:00:01 gives 86401000000.
    return kEpochDate.daysTo(date) * kUsPerDay + qint64(time.msecsSinceStartOfDay()) * 1000 + extraMicros;
}

void splitUsecs(qint64 usecs, QDate &date, qint64 &usOfDay)
{
    qint64 days = usecs / kUsPerDay;
    usOfDay = usecs % kUsPerDay;
    // Division truncates toward zero, so a time before 1970 needs moving to the previous day: -1
    // becomes day -1 with 86399999999 left, the last microsecond of 1969-12-31.
    if (usOfDay < 0) {
        usOfDay += kUsPerDay;
        --days;
    }
    date = kEpochDate.addDays(days);
}

int digitsValue(QStringView s)
{
    int v = 0;
    for (QChar c : s) {
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

bool allDigits(QStringView s)
{
    for (QChar c : s) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    // An empty view is no number, which also rejects a field cut off by the end of the text.
    return !s.isEmpty();
}

} // namespace

MicroDateTime MicroDateTime::nowLocal()
{
    const auto now = std::chrono::system_clock::now();
    const qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(us / 1000);
    return fromLocal(local, int(us % 1000));
}

MicroDateTime MicroDateTime::fromLocal(const QDateTime &local, int extraMicros)
{
    const QDateTime l = local.toLocalTime();
    return {wallClockUsecs(l.date(), l.time(), extraMicros), false};
}

std::optional<MicroDateTime> MicroDateTime::parseIso(QStringView text)
{
    // Date part: YYYY-MM-DD, then "T" or a blank, then HH:MM[:SS[.frac]].
    if (text.size() < 16 || text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u' ')
        || text[13] != u':') {
        return std::nullopt;
    }
    if (!allDigits(text.mid(0, 4)) || !allDigits(text.mid(5, 2)) || !allDigits(text.mid(8, 2))
        || !allDigits(text.mid(11, 2)) || !allDigits(text.mid(14, 2))) {
        return std::nullopt;
    }
    const QDate date(digitsValue(text.mid(0, 4)), digitsValue(text.mid(5, 2)), digitsValue(text.mid(8, 2)));
    const int hour = digitsValue(text.mid(11, 2));
    const int minute = digitsValue(text.mid(14, 2));
    int second = 0;
    int micros = 0;
    qsizetype pos = 16;
    if (pos < text.size() && text[pos] == u':') {
        if (!allDigits(text.mid(pos + 1, 2))) {
            return std::nullopt;
        }
        second = digitsValue(text.mid(pos + 1, 2));
        pos += 3;
        if (pos < text.size() && (text[pos] == u'.' || text[pos] == u',')) {
            ++pos;
            const qsizetype start = pos;
            while (pos < text.size() && text[pos].isDigit()) {
                ++pos;
            }
            if (pos == start) {
                return std::nullopt;
            }
            // Padded on the right because these are decimal places: ".5" becomes 500000, and
            // ".123456789" becomes 123456.
            QString frac = text.mid(start, std::min<qsizetype>(pos - start, 6)).toString();
            while (frac.size() < 6) {
                frac.append(u'0');
            }
            micros = digitsValue(frac);
        }
    }
    const QTime time(hour, minute, second);
    // Catches numbers that are digits but no real date or time, such as month 13 or 25:00.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    qint64 wall = wallClockUsecs(date, time, micros);
    const QStringView zone = text.mid(pos);
    if (zone.isEmpty()) {
        return MicroDateTime {wall, false};
    }
    if (zone == u"Z" || zone == u"z") {
        return MicroDateTime {wall, true};
    }
    if ((zone[0] == u'+' || zone[0] == u'-') && zone.size() >= 3) {
        const QStringView hh = zone.mid(1, 2);
        QStringView mm = zone.mid(3);
        // The minutes may follow with or without a colon or be missing: +08, +0800 and +08:00 mean
        // the same.
        if (mm.startsWith(u':')) {
            mm = mm.mid(1);
        }
        if (!allDigits(hh) || (!mm.isEmpty() && (mm.size() != 2 || !allDigits(mm)))) {
            return std::nullopt;
        }
        const qint64 offsetMin = digitsValue(hh) * 60 + (mm.isEmpty() ? 0 : digitsValue(mm));
        const qint64 sign = zone[0] == u'+' ? 1 : -1;
        // An offset ahead of UTC is subtracted: 10:00+02:00 becomes 08:00 UTC, and 10:00-05:30
        // becomes 15:30.
        wall -= sign * offsetMin * 60 * 1000000;
        return MicroDateTime {wall, true};
    }
    return std::nullopt;
}

QString MicroDateTime::toStandardText() const
{
    QDate date;
    qint64 usOfDay = 0;
    splitUsecs(usecs, date, usOfDay);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(usOfDay / 1000));
    const int micros = int(usOfDay % 1000);
    QString out
        = date.toString(QStringLiteral("yyyy-MM-dd ")) + time.toString(QStringLiteral("HH:mm:ss.zzz"));
    // Zero-padded to three places so that the digits extend the milliseconds: 120 ms and 7 µs read
    // .120007.
    if (micros != 0) {
        out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    return out;
}

QString MicroDateTime::toIso() const
{
    QString out = toStandardText();
    out[10] = u'T';
    if (utc) {
        out += u'Z';
    }
    return out;
}

MicroDateTime MicroDateTime::toLocal() const
{
    if (!utc) {
        return *this;
    }
    const QDateTime asUtc = QDateTime::fromMSecsSinceEpoch(usecs / 1000, QTimeZone::utc());
    // The remainder has the sign of usecs, so adding it back after the conversion is right for
    // times before 1970 too.
    return fromLocal(asUtc, int(usecs % 1000));
}

QDateTime MicroDateTime::toLocalQDateTime() const
{
    if (utc) {
        return QDateTime::fromMSecsSinceEpoch(usecs / 1000, QTimeZone::utc()).toLocalTime();
    }
    QDate date;
    qint64 usOfDay = 0;
    splitUsecs(usecs, date, usOfDay);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(usOfDay / 1000)));
}

} // namespace vantrel::util
