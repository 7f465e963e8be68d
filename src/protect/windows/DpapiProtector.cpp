#include "protect/windows/DpapiProtector.h"

#include <windows.h>

#include <dpapi.h>

#include <stdexcept>

namespace vantrel::protect {

namespace {

QByteArray takeBlob(DATA_BLOB &blob)
{
    QByteArray out(reinterpret_cast<const char *>(blob.pbData), int(blob.cbData));
    LocalFree(blob.pbData);
    return out;
}

} // namespace

QByteArray DpapiProtector::protect(const QByteArray &clear)
{
    QByteArray input = clear; // the API takes a mutable blob
    DATA_BLOB in {DWORD(input.size()), reinterpret_cast<BYTE *>(input.data())};
    DATA_BLOB out {};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        throw std::runtime_error("CryptProtectData failed");
    }
    return takeBlob(out);
}

std::optional<QByteArray> DpapiProtector::unprotect(const QByteArray &sealed)
{
    QByteArray input = sealed;
    DATA_BLOB in {DWORD(input.size()), reinterpret_cast<BYTE *>(input.data())};
    DATA_BLOB out {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    return takeBlob(out);
}

} // namespace vantrel::protect
