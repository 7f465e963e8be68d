#pragma once

#include "panel/records/PanelRecords.h"
#include "state/Listeners.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;
class QHBoxLayout;

namespace vantrel::ui::kit {
class Button;
class CommonScaffold;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class InviteChip;
class InviteCodeRow;
class InviteText;
class InviteTile;
class PanelRefreshHelper;

// The whole cents of a typed amount, read from its decimal digits (a binary double would turn
// 0.29 into 28 cents); digits past the second decimal are dropped. None unless the text is a
// finite number of at least one cent.
std::optional<qint64> transferAmountCents(const QString &text);
// What copying a code puts on the clipboard: the invitation link without one trailing "/",
// then the code; the code alone without a link.
QString inviteCopyText(const QString &inviteLink, const QString &code);

// The invitation and commission centre: statistics, balances, the invite codes with their
// links, and the creation of a code, a withdrawal and a transfer to the account balance.
class InvitePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InvitePage)

public:
    explicit InvitePage(PanelScreenContext context, QWidget *parent = nullptr);
    ~InvitePage() override;

    QCoro::Task<void> fetchData(bool isInitial = false);
    QCoro::Task<void> generateCode();
    QCoro::Task<void> showWithdrawDialog();
    QCoro::Task<void> showTransferDialog();
    void copyCode(const QString &code);

    // An action runs, or the reload it started has not ended.
    bool actionRunning() const { return m_actionRunning; }
    PanelRefreshHelper &refreshHelper() const { return *m_refresh; }
    const std::optional<vantrel::panel::InviteData> &inviteData() const { return m_invite; }
    const std::optional<vantrel::panel::UserCommConfig> &commConfig() const { return m_comm; }
    QList<InviteTile *> tiles() const;
    QList<InviteCodeRow *> codeRows() const;
    InviteChip *createChip() const { return m_createChip; }
    kit::Button *transferButton() const { return m_transfer; }
    // Null while the withdrawal is closed or the settings are not loaded.
    kit::Button *withdrawButton() const;
    // The text shown in place of the codes, null while codes show.
    InviteText *noCodesText() const;

private:
    void setActionRunning(bool running);
    // Runs a commission request with the actions disabled: its failure in a snack bar, else the
    // success text and a reload.
    QCoro::Task<void> runAction(std::function<QCoro::Task<void>()> request, QString success);
    void render();
    void renderBalance();
    void renderCodes();
    void syncEnabled();
    QString symbol() const;
    QString amount(double value) const;

    PanelScreenContext m_context;
    PanelRefreshHelper *m_refresh;
    kit::CommonScaffold *m_scaffold = nullptr;
    std::optional<vantrel::panel::InviteData> m_invite;
    std::optional<vantrel::panel::UserCommConfig> m_comm;
    bool m_actionRunning = false;

    InviteTile *m_invitations = nullptr;
    InviteTile *m_rate = nullptr;
    InviteTile *m_earned = nullptr;
    InviteTile *m_confirming = nullptr;
    InviteTile *m_balance = nullptr;
    InviteTile *m_commission = nullptr;
    kit::Button *m_transfer = nullptr;
    kit::Button *m_withdraw = nullptr;
    InviteChip *m_createChip = nullptr;
    QVBoxLayout *m_codes = nullptr;
    QList<QPointer<QWidget>> m_codeWidgets;
    QList<state::Subscription> m_subscriptions;
};

} // namespace vantrel::ui::panel
