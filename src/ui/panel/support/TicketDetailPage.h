#pragma once

#include "panel/records/PanelRecords.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <optional>

class QStackedWidget;

namespace vantrel::ui::kit {
class CircularProgress;
class CommonScaffold;
class IconButton;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class SupportText;
class TicketTextArea;

// A ticket's messages as chat bubbles, painted: the user's own at the right in the primary
// colour, support's at the left, each at most three quarters of the width with its time under it.
class TicketMessageView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TicketMessageView)

public:
    static constexpr double kMaxShare = 0.75;
    static constexpr int kGap = 16;
    static constexpr int kPadding = 16;

    explicit TicketMessageView(QWidget *parent = nullptr);

    void setMessages(QList<vantrel::panel::TicketMessage> messages);
    const QList<vantrel::panel::TicketMessage> &messages() const { return m_messages; }
    // The bubbles in content coordinates, in message order.
    QList<QRectF> bubbleRects() const;
    int contentHeight() const { return m_contentHeight; }
    void scrollToEnd();
    bool atEnd() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placed {
        QRectF bubble;
        QRectF text;
        QRectF time;
    };
    void relayout();

    QList<vantrel::panel::TicketMessage> m_messages;
    QList<Placed> m_placed;
    int m_contentHeight = 0;
};

// One ticket's conversation; while the ticket is open a reply can be sent from the bar under it.
class TicketDetailPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TicketDetailPage)

public:
    TicketDetailPage(PanelScreenContext context, qint64 ticketId, QWidget *parent = nullptr);
    ~TicketDetailPage() override;

    QCoro::Task<void> fetchTicketDetail();
    QCoro::Task<void> sendReply();

    const std::optional<vantrel::panel::Ticket> &ticket() const { return m_ticket; }
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    // The failure's text in the language of the moment, when the panel's fetch failed.
    std::optional<QString> errorText() const;
    // "loading", "error" or "conversation".
    QString shownState() const;
    QString title() const;
    TicketMessageView *messageView() const { return m_messages; }
    // Shown only for an open ticket.
    QWidget *replyBar() const { return m_replyBar; }
    TicketTextArea *replyField() const { return m_reply; }
    kit::IconButton *sendButton() const { return m_send; }

private:
    void render();
    void setSending(bool sending);
    // Asked before the page goes by back or any other road: true when it may go.
    QCoro::Task<bool> mayLeave();
    QCoro::Task<void> offerReplyCopy();

    PanelScreenContext m_context;
    qint64 m_ticketId;
    std::optional<vantrel::panel::Ticket> m_ticket;
    bool m_loading = true;
    // Kept whole, so its text is worded again in the language the user switches to.
    std::exception_ptr m_failure;
    bool m_sending = false;
    kit::CommonScaffold *m_scaffold = nullptr;
    QStackedWidget *m_stack;
    QWidget *m_spinnerPage;
    SupportText *m_errorLabel;
    QWidget *m_conversation;
    TicketMessageView *m_messages;
    QWidget *m_replyBar;
    TicketTextArea *m_reply;
    kit::IconButton *m_send;
    kit::CircularProgress *m_sendSpinner;
};

} // namespace vantrel::ui::panel
