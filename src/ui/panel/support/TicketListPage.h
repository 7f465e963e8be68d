#pragma once

#include "panel/records/PanelRecords.h"
#include "ui/panel/common/PanelScreenContext.h"
#include "ui/panel/support/TicketParts.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace vantrel::ui::kit {
class CommonScaffold;
class Fab;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class PanelRefreshHelper;

// One ticket in the list, painted: status and priority chips with the creation time, then the
// subject. A press (or Enter) opens its conversation.
class TicketCard final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TicketCard)

public:
    TicketCard(vantrel::panel::Ticket ticket, TicketStatusKind status, QWidget *parent = nullptr);

    const vantrel::panel::Ticket &ticket() const { return m_ticket; }
    TicketStatusKind status() const { return m_status; }
    QString statusText() const;
    QString priorityText() const;
    QString timeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    vantrel::panel::Ticket m_ticket;
    TicketStatusKind m_status;
};

// The account's support tickets: loaded through the refresh helper, each opening its
// conversation beside the list; the add button files a new one.
class TicketListPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TicketListPage)

public:
    static constexpr double kDetailWidth = 600;

    explicit TicketListPage(PanelScreenContext context, QWidget *parent = nullptr);
    ~TicketListPage() override;

    QCoro::Task<void> fetchTickets(bool forceBlocking = false);
    // Opens a ticket's conversation and reloads the list once it closes.
    QCoro::Task<void> openTicket(qint64 ticketId);
    // Opens the creation page and reloads the list when a ticket was filed.
    QCoro::Task<void> openCreate();

    const std::optional<QList<vantrel::panel::Ticket>> &tickets() const { return m_tickets; }
    QList<TicketCard *> cards() const { return m_cards; }
    PanelRefreshHelper &refreshHelper() const { return *m_refresh; }
    kit::Fab *addButton() const { return m_fab; }
    // "loading", "empty" or "list".
    QString shownState() const;

private:
    void render();

    PanelScreenContext m_context;
    PanelRefreshHelper *m_refresh;
    std::optional<QList<vantrel::panel::Ticket>> m_tickets;
    kit::CommonScaffold *m_scaffold = nullptr;
    kit::Fab *m_fab = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<TicketCard *> m_cards;
};

} // namespace vantrel::ui::panel
