#pragma once

#include "app/AppController.h"
#include "ui/settings/SettingRow.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

namespace vantrel::ui::settings {

// The general rows of the basic configuration: each shows one setting of
// the core or the client and writes it at once.

// The core's log level, chosen in an options dialog.
class LogLevelItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogLevelItem)

public:
    explicit LogLevelItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The TCP keep-alive interval in seconds.
class KeepAliveIntervalItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeepAliveIntervalItem)

public:
    explicit KeepAliveIntervalItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The address the delay tests ask.
class TestUrlItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TestUrlItem)

public:
    explicit TestUrlItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The five listening ports; it shows the mixed port and opens the port
// dialog, which writes them itself.
class PortItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortItem)

public:
    explicit PortItem(app::AppController &controller, QWidget *parent = nullptr);

    QCoro::Task<void> handleShowPortDialog();

private:
    app::AppController &m_controller;
};

// The hosts laid over every profile's, in a map editor shown as a full page.
class HostsItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsItem)

public:
    explicit HostsItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the core takes IPv6 traffic.
class Ipv6Item final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Ipv6Item)

public:
    explicit Ipv6Item(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the proxy listens for the local network.
class AllowLanItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AllowLanItem)

public:
    explicit AllowLanItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether delays leave out handshakes.
class UnifiedDelayItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnifiedDelayItem)

public:
    explicit UnifiedDelayItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the system resolver joins the core's name servers.
class AppendSystemDNSItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppendSystemDNSItem)

public:
    explicit AppendSystemDNSItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the core finds the process behind a connection.
class FindProcessItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindProcessItem)

public:
    explicit FindProcessItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the core dials TCP concurrently.
class TcpConcurrentItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TcpConcurrentItem)

public:
    explicit TcpConcurrentItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the geo databases load in the low-memory way.
class GeodataLoaderItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeodataLoaderItem)

public:
    explicit GeodataLoaderItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the core's control port is open.
class ExternalControllerItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExternalControllerItem)

public:
    explicit ExternalControllerItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The thirteen general rows in page order, a hairline between neighbours.
QList<QWidget *> generalItems(app::AppController &controller);

// The keep-alive interval's check: a decimal whole number, any sign.
std::optional<QString> keepAliveIntervalError(const QString &text);
// The test address's check: it begins with http, https or ftp and "://".
std::optional<QString> testUrlError(const QString &text);

} // namespace vantrel::ui::settings
