#pragma once

#include "app/AppController.h"
#include "ui/settings/SettingRow.h"

#include <QList>
#include <QWidget>

namespace vantrel::ui::settings {

// The rows of the DNS settings: the override switch, then the DNS section
// of the core settings and its fallback filter. Each watches its own field
// and writes a copy of the section with that field changed.

// Whether these DNS settings replace the profile's own.
class OverrideItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverrideItem)

public:
    explicit OverrideItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the core's DNS is on; the system's serves when off.
class StatusItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusItem)

public:
    explicit StatusItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The address and port the core's DNS listens on.
class ListenItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListenItem)

public:
    explicit ListenItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the core's DNS answers from the hosts.
class UseHostsItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UseHostsItem)

public:
    explicit UseHostsItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether it answers from the system's hosts file too.
class UseSystemHostsItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UseSystemHostsItem)

public:
    explicit UseSystemHostsItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the DNS answers with IPv6 addresses.
class IPv6Item final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IPv6Item)

public:
    explicit IPv6Item(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether DNS connections follow the rules.
class RespectRulesItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RespectRulesItem)

public:
    explicit RespectRulesItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether DNS over HTTPS prefers HTTP/3.
class PreferH3Item final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferH3Item)

public:
    explicit PreferH3Item(app::AppController &controller, QWidget *parent = nullptr);
};

// How the DNS answers, chosen in an options dialog.
class DnsModeItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DnsModeItem)

public:
    explicit DnsModeItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The range the fake addresses come from.
class FakeIpRangeItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeIpRangeItem)

public:
    explicit FakeIpRangeItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The domains that never get a fake address.
class FakeIpFilterItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeIpFilterItem)

public:
    explicit FakeIpFilterItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The servers that resolve the DNS servers' own names.
class DefaultNameserverItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DefaultNameserverItem)

public:
    explicit DefaultNameserverItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Which server answers for which domains, in a map editor.
class NameserverPolicyItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NameserverPolicyItem)

public:
    explicit NameserverPolicyItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The servers that resolve domains.
class NameserverItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NameserverItem)

public:
    explicit NameserverItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The servers asked when the answer looks wrong.
class FallbackItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FallbackItem)

public:
    explicit FallbackItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The servers that resolve the proxy servers' names.
class ProxyServerNameserverItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxyServerNameserverItem)

public:
    explicit ProxyServerNameserverItem(app::AppController &controller, QWidget *parent = nullptr);
};

// Whether the fallback filter goes by the answer's country.
class GeoipItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeoipItem)

public:
    explicit GeoipItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The country whose answers are trusted.
class GeoipCodeItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeoipCodeItem)

public:
    explicit GeoipCodeItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The site lists that always take the fallback.
class GeositeItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeositeItem)

public:
    explicit GeositeItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The address ranges whose answers are not trusted.
class IpcidrItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IpcidrItem)

public:
    explicit IpcidrItem(app::AppController &controller, QWidget *parent = nullptr);
};

// The domains that always take the fallback.
class DomainItem final : public SettingRow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DomainItem)

public:
    explicit DomainItem(app::AppController &controller, QWidget *parent = nullptr);
};

// A section of rows under its header.
class SettingSection : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingSection)

public:
    QList<SettingRow *> rows() const { return m_rows; }

protected:
    SettingSection(QList<SettingRow *> rows, i18n::TextOf title, QWidget *parent);

private:
    QList<SettingRow *> m_rows;
};

// The fifteen rows of the DNS options.
class DnsOptions final : public SettingSection {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DnsOptions)

public:
    explicit DnsOptions(app::AppController &controller, QWidget *parent = nullptr);
};

// The five rows of the fallback filter.
class FallbackFilterOptions final : public SettingSection {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FallbackFilterOptions)

public:
    explicit FallbackFilterOptions(app::AppController &controller, QWidget *parent = nullptr);
};

} // namespace vantrel::ui::settings
