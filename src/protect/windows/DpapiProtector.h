#pragma once

#include "protect/DataProtector.h"

namespace vantrel::protect {

// The Windows data-protection service of the signed-in user.
class DpapiProtector final : public DataProtector {
public:
    QString scheme() const override { return QStringLiteral("dpapi"); }
    QByteArray protect(const QByteArray &clear) override;
    std::optional<QByteArray> unprotect(const QByteArray &sealed) override;
};

} // namespace vantrel::protect
