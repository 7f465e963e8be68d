#include "platform/windows/LoopbackPeer.h"

#include "win32/Win32Layer.h"

#include <QDir>

namespace vantrel::platform {

namespace {

// The name the installer registers the helper service under; the installer sits above this
// layer.
constexpr const wchar_t *kHelperService = L"DorvikHelperService";

} // namespace

bool loopbackPeerIsExpected(quint16 serverPort, const QHostAddress &peerAddress, quint16 peerPort,
    std::optional<qint64> pid, const std::optional<QString> &executable)
{
    win32::AddressBytes address;
    if (peerAddress.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ipv4 = peerAddress.toIPv4Address();
        address = {static_cast<unsigned char>(ipv4 >> 24), static_cast<unsigned char>(ipv4 >> 16),
            static_cast<unsigned char>(ipv4 >> 8), static_cast<unsigned char>(ipv4)};
    } else if (peerAddress.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR ipv6 = peerAddress.toIPv6Address();
        address.assign(ipv6.c, ipv6.c + 16);
    }
    std::optional<std::uint32_t> process;
    if (pid) {
        process = static_cast<std::uint32_t>(*pid);
    }
    std::optional<std::wstring> program;
    if (executable) {
        program = QDir::toNativeSeparators(*executable).toStdWString();
    }
    return win32::peerIsExpected(serverPort, address, peerPort, process, program, kHelperService);
}

} // namespace vantrel::platform
