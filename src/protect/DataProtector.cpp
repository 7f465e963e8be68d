#include "protect/DataProtector.h"

#include <QDir>

#include <mutex>

namespace vantrel::protect {

namespace {

std::mutex g_mutex;
std::unique_ptr<DataProtector> g_protector;

QString defaultKeyFile()
{
    const QString appData = qEnvironmentVariable("APPDATA", QDir::homePath());
    return QDir(appData).filePath(QStringLiteral("Dorvik/user.key"));
}

} // namespace

DataProtector &dataProtector()
{
    std::lock_guard lock(g_mutex);
    if (!g_protector) {
        g_protector = makePlatformProtector(defaultKeyFile());
    }
    return *g_protector;
}

void installDataProtector(std::unique_ptr<DataProtector> protector)
{
    std::lock_guard lock(g_mutex);
    g_protector = std::move(protector);
}

QString protectText(const QString &clear)
{
    if (clear.isEmpty()) {
        return QString();
    }
    DataProtector &p = dataProtector();
    return p.scheme() + u':' + QString::fromLatin1(p.protect(clear.toUtf8()).toBase64());
}

bool isProtectedText(const QString &stored)
{
    return stored.startsWith(dataProtector().scheme() + u':');
}

std::optional<QString> unprotectText(const QString &stored)
{
    DataProtector &p = dataProtector();
    const QString prefix = p.scheme() + u':';
    if (!stored.startsWith(prefix)) {
        return stored;
    }
    const auto sealed = QByteArray::fromBase64Encoding(
        stored.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!sealed) {
        return std::nullopt;
    }
    const auto clear = p.unprotect(*sealed);
    if (!clear) {
        return std::nullopt;
    }
    return QString::fromUtf8(*clear);
}

} // namespace vantrel::protect
