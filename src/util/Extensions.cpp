/*
 * Answers small questions about numbers, times and texts without keeping any state that changes.
 * The time helpers rest on MicroDateTime: the comparing ones convert to local wall-clock time
 * first, the printing ones cut a prefix from its standard text. The text checks look at plain
 * prefixes and suffixes and are case-sensitive.
 */
#include "util/Extensions.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace vantrel::util {

int findInterval(const std::vector<double> &sorted, double x)
{
    if (sorted.empty() || x < sorted.front()) {
        return -1;
    }
    const int last = int(sorted.size()) - 1;
    if (x >= sorted.back()) {
        return last;
    }
    // The two checks above leave x below the last element, so the search ends before mid is last
    // and mid + 1 stays in range. With {0, 10, 20}, x = 10 gives 1.
    int lo = 0;
    int hi = last;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (sorted[mid] <= x && x < sorted[mid + 1]) {
            return mid;
        }
        if (x >= sorted[mid]) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}

QString show(const MicroDateTime &t)
{
    return t.toStandardText().left(10);
}

QString showFull(const MicroDateTime &t)
{
    return t.toStandardText().left(19);
}

bool isBeforeNow(const MicroDateTime &t)
{
    return t.toLocal().usecs < MicroDateTime::nowLocal().usecs;
}

Age lastUpdateTimeDesc(const MicroDateTime &t, const MicroDateTime &now)
{
    const qint64 ageUs = now.toLocal().usecs - t.toLocal().usecs;
    // A time in the future counts as just now.
    if (ageUs <= 0) {
        return {Age::Unit::justNow, 0};
    }
    const qint64 minutes = ageUs / (60LL * 1000000);
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    // Whole units only, with a month taken as 30 days and a year as 365: 45 days give 1 month, 364
    // days give 12 months.
    if (days >= 365) {
        return {Age::Unit::yearsAgo, days / 365};
    }
    if (days >= 30) {
        return {Age::Unit::monthsAgo, days / 30};
    }
    if (days >= 1) {
        return {Age::Unit::daysAgo, days};
    }
    if (hours >= 1) {
        return {Age::Unit::hoursAgo, hours};
    }
    if (minutes >= 1) {
        return {Age::Unit::minutesAgo, minutes};
    }
    return {Age::Unit::justNow, 0};
}

QString toMd5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isUrl(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"))
        || text.startsWith(QLatin1String("ftp://"));
}

bool isSvg(const QString &text)
{
    return text.endsWith(QLatin1String(".svg"));
}

std::optional<QByteArray> getBase64(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("base64,(.*)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || match.capturedLength(1) == 0) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        match.captured(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // One invalid character rejects the whole payload, so callers never get partly decoded bytes.
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

} // namespace vantrel::util
