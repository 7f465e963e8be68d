#include "platform/windows/LoopbackPeer.h"

#include "win32/Win32Layer.h"

#include <QDir>

namespace vantrel::platform {

namespace {

// The name the installer registers the helper service under; the installer sits above this
// layer.
constexpr const wchar_t *kHelperService = L"DorvikHelperService";

} // namespace

bool loopbackPeerIsExpected(quint16 serverPort, const QByteArray &peerAddress, quint16 peerPort,
    std::optional<qint64> pid, const std::optional<QString> &executable)
{
    const win32::AddressBytes address(peerAddress.begin(), peerAddress.end());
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
