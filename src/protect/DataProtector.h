#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel::protect {

// The operating system's per-user data protection: bytes protected here can
// only be read back by the same user on the same machine.
class DataProtector {
public:
    virtual ~DataProtector() = default;
    // Scheme tag written in front of the stored form, so that protected
    // values can be told apart from clear ones of older versions.
    virtual QString scheme() const = 0;
    // Throws std::runtime_error when protection is impossible; a secret is
    // never stored in the clear as a fallback.
    virtual QByteArray protect(const QByteArray &clear) = 0;
    virtual std::optional<QByteArray> unprotect(const QByteArray &sealed) = 0;
};

// The protector of this platform: the system's per-user protection on
// Windows, elsewhere AES-256-GCM with a random per-user key kept in
// `keyFile` (mode 0600).
std::unique_ptr<DataProtector> makePlatformProtector(const QString &keyFile);

// Stored text of a secret: "<scheme>:" followed by Base64; the empty text
// stays empty.
QString protectText(DataProtector &protector, const QString &clear);
// A stored text without a known scheme prefix is a clear value written by an
// older version and is returned as it is. A protected value that cannot be
// opened (another user's, a lost key) gives nothing.
std::optional<QString> unprotectText(DataProtector &protector, const QString &stored);
bool isProtectedText(const DataProtector &protector, const QString &stored);

} // namespace vantrel::protect
