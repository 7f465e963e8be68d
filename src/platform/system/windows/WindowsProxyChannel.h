#pragma once

#include "platform/system/ProxyChannel.h"

namespace vantrel::platform::system {

// The current user's Internet Settings, written directly and announced to
// running programs; read back with the system's "reg" tool.
class WindowsProxyChannel final : public ProxyChannel {
public:
    QCoro::Task<std::optional<bool>> startProxy(int port, QStringList bypass) override;
    QCoro::Task<std::optional<bool>> stopProxy() override;
    QCoro::Task<std::optional<bool>> isProxyApplied(int port) override;
};

} // namespace vantrel::platform::system
