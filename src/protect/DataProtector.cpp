#include "protect/DataProtector.h"

namespace vantrel::protect {

QString protectText(DataProtector &protector, const QString &clear)
{
    if (clear.isEmpty()) {
        return QString();
    }
    return protector.scheme() + u':' + QString::fromLatin1(protector.protect(clear.toUtf8()).toBase64());
}

bool isProtectedText(const DataProtector &protector, const QString &stored)
{
    return stored.startsWith(protector.scheme() + u':');
}

std::optional<QString> unprotectText(DataProtector &protector, const QString &stored)
{
    const QString prefix = protector.scheme() + u':';
    if (!stored.startsWith(prefix)) {
        return stored;
    }
    const auto sealed = QByteArray::fromBase64Encoding(
        stored.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!sealed) {
        return std::nullopt;
    }
    const auto clear = protector.unprotect(*sealed);
    if (!clear) {
        return std::nullopt;
    }
    return QString::fromUtf8(*clear);
}

} // namespace vantrel::protect
