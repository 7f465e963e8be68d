/*
 * Shows one ticket as a painted, scrolling conversation and sends replies to it. The constructor
 * builds the page and then starts the first load; a load stores a ticket or a failure, and
 * render() derives the title, the visible page and the reply bar from those fields. The message
 * view places its bubbles when messages, theme or size change, then reuses the rectangles for
 * painting and scrolling. A sent reply clears the field and loads the ticket again. The coroutines
 * hold a guarded pointer to the page, because it can be destroyed while they wait.
 */
#include "ui/panel/support/TicketDetailPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/page/LeaveQuestion.h"
#include "ui/panel/common/PanelSnackBar.h"
#include "ui/panel/support/SupportParts.h"
#include "ui/panel/support/TicketParts.h"

#include <QClipboard>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui::panel {

using vantrel::panel::Ticket;
using vantrel::panel::TicketMessage;

namespace {

constexpr double kTicketBubbleRadius = 16;
constexpr double kTicketBubbleInset = 12;
constexpr double kTicketTimeGap = 4;
constexpr double kTicketTimeSize = 10;

QFont bubbleFont(const QWidget *widget)
{
    return kit::themeOf(widget).text.bodyMedium().font();
}

// Takes the theme's small body font and replaces its pixel size alone, so the family still follows
// the theme. Both relayout() and paintEvent() use it, so a stamp is drawn in the font it was
// measured with.
QFont timeFont(const QWidget *widget)
{
    QFont font = kit::themeOf(widget).text.bodySmall().font();
    font.setPixelSize(qRound(kTicketTimeSize));
    return font;
}

// Reads createdAt as seconds since the epoch and gives local time without the year. relayout()
// measures this same string, so a longer pattern widens the stamp's rectangle too.
QString messageTime(const TicketMessage &message)
{
    return vantrel::panel::formatPanelDate(
        QDateTime::fromSecsSinceEpoch(message.createdAt).toLocalTime(), QStringLiteral("MM-dd HH:mm"));
}

// A rounded rectangle with one square corner: the one next to the speaker's side.
QPainterPath bubblePath(const QRectF &box, bool mine)
{
    // The radius is capped at half the shorter side: a 40 by 20 box gets 10 instead of 16, so the
    // square added below never reaches outside the box.
    const double r = std::min(kTicketBubbleRadius, std::min(box.width(), box.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    QPainterPath corner;
    // United with the rounded box, this square fills in one corner: bottom right for the user's
    // own message, bottom left for the other side.
    const QRectF square
        = mine ? QRectF(box.right() - r, box.bottom() - r, r, r) : QRectF(box.left(), box.bottom() - r, r, r);
    corner.addRect(square);
    return path.united(corner);
}

// The reply bar's surface with its top border line.
class TicketReplyBar final : public QWidget {
public:
    TicketReplyBar()
    {
        new kit::ThemeListener(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = kit::themeOf(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.color(colour::Role::surface));
        // Drawn after the fill, which would otherwise cover it.
        painter.fillRect(QRect(0, 0, width(), 1), theme.color(colour::Role::outlineVariant));
    }
};

} // namespace

TicketMessageView::TicketMessageView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // A new theme can bring other fonts, and with them other line breaks and bubble heights. A
    // repaint alone would draw into rectangles measured for the old font.
    new kit::ThemeListener(this, [this] {
        relayout();
        viewport()->update();
    });
}

// The layout is redone before the repaint because paintEvent() pairs rectangle i with message i,
// so both lists must have the same length. Scrolling to the newest message is left to the caller.
void TicketMessageView::setMessages(QList<TicketMessage> messages)
{
    m_messages = std::move(messages);
    relayout();
    viewport()->update();
}

QList<QRectF> TicketMessageView::bubbleRects() const
{
    QList<QRectF> rects;
    for (const Placed &placed : m_placed) {
        rects.append(placed.bubble);
    }
    return rects;
}

// Stacks the bubbles downwards in content coordinates, which do not depend on the scroll position,
// and derives the scroll range from the total height. It has to run after a change of messages,
// fonts or viewport width, and it does not ask for a repaint itself.
void TicketMessageView::relayout()
{
    m_placed.clear();
    const double width = viewport()->width();
    // A viewport 400 wide allows min(300, 368) = 300. Below 128 the side padding is the tighter
    // limit: 100 wide gives min(75, 68) = 68. The floor of 40 keeps room for text when the view
    // has hardly any width yet.
    const double maxBubble = std::max(40.0, std::min(width * kMaxShare, width - 2.0 * kPadding));
    const QFontMetricsF text(bubbleFont(this));
    const QFontMetricsF time(timeFont(this));
    double y = kPadding;
    for (const TicketMessage &message : std::as_const(m_messages)) {
        const double room = maxBubble - 2 * kTicketBubbleInset;
        // An empty message is measured as a space, so its bubble still gets the height of a line.
        // The height of 100000 leaves the wrapped text practically unbounded.
        const QRectF measured = text.boundingRect(QRectF(0, 0, room, 100000), Qt::TextWordWrap,
            message.message.isEmpty() ? QStringLiteral(" ") : message.message);
        // Rounding up keeps the painted text from wrapping earlier than it did when measured. A
        // text 100.3 wide gives 101 + 24 = 125, and the inset then leaves 101 for drawing.
        const double bubbleWidth = std::min(maxBubble, std::ceil(measured.width()) + 2 * kTicketBubbleInset);
        const double bubbleHeight = std::ceil(measured.height()) + 2 * kTicketBubbleInset;
        const double left = message.isMe ? width - kPadding - bubbleWidth : kPadding;
        Placed placed;
        placed.bubble = QRectF(left, y, bubbleWidth, bubbleHeight);
        placed.text = placed.bubble.adjusted(
            kTicketBubbleInset, kTicketBubbleInset, -kTicketBubbleInset, -kTicketBubbleInset);
        const QString stamp = messageTime(message);
        const double stampWidth = time.horizontalAdvance(stamp) + 2;
        // The stamp lines up with the bubble's outer edge: its right edge for the user's own
        // message, its left edge otherwise.
        const double stampLeft = message.isMe ? placed.bubble.right() - stampWidth : placed.bubble.left();
        placed.time = QRectF(stampLeft, placed.bubble.bottom() + kTicketTimeGap, stampWidth, time.height());
        m_placed.append(placed);
        y = placed.time.bottom() + kGap;
    }
    // After the last message y already includes a gap, which is swapped for the bottom padding. If
    // the last stamp ends at 76, y is 92 and the height is 92 - 16 + 16 = 92. Without messages the
    // height is 0.
    m_contentHeight = static_cast<int>(std::ceil(m_messages.isEmpty() ? 0 : y - kGap + kPadding));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(24);
    // Content 900 high in a viewport of 600 scrolls from 0 to 300; content that fits gives 0 to 0.
    // The bar pulls its value back into a range that shrinks.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

void TicketMessageView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Also true when everything fits, since value and maximum are then both 0.
bool TicketMessageView::atEnd() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

void TicketMessageView::resizeEvent(QResizeEvent *event)
{
    // Has to be read before relayout() changes the maximum. At 500 of 500, a narrower view may
    // raise the maximum to 700; asked afterwards, the answer would be no and the newest message
    // would slip out of view.
    const bool wasAtEnd = atEnd();
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    if (wasAtEnd) {
        scrollToEnd();
    }
}

void TicketMessageView::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = kit::themeOf(this);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves content coordinates into the viewport, so the stored rectangles can be used as they
    // are. The visible band below is therefore given in content coordinates as well.
    painter.translate(0, -verticalScrollBar()->value());
    const QRectF visible(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    const QFont text = bubbleFont(this);
    const QFont time = timeFont(this);
    for (qsizetype i = 0; i < m_placed.size(); ++i) {
        const Placed &placed = m_placed[i];
        // The bubble and its stamp are tested together, so a stamp is still drawn when its bubble
        // has already scrolled off the top.
        if (!visible.intersects(placed.bubble.united(placed.time))) {
            continue;
        }
        const TicketMessage &message = m_messages[i];
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            theme.color(message.isMe ? colour::Role::primary : colour::Role::surfaceContainerHighest));
        painter.drawPath(bubblePath(placed.bubble, message.isMe));
        painter.setFont(text);
        painter.setPen(theme.color(message.isMe ? colour::Role::onPrimary : colour::Role::onSurfaceVariant));
        painter.drawText(placed.text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message.message);
        painter.setFont(time);
        painter.setPen(theme.color(colour::Role::outline));
        painter.drawText(placed.time, Qt::AlignLeft | Qt::AlignVCenter, messageTime(message));
    }
}

// m_sendSpinner is created as a child of m_send, so m_send has to stay declared before it in the
// class: members are initialised in the order of declaration.
TicketDetailPage::TicketDetailPage(PanelScreenContext context, qint64 ticketId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_ticketId(ticketId)
    , m_stack(new QStackedWidget)
    , m_spinnerPage(new QWidget)
    , m_errorLabel(new SupportText(QString(), kit::TextRole::bodyMedium, colour::Role::onSurface))
    , m_conversation(new QWidget)
    , m_messages(new TicketMessageView)
    , m_replyBar(new TicketReplyBar)
    , m_reply(new TicketTextArea(
          1, 4, TicketTextAreaLook {24, false, colour::Role::surfaceContainerHighest, 0.5}))
    , m_send(new kit::IconButton(kit::IconButtonKind::filled, QStringLiteral("send"), QString()))
    , m_sendSpinner(new kit::CircularProgress(m_send))
{
    setObjectName(QStringLiteral("page-ticketDetail"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *spinner = new kit::CircularProgress;
    spinner->setValue(std::nullopt);
    auto *centre = new QVBoxLayout(m_spinnerPage);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setObjectName(QStringLiteral("ticketDetailError"));

    m_messages->setObjectName(QStringLiteral("ticketMessages"));
    m_reply->setObjectName(QStringLiteral("ticketReply"));
    m_send->setObjectName(QStringLiteral("ticketSend"));
    // The button is created with an empty label, so the reply field's hint also serves as its
    // accessible name, and both follow the language.
    i18n::bindText(
        m_send, [](const i18n::AppLocalizations &all) { return all.ticketReplyPlaceholder(); },
        [this](const QString &hint) {
            m_reply->setHint(hint);
            m_send->setAccessibleName(hint);
        });
    m_sendSpinner->setValue(std::nullopt);
    m_sendSpinner->setFixedSize(20, 20);
    m_sendSpinner->hide();
    connect(m_send, &QAbstractButton::clicked, this, [this] { async::detach(sendReply()); });

    m_replyBar->setObjectName(QStringLiteral("ticketReplyBar"));
    auto *replyRow = new QHBoxLayout(m_replyBar);
    replyRow->setContentsMargins(16, 8, 16, 8);
    replyRow->setSpacing(8);
    replyRow->addWidget(m_reply, 1, Qt::AlignVCenter);
    replyRow->addWidget(m_send, 0, Qt::AlignVCenter);

    auto *conversation = new QVBoxLayout(m_conversation);
    conversation->setContentsMargins(0, 0, 0, 0);
    conversation->setSpacing(0);
    conversation->addWidget(m_messages, 1);
    conversation->addWidget(m_replyBar);

    m_stack->addWidget(m_spinnerPage);
    m_stack->addWidget(m_errorLabel);
    m_stack->addWidget(m_conversation);

    kit::ScaffoldProps props;
    props.title = texts.ticketDetailsTitle();
    props.body = m_stack;
    m_scaffold = new kit::CommonScaffold(props, m_context.clock);
    // The scope wraps the whole scaffold and puts the question of leaving to mayLeave(), which
    // lets the page go or keeps it.
    auto *scope = new kit::CommonPopScope(m_scaffold, [this](QWidget *) { return mayLeave(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
    // m_loading starts as true and there is no ticket yet, so this shows the spinner.
    render();
    // The title and the failure shown are the catalogue's until the ticket or the panel's own
    // words replace them.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] {
        m_scaffold->setTitle(title());
        // With a ticket loaded the error label is not on screen, so its text can stay as it is.
        if (!m_ticket) {
            m_errorLabel->setText(errorText().value_or(i18n::appLocalizations().ticketFetchFailed()));
        }
    });
    // Comes last because the coroutine runs at once up to its first wait, and the render() inside
    // it already uses m_scaffold and the stack.
    async::detach(fetchTicketDetail());
}

TicketDetailPage::~TicketDetailPage() = default;

QString TicketDetailPage::shownState() const
{
    if (m_stack->currentWidget() == m_spinnerPage) {
        return QStringLiteral("loading");
    }
    return m_stack->currentWidget() == m_errorLabel ? QStringLiteral("error")
                                                    : QStringLiteral("conversation");
}

std::optional<QString> TicketDetailPage::errorText() const
{
    if (!m_failure) {
        return std::nullopt;
    }
    // A text that is blank after trimming counts as none, so callers fall back to the general
    // message instead of showing an empty page.
    const QString text = vantrel::panel::formatPanelError(i18n::appLocalizations(), m_failure).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

QString TicketDetailPage::title() const
{
    return m_ticket ? m_ticket->subject : i18n::appLocalizations().ticketDetailsTitle();
}

void TicketDetailPage::render()
{
    m_scaffold->setTitle(title());
    // A reload with a ticket already held passes this by, so the conversation stays on screen
    // while the newer one is fetched.
    if (m_loading && !m_ticket) {
        m_stack->setCurrentWidget(m_spinnerPage);
        return;
    }
    // Reached once loading has ended without a ticket. If a reload fails while a ticket is held,
    // the old conversation stays and the label is not shown.
    if (!m_ticket) {
        m_errorLabel->setText(errorText().value_or(i18n::appLocalizations().ticketFetchFailed()));
        m_stack->setCurrentWidget(m_errorLabel);
        return;
    }
    m_messages->setMessages(m_ticket->message.value_or(QList<TicketMessage> {}));
    m_replyBar->setVisible(m_ticket->status == 0);
    m_stack->setCurrentWidget(m_conversation);
}

void TicketDetailPage::setSending(bool sending)
{
    m_sending = sending;
    m_send->setEnabled(!sending);
    m_send->setIconName(sending ? QString() : QStringLiteral("send"));
    // Centred anew on each call from the button's present size, which is not settled in the
    // constructor. A button 40 wide puts the 20 wide spinner at 10.
    m_sendSpinner->move((m_send->width() - 20) / 2, (m_send->height() - 20) / 2);
    m_sendSpinner->setVisible(sending);
}

// Serves the first load and the reload after a reply. Failures end up in m_failure instead of
// being thrown, so sendReply() can wait for it and still carry on to release the button.
QCoro::Task<void> TicketDetailPage::fetchTicketDetail()
{
    QPointer<TicketDetailPage> self(this);
    m_loading = true;
    render();
    std::exception_ptr failure;
    std::optional<Ticket> loaded;
    try {
        auto fetching = m_context.user.getTicketDetail(m_ticketId);
        loaded = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self) {
        co_return;
    }
    m_loading = false;
    if (failure) {
        m_failure = failure;
        render();
        co_return;
    }
    m_ticket = std::move(loaded);
    // Clears what an earlier failed load left, so errorText() no longer reports it.
    m_failure = nullptr;
    render();
    // Once the new messages are laid out, the newest one comes into view.
    QTimer::singleShot(0, this, [this] { m_messages->scrollToEnd(); });
}

QCoro::Task<bool> TicketDetailPage::mayLeave()
{
    // White space alone does not count as a reply, just as sendReply() would not send it.
    if (m_reply->text().trimmed().isEmpty()) {
        co_return true;
    }
    // A reply typed and not sent is asked about as the editors ask about their text: send it, leave
    // it behind, or stay with it; once the session has ended it can only be taken along.
    // Asked from inside the scope that wraps the page's body.
    if (kit::CommonPopScope::isEnding(m_reply)) {
        auto keeping = offerReplyCopy();
        co_await keeping;
        co_return true;
    }
    QPointer<TicketDetailPage> self(this);
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto asking = kit::askSaveDiscardOrStay(this, texts.saveChanges(), texts.send());
    const kit::KeepAnswer answer = co_await asking;
    // The answer is also no when the page has vanished, since there is nothing left to send from.
    if (!self || answer == kit::KeepAnswer::stay) {
        co_return false;
    }
    if (answer == kit::KeepAnswer::discard) {
        co_return true;
    }
    auto sending = sendReply();
    co_await sending;
    // Gone only once the reply went; a failure was shown and the reply is still there.
    co_return self && self->m_reply->text().trimmed().isEmpty();
}

QCoro::Task<void> TicketDetailPage::offerReplyCopy()
{
    // The session has ended: the reply can no longer be sent, and the page goes. It is not
    // dropped unasked: the question says why, and the reply can be taken along on the clipboard.
    QPointer<TicketDetailPage> self(this);
    // Copied before the wait, so the clipboard can be filled without going back to the field.
    const QString reply = m_reply->text();
    for (;;) {
        // Without a navigator the question cannot be shown. Ending here keeps the loop from going
        // round for ever.
        if (kit::Navigator::forPresenter(self, "offerReplyCopy") == nullptr) {
            co_return;
        }
        const i18n::AppLocalizations &texts = i18n::appLocalizations();
        const QString said = m_context.user.state().error.value_or(QString()).trimmed();
        kit::MessageOptions options;
        options.title = texts.notLoggedIn();
        options.message = (said.isEmpty() ? texts.notLoggedIn() : said) + QStringLiteral("\n\n") + reply;
        options.confirmText = texts.copy();
        options.cancelText = texts.exit();
        auto asking = kit::showMessage(self, options);
        const std::optional<bool> answer = co_await asking;
        // Closed without a choice, so it is asked again; only copy or exit ends the question.
        if (!answer.has_value()) {
            continue;
        }
        if (*answer) {
            QGuiApplication::clipboard()->setText(reply);
        }
        co_return;
    }
}

// Sends the trimmed text and, once it is accepted, clears the field and reloads the ticket.
// mayLeave() reads success from the emptied field, so a failure has to leave the text in place.
QCoro::Task<void> TicketDetailPage::sendReply()
{
    const QString text = m_reply->text().trimmed();
    // m_sending also stops a second send that does not come from the disabled button, such as the
    // one from mayLeave().
    if (text.isEmpty() || m_sending) {
        co_return;
    }
    QPointer<TicketDetailPage> self(this);
    setSending(true);
    std::exception_ptr failure;
    bool sent = false;
    try {
        auto replying = m_context.user.replyTicket(m_ticketId, text);
        sent = co_await replying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showPanelSnackBar(m_context, vantrel::panel::formatPanelError(i18n::appLocalizations(), failure),
            ticketErrorTone());
    } else if (sent) {
        m_reply->setText(QString());
        auto reloading = fetchTicketDetail();
        co_await reloading;
        // The reload is a second wait, so the page has to be checked again before setSending()
        // touches its widgets.
        if (!self) {
            co_return;
        }
    }
    // Released only after the reload, so the button stays disabled until the conversation has been
    // refreshed.
    setSending(false);
}

} // namespace vantrel::ui::panel
