#pragma once

#include "state/Listeners.h"
#include "ui/panel/account/AccountContext.h"
#include "ui/panel/account/AccountMenu.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QVBoxLayout;

namespace vantrel::ui::kit {
class CommonScaffold;
}

namespace vantrel::ui::panel {

class AccountButton;
class ApiRouteStatusAction;
class PanelRefreshHelper;
class V2boardInfoCard;
class V2bInputField;

// The home page's account page: the subscription card, the menu of the panel's account, help
// and software functions, the gift-card exchange and the sign-out. Its first load may bring up
// the panel's pop-up notice.
class V2boardAccountView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V2boardAccountView)

public:
    static constexpr double kContentMaxWidth = 1100;
    static constexpr int kLogoutColour = 0xFFB71C1C;

    explicit V2boardAccountView(AccountContext context, QWidget *parent = nullptr);
    ~V2boardAccountView() override;

    bool loadedOnce() const { return m_loadedOnce; }
    bool supportPrewarmed() const { return m_supportPrewarmed; }
    QList<AccountEntry> shownEntries() const { return m_entries; }
    AccountMenuItem *entryItem(AccountEntry entry) const;
    QList<AccountMenuSection *> sections() const;
    V2boardInfoCard *infoCard() const { return m_card; }
    QWidget *notLoggedInCard() const { return m_notLoggedIn; }
    AccountButton *logoutButton() const { return m_logout; }
    PanelRefreshHelper *refresher() const { return m_refresh; }
    QString giftCardCode() const { return m_giftCardCode; }
    void setGiftCardCode(const QString &code) { m_giftCardCode = code; }

    QCoro::Task<void> loadAccountView(
        bool forceBlocking = false, bool refreshSubscribe = false, bool showNoticePopup = false);
    QCoro::Task<void> refreshAccountView();
    // Whether the exchange went through.
    QCoro::Task<bool> handleRedeemGiftCard();
    void showGiftCardExchangeSheet();
    QCoro::Task<void> logout();
    void openSideSheet(std::function<QWidget *()> page, double width, bool requiresLogin = true);

private:
    QCoro::Task<void> showNoticePopupIfNeeded();
    void prewarmOnlineSupportIfNeeded(bool hasSupport);
    void rebuild();
    void openEntry(AccountEntry entry);
    QWidget *buildMenuItem(AccountEntry entry);

    AccountContext m_context;
    bool m_loadedOnce = false;
    bool m_loggingOut = false;
    bool m_supportPrewarmed = false;
    QString m_giftCardCode;
    QList<AccountEntry> m_entries;
    bool m_shownSignedIn = false;
    bool m_shownFirst = false;
    PanelRefreshHelper *m_refresh;
    kit::CommonScaffold *m_scaffold;
    ApiRouteStatusAction *m_routeStatus;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    V2boardInfoCard *m_card;
    QWidget *m_notLoggedIn;
    QWidget *m_menu;
    QVBoxLayout *m_menuLayout;
    AccountButton *m_logout;
    QList<state::Subscription> m_subscriptions;
};

} // namespace vantrel::ui::panel
