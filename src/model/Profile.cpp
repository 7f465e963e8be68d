/*
 * Reads subscription figures from header text or from the core's JSON, makes new profiles, decides
 * when one is due for an update and finds one by id. The two readers differ in strictness: the
 * header reader turns what it cannot read into 0, while the core reader throws a ReadError that
 * names the key. A profile's own JSON form comes from the field table beside its declaration, so
 * reading and writing share one list of keys.
 */
#include "model/Profile.h"

#include <QDateTime>

namespace vantrel::model {

namespace {

// An optional sign, then decimal digits or "0x" and hex digits; blanks around
// it are ignored. Anything else, or a value outside 64 bits, is no value.
std::optional<qint64> parseHeaderInteger(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    // The sign is already off, so "-0x10" is read as hex and gives -16.
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    // One sign was taken off above. A second one, as in "+-5" or "0x+5", makes the text no number
    // even where the conversion would accept it.
    if (!ok || text.startsWith(u'+') || text.startsWith(u'-')) {
        return std::nullopt;
    }
    // The negative side reaches one further: 9223372036854775808 is accepted after a minus sign
    // and refused without one.
    const qulonglong limit = negative ? qulonglong(std::numeric_limits<qint64>::max()) + 1
                                      : qulonglong(std::numeric_limits<qint64>::max());
    if (magnitude > limit) {
        return std::nullopt;
    }
    // The subtraction wraps in unsigned arithmetic, so even the smallest qint64 comes out without
    // a signed overflow.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

} // namespace

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<QString> &header)
{
    SubscriptionInfo info;
    if (!header) {
        return info;
    }
    util::OrderedMap<std::optional<qint64>> values;
    for (const QString &rawPiece : header->split(u';')) {
        const QString piece = rawPiece.trimmed();
        if (piece.isEmpty() || !piece.contains(u'=')) {
            continue;
        }
        // The check for "=" guarantees a second part. For "total=" it is empty, which parses to no
        // value and ends as 0.
        const QStringList parts = piece.split(u'=');
        values.insertOrAssign(parts[0], parseHeaderInteger(parts[1]));
    }
    const auto take = [&values](const char *key) {
        // A null pointer means the key was absent, an empty optional that its value was
        // unreadable; both give 0.
        const auto *v = values.find(QString::fromLatin1(key));
        return v && *v ? **v : 0;
    };
    info.upload = take("upload");
    info.download = take("download");
    info.total = take("total");
    info.expire = take("expire");
    return info;
}

std::optional<SubscriptionInfo> SubscriptionInfo::formCore(const Json &j)
{
    if (j.is_null()) {
        // Null gives no figures at all, while an empty object gives a record of zeros.
        return std::nullopt;
    }
    requireObject(j);
    SubscriptionInfo info;
    const std::pair<const char *, qint64 SubscriptionInfo::*> keys[] = {
        {"Upload", &SubscriptionInfo::upload},
        {"Download", &SubscriptionInfo::download},
        {"Total", &SubscriptionInfo::total},
        {"Expire", &SubscriptionInfo::expire},
    };
    for (const auto &[key, member] : keys) {
        const auto it = j.find(key);
        if (it == j.end() || it->is_null()) {
            continue;
        }
        try {
            info.*member = Codec<qint64>::read(*it);
        } catch (const ReadError &e) {
            // Adds the key to the error's path, so the message says which figure was wrong.
            throw e.under(key);
        }
    }
    return info;
}

bool Profile::isStorableId(const QString &id)
{
    // The empty check is needed because all_of holds for an empty text. Comparing with '0' and '9'
    // keeps out the digits of other scripts, which QChar::isDigit would accept.
    return !id.isEmpty()
        && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

Profile Profile::normal(const std::optional<QString> &label, const QString &url,
    const std::function<bool(const QString &)> &isTaken)
{
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    QString id = QString::number(ms);
    while (isTaken && isTaken(id)) {
        id = QString::number(++ms);
    }
    Profile p;
    p.id = id;
    p.label = label;
    p.url = url;
    return p;
}

bool Profile::isDueForUpdate(const util::MicroDateTime &now) const
{
    if (!autoUpdate || url.isEmpty()) {
        return false;
    }
    if (!lastUpdateDate) {
        return true;
    }
    // The comparison is strict: an update exactly one interval old is not yet due, one microsecond
    // more makes it due.
    return lastUpdateDate->toLocal().usecs + autoUpdateDuration < now.toLocal().usecs;
}

Profile Profile::fromJson(const Json &j)
{
    return readRecord<Profile>(j);
}

Json Profile::toJson() const
{
    return writeRecord(*this);
}

// The pointer leads into the caller's list and is good only while that list stays alive and
// unchanged. Null means no id was given or none matched.
const Profile *getProfile(const QList<Profile> &profiles, const std::optional<QString> &id)
{
    if (!id) {
        return nullptr;
    }
    for (const Profile &p : profiles) {
        if (p.id == *id) {
            return &p;
        }
    }
    return nullptr;
}

} // namespace vantrel::model
