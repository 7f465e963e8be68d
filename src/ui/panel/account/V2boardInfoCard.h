#pragma once

#include "colour/ColorScheme.h"
#include "panel/records/PanelRecords.h"
#include "panel/state/UserState.h"
#include "state/Listeners.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace vantrel::i18n {
class AppLocalizations;
}

namespace vantrel::ui::kit {
class CommonCard;
}

namespace vantrel::ui::panel {

class AccountButton;

// The card's reading of a subscription, kept apart from the widgets so the rules stand alone.
namespace infocard {
// Used over allowance, 0 to 1; 0 without an allowance of at least one byte.
double usageProgress(const vantrel::panel::UserSubscribe &subscribe);
// The plan's "reset_price": an integer as it is, another number cut, a text parsed as an integer.
std::optional<qint64> extractResetPrice(const vantrel::panel::UserSubscribe &subscribe);
// A plan, a positive reset price, and at least 95 % used.
bool shouldShowResetButton(const vantrel::panel::UserSubscribe &subscribe);
// Above 90 % the error colour, above 70 % the tertiary, else the primary.
colour::Role progressColourRole(double usage);
QString resetInfo(const i18n::AppLocalizations &texts, const vantrel::panel::UserSubscribe &subscribe);
// No plan is expired; a plan without an expiry is not.
bool isExpired(const vantrel::panel::UserSubscribe &subscribe, const QDateTime &now);
} // namespace infocard

// The signed-in account's subscription card: e-mail, plan, expiry, traffic with its bar and reset
// schedule, a warning after a failed update, and the buttons that lead to the shop. It only
// reads the account state; its buttons write the pending plan ids and switch to the shop page.
class V2boardInfoCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V2boardInfoCard)

public:
    static constexpr int kCrossFadeMs = 500;

    V2boardInfoCard(PanelScreenContext context, bool compact = false, QWidget *parent = nullptr);
    ~V2boardInfoCard() override;

    bool compact() const { return m_compact; }
    // "hidden", "skeleton" or "content".
    QString shownState() const { return m_shownState; }
    // The texts shown now, in reading order, for checks.
    QStringList shownTexts() const;
    // The bar's colour role and value as painted now.
    colour::Role barColourRole() const { return m_barRole; }
    double barValue() const { return m_barValue; }
    QList<AccountButton *> actionButtons() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Watched {
        bool isLoggedIn = false;
        vantrel::panel::SharedUserSubscribe subscribe;
        std::optional<QString> subscribeUpdateError;
        bool operator==(const Watched &) const = default;
    };

    void rebuild();
    QWidget *buildSkeleton();
    QWidget *buildContent(const vantrel::panel::UserSubscribe &subscribe);
    QWidget *buildAccountHeader(const vantrel::panel::UserSubscribe &subscribe);
    QWidget *buildSubscribeWarning(const QString &error);
    QWidget *buildTrafficBar(const vantrel::panel::UserSubscribe &subscribe);
    QWidget *buildActionButtons(const vantrel::panel::UserSubscribe &subscribe);
    void handleRenewOrPurchase();
    void handleResetTraffic();
    void relayoutResponsive();
    void startCrossFade(const QPixmap &old);

    PanelScreenContext m_context;
    bool m_compact;
    Watched m_watched;
    QString m_shownState = QStringLiteral("hidden");
    kit::CommonCard *m_card = nullptr;
    QWidget *m_holder = nullptr;
    QVBoxLayout *m_holderLayout = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_fade;
    colour::Role m_barRole = colour::Role::primary;
    double m_barValue = 0;
    // Layouts that change with the width: the amounts beside or under the label, the two
    // buttons side by side or stacked.
    QPointer<QWidget> m_trafficLine;
    QPointer<QWidget> m_buttonRow;
    QList<state::Subscription> m_subscriptions;
};

} // namespace vantrel::ui::panel
