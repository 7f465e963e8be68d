#pragma once

#include "ui/dashboard/widgets/DashboardCard.h"

#include <QString>

#include <QCoroTask>

#include <functional>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::kit {
class Switch;
}

namespace vantrel::ui::dashboard {

class CardText;

// Builds one settings row for an options sheet.
using OptionRowBuilder = std::function<QWidget *(QWidget *parent)>;

// The settings rows the options sheets hold. They belong to the settings
// screen, so whoever places the cards hands them in; an empty builder
// leaves its row out.
struct OptionRows {
    OptionRowBuilder tunItem;
    OptionRowBuilder tunStackItem;
    OptionRowBuilder systemProxyItem;
    OptionRowBuilder bypassDomainItem;
    OptionRowBuilder vpnItem;
    OptionRowBuilder vpnSystemProxyItem;
};

// The options sheets: one untitled section of rows under the sheet's
// title. Each completes when the sheet closes.
QCoro::Task<void> showTunOptions(QWidget *context, OptionRows rows);
QCoro::Task<void> showSystemProxyOptions(QWidget *context, OptionRows rows);
QCoro::Task<void> showVpnOptions(QWidget *context, OptionRows rows);

// A card with one switch and its options: "Options" on the left, the
// switch on the right; a press on the card opens the options sheet. The
// switch shows the stored flag and stores what the user sets.
class QuickSwitchCard : public DashboardCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickSwitchCard)

public:
    kit::Switch *switchControl() const { return m_switch; }
    CardText *optionsText() const { return m_options; }

protected:
    // `store` writes the user's new value; the owner calls showValue with
    // the stored one, now and after every change.
    QuickSwitchCard(CardHeading heading, std::function<void(bool)> store, std::function<void()> openOptions,
        QWidget *parent);
    void showValue(bool on);

private:
    kit::Switch *m_switch;
    CardText *m_options;
    std::function<void(bool)> m_store;
    bool m_value = false;
};

// TUN mode.
class TUNButton final : public QuickSwitchCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUNButton)

public:
    TUNButton(app::AppController &controller, OptionRows rows, QWidget *parent = nullptr);
};

// The system proxy.
class SystemProxyButton final : public QuickSwitchCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemProxyButton)

public:
    SystemProxyButton(app::AppController &controller, OptionRows rows, QWidget *parent = nullptr);
};

// The VPN.
class VpnButton final : public QuickSwitchCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VpnButton)

public:
    VpnButton(app::AppController &controller, OptionRows rows, QWidget *parent = nullptr);
};

} // namespace vantrel::ui::dashboard
