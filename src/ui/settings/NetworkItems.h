#pragma once

#include "app/AppController.h"
#include "ui/settings/SettingRow.h"

#include <QWidget>

namespace vantrel::ui::settings {

// The rows of the network settings, also shown by the dashboard's
// system-proxy and VPN sheets. Each watches one value and writes it at once.

// The system proxy switch.
class SystemProxyItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemProxyItem)

public:
    explicit SystemProxyItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The hosts and addresses that bypass the system proxy, in a list editor.
class BypassDomainItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BypassDomainItem)

public:
    explicit BypassDomainItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The TUN switch. It shows the stored wish; whether TUN runs is the core
// manager's decision.
class TUNItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUNItem)

public:
    explicit TUNItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The TUN network stack, chosen in an options dialog.
class TunStackItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TunStackItem)

public:
    explicit TunStackItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The VPN switch of the VPN sheet.
class VPNItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VPNItem)

public:
    explicit VPNItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The VPN's own system proxy switch.
class VpnSystemProxyItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VpnSystemProxyItem)

public:
    explicit VpnSystemProxyItem(app::AppController &controller, QWidget *parent = nullptr);
};

} // namespace vantrel::ui::settings
