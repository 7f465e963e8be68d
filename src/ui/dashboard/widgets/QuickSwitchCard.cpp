/*
 * Provides the dashboard cards that switch TUN, the system proxy and the VPN, and the sheets with
 * their options. The common base card owns the switch and two callbacks: one writes the flag, the
 * other opens the sheet when the card is pressed. The flag travels in a circle: a click calls the
 * store callback, which updates the configuration, and each card's selection on that configuration
 * calls showValue(). The switch thus shows the stored flag and not the click.
 */
#include "ui/dashboard/widgets/QuickSwitchCard.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "ui/dashboard/widgets/CardText.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/Sheets.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::dashboard {

namespace {

// The arguments are taken by value because the coroutine outlives the caller's statement while the
// sheet is open. The title and builders are copied once more into the callback that builds the
// content.
QCoro::Task<void> showOptionSheet(QWidget *context, QString title, QList<OptionRowBuilder> builders)
{
    auto shown = kit::showSheet(context, [title, builders](kit::SheetType type) -> QWidget * {
        QList<QWidget *> rows;
        for (const OptionRowBuilder &builder : builders) {
            // Both an empty builder and a builder that returns null are left out, so a caller may
            // supply only some of the rows.
            if (builder) {
                if (QWidget *row = builder(nullptr)) {
                    rows << row;
                }
            }
        }
        return new kit::AdaptiveSheetScaffold(type, kit::generateListView(kit::generateSection(rows)), title);
    });
    // The task is held in a named local, so it lives in the coroutine's frame for the whole wait.
    co_await shown;
}

// A press handler returns void and cannot await, so the task is handed to async::detach() instead.
void openLater(QCoro::Task<void> task)
{
    async::detach(std::move(task));
}

} // namespace

// The list gives the order of the rows in the sheet; the same holds for the two functions below.
// The TUN stack row appears both here and in the VPN sheet.
QCoro::Task<void> showTunOptions(QWidget *context, OptionRows rows)
{
    auto shown = showOptionSheet(context, i18n::appLocalizations().tun(), {rows.tunItem, rows.tunStackItem});
    co_await shown;
}

QCoro::Task<void> showSystemProxyOptions(QWidget *context, OptionRows rows)
{
    auto shown = showOptionSheet(
        context, i18n::appLocalizations().systemProxy(), {rows.systemProxyItem, rows.bypassDomainItem});
    co_await shown;
}

QCoro::Task<void> showVpnOptions(QWidget *context, OptionRows rows)
{
    auto shown = showOptionSheet(
        context, QStringLiteral("VPN"), {rows.vpnItem, rows.vpnSystemProxyItem, rows.tunStackItem});
    co_await shown;
}

QuickSwitchCard::QuickSwitchCard(
    CardHeading heading, std::function<void(bool)> store, std::function<void()> openOptions, QWidget *parent)
    : DashboardCard(1, std::move(heading), Press::feedbackOnly, parent)
    , m_switch(new kit::Switch(QString()))
    , m_options(new CardText(QString(),
          [](const kit::Theme &theme) {
              return theme.text.titleSmall()
                  .adjustSize(-2)
                  .withColor(theme.color(colour::Role::onSurface))
                  .toLight();
          }))
    , m_store(std::move(store))
{
    // The switch's round state layer reaches past its track; the row keeps
    // room for it within the card's height.
    setInsets([](QMarginsF base) { return QMarginsF(base.left(), 0, 8, 4); });
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_options, 1, Qt::AlignVCenter);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The stretch takes up the spare height and pushes the row with the switch to the bottom of
    // the card.
    bodyLayout()->addStretch(1);
    bodyLayout()->addLayout(row);
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.options(); },
        [this](const QString &text) {
            m_options->setText(text);
            m_switch->setAccessibleName(text);
        });
    // The switch flips itself when pressed; it shows what was stored, so a
    // write that changes nothing leaves it where the flag is.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        // If the write reaches showValue() while m_store runs, m_value is already the new flag and
        // the last line changes nothing. If not, that line turns the switch back until showValue()
        // is called. setChecked() does not emit clicked, so this cannot start a loop.
        if (m_store) {
            m_store(checked);
        }
        m_switch->setChecked(m_value);
    });
    // Covers presses on the card itself; the switch has its own handler above. An empty callback
    // makes the press do nothing.
    setOnPressed([openOptions = std::move(openOptions)] {
        if (openOptions) {
            openOptions();
        }
    });
}

// The flag is remembered as well as shown, because the click handler restores the switch from
// m_value.
void QuickSwitchCard::showValue(bool on)
{
    m_value = on;
    m_switch->setChecked(on);
}

TUNButton::TUNButton(app::AppController &controller, OptionRows rows, QWidget *parent)
    : QuickSwitchCard(
        CardHeading {[](const i18n::AppLocalizations &texts) { return texts.tun(); },
            QStringLiteral("stacked_line_chart")},
        [&controller](bool on) {
            controller.root().configStates().patchClashConfigProvider().updateState(
                [on](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
                    // The configuration is copied and one field changed, so the other TUN settings
                    // are kept.
                    model::ClashConfig next = config;
                    next.tun.enable = on;
                    return next;
                });
        },
        [this, rows] { openLater(showTunOptions(this, rows)); }, parent)
{
    // Placed in the body because showValue() needs the switch that the base constructor makes.
    // Selecting only tun.enable ties the card to that one field of the configuration.
    controller.root().configStates().patchClashConfigProvider().select(
        this, [](const model::ClashConfig &config) { return config.tun.enable; },
        state::Listener<bool>([this](const bool *, const bool &on) { showValue(on); }),
        state::Delivery::Immediate);
}

SystemProxyButton::SystemProxyButton(app::AppController &controller, OptionRows rows, QWidget *parent)
    : QuickSwitchCard(
        CardHeading {[](const i18n::AppLocalizations &texts) { return texts.systemProxy(); },
            QStringLiteral("shuffle")},
        [&controller](bool on) {
            // The function gets its own copy of the settings and returns it with one field
            // changed. Turning the proxy on thus stores systemProxy = true, and the selection
            // below brings that value back to the switch.
            controller.root().configStates().networkSettingProvider().updateState(
                [on](model::NetworkProps props) {
                    props.systemProxy = on;
                    return props;
                });
        },
        [this, rows] { openLater(showSystemProxyOptions(this, rows)); }, parent)
{
    controller.root().configStates().networkSettingProvider().select(
        this, [](const model::NetworkProps &props) { return props.systemProxy; },
        state::Listener<bool>([this](const bool *, const bool &on) { showValue(on); }),
        state::Delivery::Immediate);
}

VpnButton::VpnButton(app::AppController &controller, OptionRows rows, QWidget *parent)
    : QuickSwitchCard(
        CardHeading {[](const i18n::AppLocalizations &) { return QStringLiteral("VPN"); },
            QStringLiteral("stacked_line_chart")},
        [&controller](bool on) {
            // Same path as the other two cards, but on the VPN settings: only enable is replaced,
            // and the rest of the record goes back as it came.
            controller.root().configStates().vpnSettingProvider().update([on](model::VpnProps props) {
                props.enable = on;
                return props;
            });
        },
        [this, rows] { openLater(showVpnOptions(this, rows)); }, parent)
{
    controller.root().configStates().vpnSettingProvider().select(
        this, [](const model::VpnProps &props) { return props.enable; },
        state::Listener<bool>([this](const bool *, const bool &on) { showValue(on); }),
        state::Delivery::Immediate);
}

} // namespace vantrel::ui::dashboard
