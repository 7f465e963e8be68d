#include "platform/DiagnosticArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace vantrel::platform {

namespace {

const QString kMasked = QStringLiteral("<masked>");

QRegularExpression caseless(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// Credentials inside URLs (share links, proxies with user:password@host)
// must go before the e-mail rule, which would only eat their tail.
const QRegularExpression &urlUserInfo()
{
    static const QRegularExpression re = caseless(QStringLiteral(R"(([a-z][a-z0-9+.-]*://)[^\s/?#@"']+@)"));
    return re;
}

const QRegularExpression &email()
{
    static const QRegularExpression re = caseless(QStringLiteral(R"([\w.+-]+@[\w-]+(\.[\w-]+)+)"));
    return re;
}

const QRegularExpression &bearer()
{
    static const QRegularExpression re = caseless(QStringLiteral(R"(Bearer\s+[\w.+/=-]+)"));
    return re;
}

// Panel sessions (authorization, auth_data, token), subscription tokens
// (token=…) and proxy credentials (username, password, uuid, auth).
const QRegularExpression &credentialPair()
{
    static const QRegularExpression re = caseless(QStringLiteral(
        R"(((?:authorization|auth[-_]?data|access[-_]?token|token|password|passwd|secret|username|uuid|auth)["\s:=]+)([^\s"&,}]+))"));
    return re;
}

QString uriComponent(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!~*'()")));
}

// Owns a libzip handle until it is closed or given up.
struct ZipDiscard {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct SourceFree {
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

QString zipError(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

ExportResult writeZip(const QList<std::pair<QString, QByteArray>> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        return {{}, zipError(&error)};
    }
    std::unique_ptr<zip_t, ZipDiscard> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        return {{}, zipError(&error)};
    }
    // The archive now owns one reference; keep ours to read the bytes back.
    zip_source_keep(buffer.get());
    for (const auto &[name, content] : entries) {
        // libzip reads the data at close, and `entries` outlives that.
        zip_source_t *source = zip_source_buffer(
            archive.get(), content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
        if (!source || zip_file_add(archive.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            return {{}, QString::fromUtf8(zip_strerror(archive.get()))};
        }
    }
    if (zip_close(archive.get()) < 0) {
        return {{}, QString::fromUtf8(zip_strerror(archive.get()))};
    }
    archive.release();

    zip_stat_t stat;
    if (zip_source_stat(buffer.get(), &stat) < 0 || zip_source_open(buffer.get()) < 0) {
        return {{}, QString::fromUtf8(zip_error_strerror(zip_source_error(buffer.get())))};
    }
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), stat.size);
    zip_source_close(buffer.get());
    if (read != static_cast<zip_int64_t>(stat.size)) {
        return {{}, QStringLiteral("cannot read the finished archive")};
    }
    return {bytes, {}};
}

} // namespace

QList<DiagnosticArchive::File> DiagnosticArchive::readLogFiles(const QString &dir)
{
    QList<File> files;
    for (const QString &name :
        {QStringLiteral("app.log"), QStringLiteral("app.1.log"), QStringLiteral("app.2.log")}) {
        QFile file(QDir(dir).filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            files.append({name, QString::fromUtf8(file.readAll())});
        }
    }
    return files;
}

QStringList DiagnosticArchive::prepareMaskValues(const QStringList &values)
{
    QStringList kept;
    for (const QString &value : values) {
        const QString trimmed = value.trimmed();
        if (trimmed.size() > 3 && !kept.contains(trimmed)) {
            kept.append(trimmed);
        }
    }
    return kept;
}

QString DiagnosticArchive::sanitize(QString text, const QStringList &maskValues)
{
    for (const QString &value : maskValues) {
        text.replace(value, kMasked);
        const QString encoded = uriComponent(value);
        if (encoded != value) {
            text.replace(encoded, kMasked);
        }
    }
    text.replace(urlUserInfo(), u"\\1" + kMasked + u'@');
    text.replace(email(), QStringLiteral("<masked-email>"));
    text.replace(bearer(), u"Bearer " + kMasked);
    text.replace(credentialPair(), u"\\1" + kMasked);
    return text;
}

QString DiagnosticArchive::readme(const Input &input)
{
    const auto has = [&input](const QString &name) {
        return std::any_of(input.files.cbegin(), input.files.cend(),
            [&name](const File &file) { return file.name == name; });
    };
    QString text = u"Dorvik 诊断日志导出 (v" + input.version + u")\n";
    text += u"============================\n\n";
    text += u"导出时间 (UTC):  " + input.exportTime + u'\n';
    text += u"脱敏:           ✅ 已脱敏 (面板域名/订阅URL/email/token 已 mask)\n\n";
    text += u"文件说明:\n";
    if (has(QStringLiteral("app.log"))) {
        text += u"  logs/app.log       当前最新的运行日志（持久化滚动写盘）\n";
    }
    if (has(QStringLiteral("app.1.log"))) {
        text += u"  logs/app.1.log     上一份历史\n";
    }
    if (has(QStringLiteral("app.2.log"))) {
        text += u"  logs/app.2.log     再上一份\n";
    }
    text += u"  current_session.log  本次启动 in-memory 缓冲（" + QString::number(input.sessionCount)
        + u" 条）\n\n";
    text += u"客服 grep 示例:\n";
    text += u"  grep \"关键字\" logs/*.log\n";
    return text;
}

ExportResult DiagnosticArchive::build(Input input)
{
    std::sort(
        input.files.begin(), input.files.end(), [](const File &a, const File &b) { return a.name < b.name; });
    QList<std::pair<QString, QByteArray>> entries;
    for (const File &file : input.files) {
        entries.append({u"logs/" + file.name, sanitize(file.text, input.maskValues).toUtf8()});
    }
    entries.append(
        {QStringLiteral("current_session.log"), sanitize(input.sessionText, input.maskValues).toUtf8()});
    entries.append({QStringLiteral("README.txt"), readme(input).toUtf8()});
    return writeZip(entries);
}

QString DiagnosticArchive::isoUtcNow()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Microsecond precision, as the other timestamps in these files carry.
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u"000Z";
}

} // namespace vantrel::platform
