#pragma once

#include "protect/DataProtector.h"

namespace vantrel::protect {

// AES-256-GCM with a random per-user key in a file only the user can read.
// The key is created on first use; the file is never rewritten afterwards,
// since a new key would make every stored secret unreadable.
class AesGcmProtector final : public DataProtector {
public:
    explicit AesGcmProtector(QString keyFile);

    QString scheme() const override { return QStringLiteral("vp1"); }
    QByteArray protect(const QByteArray &clear) override;
    std::optional<QByteArray> unprotect(const QByteArray &sealed) override;

private:
    QByteArray key();

    QString m_keyFile;
    QByteArray m_key;
};

} // namespace vantrel::protect
