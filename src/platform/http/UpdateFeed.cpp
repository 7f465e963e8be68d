#include "platform/http/UpdateFeed.h"

#include "model/CommonRecords.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace vantrel::platform::http {

using model::FormatError;
using model::Json;

namespace {

std::optional<qint64> parseInteger(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 versionPart(const QString &part, const QString &version)
{
    const auto value = parseInteger(part);
    if (!value) {
        throw FormatError("version \"" + version.toStdString() + "\" has a part that is not a number: \""
            + part.toStdString() + "\"");
    }
    return *value;
}

struct VersionParts {
    qint64 numbers[3] = {0, 0, 0};
    qint64 build = 0;
};

VersionParts readVersion(const QString &version)
{
    VersionParts parts;
    const QStringList plus = version.split(u'+');
    const QStringList dotted = plus.front().split(u'.');
    for (qsizetype i = 0; i < 3; ++i) {
        // The major number must be there; a missing minor or patch counts as 0.
        if (i == 0 || i < dotted.size()) {
            parts.numbers[i] = versionPart(dotted.value(i), version);
        }
    }
    if (plus.size() > 1) {
        parts.build = versionPart(plus[1], version);
    }
    return parts;
}

int compareNumbers(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

QString textForm(const Json &value)
{
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

// A text value, or none when absent or null; anything else is a format error.
std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw FormatError(
            std::string("\"") + key + "\" is a " + jsonTypeName(*it).toStdString() + ", not a text");
    }
    return QString::fromStdString(it->get<std::string>());
}

Json valueOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

} // namespace

QString jsonTypeName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object:
        return QStringLiteral("object");
    case Json::value_t::array:
        return QStringLiteral("list");
    case Json::value_t::string:
        return QStringLiteral("text");
    case Json::value_t::boolean:
        return QStringLiteral("boolean");
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        return QStringLiteral("number");
    }
}

int compareVersions(const QString &a, const QString &b)
{
    const VersionParts left = readVersion(a);
    const VersionParts right = readVersion(b);
    for (int i = 0; i < 3; ++i) {
        if (const int order = compareNumbers(left.numbers[i], right.numbers[i]); order != 0) {
            return order;
        }
    }
    return compareNumbers(left.build, right.build);
}

QString normalizeUpdateDownloadUrl(const Json &value)
{
    const QString text = textForm(value).trimmed();
    if (text.isEmpty()) {
        return {};
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) {
        return {};
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return {};
    }
    if (url.host().trimmed().isEmpty()) {
        return {};
    }
    return url.toString();
}

int normalizeForceUpdateValue(const Json &value)
{
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? (value.get<std::uint64_t>() == 1 ? 1 : 0)
                                          : (value.get<std::int64_t>() == 1 ? 1 : 0);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) && std::trunc(number) == 1.0 ? 1 : 0;
    }
    if (value.is_boolean()) {
        return 0;
    }
    return parseInteger(textForm(value).trimmed()) == 1 ? 1 : 0;
}

bool shouldForceUpdate(const Json &record)
{
    if (!record.is_object()) {
        return false;
    }
    return normalizeForceUpdateValue(valueOf(record, "force_update")) == 1
        && !normalizeUpdateDownloadUrl(valueOf(record, "download_url")).isEmpty();
}

UpdateCheck evaluateUpdateFeed(const Json &feed, const QString &currentVersion)
{
    qDebug().noquote() << "[Update] Platform: windows";
    std::optional<QString> version;
    std::optional<QString> body;
    Json downloadUrl;
    const Json platforms = valueOf(feed, "platforms");
    if (platforms.is_object() && platforms.contains("windows")) {
        const Json &entry = platforms.at("windows");
        if (!entry.is_object()) {
            const QString type = jsonTypeName(entry);
            qDebug().noquote() << "[Update] Invalid platform-specific payload type:" << type;
            return UpdateCheck::failed(u"the feed's windows entry is a " + type + u", not an object");
        }
        version = optionalText(entry, "version");
        body = optionalText(entry, "body");
        downloadUrl = valueOf(entry, "download_url");
        if (downloadUrl.is_null()) {
            downloadUrl = valueOf(feed, "download_url");
        }
        qDebug().noquote() << "[Update] Using platform-specific version:"
                           << version.value_or(QStringLiteral("null"));
    } else {
        version = optionalText(feed, "version");
        body = optionalText(feed, "body");
        downloadUrl = valueOf(feed, "download_url");
        qDebug().noquote() << "[Update] Using global version:" << version.value_or(QStringLiteral("null"));
    }
    const int force = feed.contains("force_update") ? normalizeForceUpdateValue(feed.at("force_update")) : 0;
    if (!version) {
        qDebug().noquote() << "[Update] Remote version is null";
        return UpdateCheck::failed(QStringLiteral("the feed names no version"));
    }
    qDebug().noquote() << "[Update] Current version:" << currentVersion << ", Remote version:" << *version;
    QString offered = *version;
    offered.remove(u'v');
    const bool newer = compareVersions(offered, currentVersion) > 0;
    qDebug().noquote() << "[Update] Has update:" << (newer ? "true" : "false");
    if (!newer) {
        return UpdateCheck::upToDate();
    }
    UpdateCheck check {UpdateCheck::Outcome::update, Json::object(), {}};
    check.record["tag_name"] = QString(u'v' + *version).toStdString();
    check.record["version"] = version->toStdString();
    check.record["body"] = body.value_or(QString()).toStdString();
    check.record["download_url"] = normalizeUpdateDownloadUrl(downloadUrl).toStdString();
    check.record["force_update"] = force;
    return check;
}

} // namespace vantrel::platform::http
