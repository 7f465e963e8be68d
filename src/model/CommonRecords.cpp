/*
 * Supplies the behaviour of the shared records: filtering logs and connections, building display
 * texts, picking a group's current proxy, ordering delays and reading IP lookup replies. The list
 * methods leave their state untouched and return copies in the original order. The three IpInfo
 * readers differ only in the country key they hand to one common function. Lookups by name or id
 * return a pointer into the caller's container, or null when nothing matches.
 */
#include "model/CommonRecords.h"

#include "util/TrafficFormat.h"
#include "util/Utils.h"

#include <cmath>

namespace vantrel::model {

QString Log::nowText()
{
    return util::showFull(util::MicroDateTime::nowLocal());
}

Log Log::app(const QString &text)
{
    return Log {LogLevel::info, text, nowText()};
}

std::vector<Log> LogsState::list() const
{
    if (query.isEmpty() && keywords.isEmpty()) {
        return logs;
    }
    const QString q = query.toLower();
    std::vector<Log> out;
    for (const Log &log : logs) {
        const QString levelName = QString::fromStdString(enumName(log.logLevel));
        const bool levelPicked = std::all_of(
            keywords.begin(), keywords.end(), [&levelName](const QString &k) { return k == levelName; });
        // An empty query is contained in every text and all_of is true for an empty list, so
        // either filter works without the other.
        if (levelPicked && (log.payload.toLower().contains(q) || levelName.contains(q))) {
            out.push_back(log);
        }
    }
    return out;
}

QString TrackerInfo::desc() const
{
    // Leaving out empty parts keeps a stray slash from the text: with no host, the destination IP
    // follows "://" directly.
    QStringList address;
    for (const QString &part : {metadata.host, metadata.destinationIP}) {
        if (!part.isEmpty()) {
            address.push_back(part);
        }
    }
    return metadata.network + QStringLiteral("://") + address.join(u'/') + u':' + metadata.destinationPort;
}

QString TrackerInfo::progressText() const
{
    QString text = metadata.process;
    // A uid of 0 counts as not known and adds nothing; with an empty process name and uid 1000 the
    // text is "(1000)".
    if (metadata.uid != 0) {
        text += u'(' + QString::number(metadata.uid) + u')';
    }
    return text.trimmed();
}

std::vector<TrackerInfo> TrackerInfosState::list() const
{
    if (query.isEmpty() && keywords.isEmpty()) {
        return trackerInfos;
    }
    // A query of blanks alone passes the shortcut above but is empty after trimming, so it then
    // matches every entry.
    const QString q = query.toLower().trimmed();
    std::vector<TrackerInfo> out;
    for (const TrackerInfo &info : trackerInfos) {
        // Every keyword must equal a chain entry or the process name exactly, case included, while
        // the query below ignores case and accepts parts of a text.
        const bool picked = std::all_of(keywords.begin(), keywords.end(),
            [&info](const QString &k) { return info.chains.contains(k) || info.metadata.process == k; });
        if (!picked) {
            continue;
        }
        const bool matches = info.metadata.network.toLower().contains(q)
            || info.metadata.host.toLower().contains(q) || info.metadata.destinationIP.toLower().contains(q)
            || info.metadata.process.toLower().contains(q)
            || info.chains.join(QString()).toLower().contains(q);
        if (matches) {
            out.push_back(info);
        }
    }
    return out;
}

QString Traffic::speedText() const
{
    return QStringLiteral("↑ ") + util::traffic(up).show() + QStringLiteral("/s   ↓ ")
        + util::traffic(down).show() + QStringLiteral("/s");
}

QString Traffic::desc() const
{
    return util::traffic(up).show() + QStringLiteral(" ↑ ") + util::traffic(down).show()
        + QStringLiteral(" ↓");
}

QString FileInfo::desc(
    const util::MicroDateTime &now, const std::function<QString(const util::Age &)> &ageText) const
{
    return util::traffic(double(size)).show() + QStringLiteral("  ·  ")
        + ageText(util::lastUpdateTimeDesc(lastModified, now));
}

QString Group::getCurrentSelectedName(const QString &proxyName) const
{
    // For computed types the core's choice wins and proxyName is only the fallback; for the others
    // a non-empty proxyName wins over now.
    if (isComputedSelected(type)) {
        return now && !now->isEmpty() ? *now : proxyName;
    }
    if (!proxyName.isEmpty()) {
        return proxyName;
    }
    return now.value_or(QString());
}

// The first match wins. The pointer refers to an element of groups, so it must not be used after
// that list is changed or destroyed.
const Group *getGroup(const QList<Group> &groups, const QString &name)
{
    for (const Group &g : groups) {
        if (g.name == name) {
            return &g;
        }
    }
    return nullptr;
}

int DelayState::compareTo(const DelayState &other) const
{
    // Ranks positive delays 0, zero 1 and negative ones 2. Thus 120 against 0 gives 0 - 1 = -1 and
    // sorts first, and 0 comes before -1; within a rank the smaller number leads, so 80 comes
    // before 120.
    const auto delayClass = [](qint64 d) { return d > 0 ? 0 : (d == 0 ? 1 : 2); };
    const int a = delayClass(delay);
    const int b = delayClass(other.delay);
    if (a != b) {
        return a - b;
    }
    return delay < other.delay ? -1 : (delay > other.delay ? 1 : 0);
}

namespace {

IpInfo readIpInfo(const Json &j, const char *countryKey)
{
    if (!j.is_object()) {
        throw FormatError("invalid json");
    }
    const auto ip = j.find("ip");
    const auto country = j.find(countryKey);
    // The end checks must come first, since the iterators may be dereferenced only when both keys
    // exist.
    if (ip == j.end() || country == j.end() || !ip->is_string() || !country->is_string()) {
        throw FormatError("invalid json");
    }
    return IpInfo {detail::toQString(ip->get_ref<const Json::string_t &>()),
        detail::toQString(country->get_ref<const Json::string_t &>())};
}

} // namespace

IpInfo IpInfo::fromCountryJson(const Json &j)
{
    return readIpInfo(j, "country");
}

IpInfo IpInfo::fromCountryCodeJson(const Json &j)
{
    return readIpInfo(j, "country_code");
}

IpInfo IpInfo::fromCcJson(const Json &j)
{
    return readIpInfo(j, "cc");
}

// Each call makes a new id, so two scripts with the same label and content still compare unequal.
Script Script::create(const QString &label, const QString &content)
{
    return Script {util::Utils::uuidV4(), label, content};
}

const Script *getScript(const std::vector<Script> &scripts, const std::optional<QString> &id)
{
    if (!id) {
        return nullptr;
    }
    for (const Script &s : scripts) {
        if (s.id == *id) {
            return &s;
        }
    }
    return nullptr;
}

} // namespace vantrel::model
