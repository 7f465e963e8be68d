#include "protect/windows/DpapiProtector.h"

#include "win32/Win32Layer.h"

namespace vantrel::protect {

namespace {

QByteArray bytes(const win32::Bytes &data)
{
    return {reinterpret_cast<const char *>(data.data()), qsizetype(data.size())};
}

win32::Bytes blob(const QByteArray &data)
{
    return {data.begin(), data.end()};
}

} // namespace

QByteArray DpapiProtector::protect(const QByteArray &clear)
{
    // Win32Error is a runtime_error, as the contract asks.
    return bytes(win32::protectForUser(blob(clear)));
}

std::optional<QByteArray> DpapiProtector::unprotect(const QByteArray &sealed)
{
    const auto opened = win32::unprotectForUser(blob(sealed));
    if (!opened) {
        return std::nullopt;
    }
    return bytes(*opened);
}

} // namespace vantrel::protect
