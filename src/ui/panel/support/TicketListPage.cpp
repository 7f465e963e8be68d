/*
 * Lists the user's tickets as painted cards and opens the pages for reading one or creating one.
 * Loads go through the refresh helper, and a result replaces m_tickets, from which render()
 * rebuilds the cards or shows the empty state. A card gets its status when it is built, so it
 * changes only by being replaced. Opening a ticket or creating one waits until that page has
 * closed and then loads the list again, in the second case only if a ticket was created.
 */
#include "ui/panel/support/TicketListPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/api/PanelApi.h"
#include "panel/records/AppConfig.h"
#include "panel/records/PanelDisplay.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/ConfigState.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/panel/common/PanelRefreshHelper.h"
#include "ui/panel/support/TicketCreatePage.h"
#include "ui/panel/support/TicketDetailPage.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui::panel {

using vantrel::panel::Ticket;

namespace {

constexpr double kTicketCardRadius = 16;
constexpr double kTicketChipRadius = 8;
constexpr int kTicketCardPadding = 16;
constexpr int kTicketChipHeight = 24;

// Sizes are in pixels and weights on Qt's scale, where 400 is normal and 700 bold. The family
// comes from the theme's body font.
QFont ticketFont(const QWidget *widget, double size, int weight)
{
    QFont font = kit::themeOf(widget).text.bodyMedium().font();
    font.setPixelSize(qRound(size));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// A rounded chip of text; its width.
double paintTicketChip(
    QPainter &painter, QPointF at, const QString &text, const QFont &font, QColor textColour, QColor fill)
{
    // The 16 is 8 of padding on each side of the text. The width is returned so that the caller
    // can place what follows: a text 44 wide makes a chip of 60.
    const double width = QFontMetricsF(font).horizontalAdvance(text) + 16;
    const QRectF box(at, QSizeF(width, kTicketChipHeight));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kTicketChipRadius, kTicketChipRadius);
    painter.setFont(font);
    painter.setPen(textColour);
    painter.drawText(box, Qt::AlignCenter, text);
    return width;
}

} // namespace

// The status is handed in because it depends on the panel's kind, which the card does not know;
// render() works it out for each ticket.
TicketCard::TicketCard(Ticket ticket, TicketStatusKind status, QWidget *parent)
    : QAbstractButton(parent)
    , m_ticket(std::move(ticket))
    , m_status(status)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_ticket.subject);
    // Spoken in the language of the moment, as the card paints itself.
    i18n::bindText(
        this,
        [this](const i18n::AppLocalizations &) -> QString {
            return statusText() + QStringLiteral(", ") + priorityText();
        },
        [this](const QString &text) { setAccessibleDescription(text); });
    // The colours are looked up while painting, so a repaint is enough to take on a new theme.
    new kit::ThemeListener(this, [this] { update(); });
}

QString TicketCard::statusText() const
{
    return ticketStatusText(m_status);
}

QString TicketCard::priorityText() const
{
    return i18n::appLocalizations().ticketPriority() + QStringLiteral(": ") + ticketLevelText(m_ticket.level);
}

QString TicketCard::timeText() const
{
    return vantrel::panel::formatPanelDate(
        QDateTime::fromSecsSinceEpoch(m_ticket.createdAt).toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The height is the padding twice, the chip row, a gap of 12 and a subject line of 24: 32 + 24 +
// 12 + 24 = 92. paintEvent() places its rows by the same numbers, so they have to change together.
// The width of 320 is only a wish, as the size policy lets the card expand.
QSize TicketCard::sizeHint() const
{
    return {320, kTicketCardPadding * 2 + kTicketChipHeight + 12 + 24};
}

// Makes Return and the keypad's Enter open the card through click(), which emits the same signal
// as the mouse. Other keys keep the base class's handling.
void TicketCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TicketCard::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // The hover shade depends on underMouse(), so entering and leaving both need a repaint.
    update();
}

void TicketCard::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void TicketCard::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = kit::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in layers: surface, state shade, focus ring, then the texts. The inset of half a pixel
    // centres the border's one pixel pen inside the widget, so its outer half is not cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = theme.color(colour::Role::outlineVariant);
    border.setAlphaF(0.35F);
    painter.setPen(QPen(border, 1));
    painter.setBrush(theme.color(colour::Role::surfaceContainerHighest));
    painter.drawRoundedRect(box, kTicketCardRadius, kTicketCardRadius);
    // Press wins over hover, since a card held down by the mouse is usually under it as well.
    const double overlay = isDown() ? theme.states.press : (underMouse() ? theme.states.hover : 0);
    if (overlay > 0) {
        QColor shade = theme.color(colour::Role::onSurface);
        shade.setAlphaF(static_cast<float>(overlay));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(box, kTicketCardRadius, kTicketCardRadius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(theme.color(colour::Role::primary), 2));
        painter.setBrush(Qt::NoBrush);
        // The ring is two pixels wide, so it moves in by one more pixel, and its radius shrinks by
        // the same amount to run parallel to the card's corner.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), kTicketCardRadius - 1, kTicketCardRadius - 1);
    }

    const QColor statusColour = ticketStatusColour(m_status);
    QColor statusFill = statusColour;
    statusFill.setAlphaF(0.15F);
    // x runs along the chip row. With a status chip 60 wide it goes from 16 to 76, and the gap of
    // 8 puts the priority chip at 84.
    double x = kTicketCardPadding;
    x += paintTicketChip(painter, QPointF(x, kTicketCardPadding), statusText(), ticketFont(this, 12, 700),
        statusColour, statusFill);
    x += 8;
    QColor priorityFill = theme.color(colour::Role::outlineVariant);
    priorityFill.setAlphaF(0.3F);
    x += paintTicketChip(painter, QPointF(x, kTicketCardPadding), priorityText(), ticketFont(this, 12, 400),
        theme.color(colour::Role::onSurfaceVariant), priorityFill);
    painter.setFont(ticketFont(this, 12, 400));
    painter.setPen(theme.color(colour::Role::outline));
    // The time gets what the chips leave. If the priority chip ends at 184 on a card 320 wide, the
    // time starts at 192 and has 320 - 16 - 192 = 112. The lower bound of 0 keeps the width from
    // going negative on a narrow card.
    const double timeLeft = x + 8;
    painter.drawText(QRectF(timeLeft, kTicketCardPadding,
                         std::max(0.0, width() - kTicketCardPadding - timeLeft), kTicketChipHeight),
        Qt::AlignRight | Qt::AlignVCenter, timeText());

    painter.setFont(ticketFont(this, 16, 700));
    painter.setPen(theme.color(colour::Role::onSurface));
    const double room = std::max(0, width() - 2 * kTicketCardPadding);
    // The subject is shortened with the painter's current font, so the bold 16 pixel font has to
    // be set before this call. A card 320 wide leaves 288 for it.
    painter.drawText(QRectF(kTicketCardPadding, kTicketCardPadding + kTicketChipHeight + 12, room, 24),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter.font()).elidedText(m_ticket.subject, Qt::ElideRight, room));
}

// The stack's order matters: the empty state is page 0 and the scroll area page 1, which render()
// selects by index. The first load starts last, when the widgets it updates exist.
TicketListPage::TicketListPage(PanelScreenContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_refresh(new PanelRefreshHelper(this, context.snackBars))
    , m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("page-tickets"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    m_empty = PanelRefreshHelper::emptyState(
        QStringLiteral("confirmation_number"),
        [](const i18n::AppLocalizations &l) { return l.ticketNoData(); }, 0.28);
    m_empty->setObjectName(QStringLiteral("ticketsEmpty"));
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(12);
    // The stretch stays the last item and pushes the cards to the top; render() inserts in front
    // of it.
    m_listLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ticketsList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(scroll);

    m_fab = new kit::Fab(QStringLiteral("add"), texts.ticketCreate());
    m_fab->setObjectName(QStringLiteral("ticketsAdd"));
    // The binding captures the button and not the page, as it needs nothing else. The scaffold's
    // title below is bound in the same way.
    i18n::bindText(
        m_fab, [](const i18n::AppLocalizations &l) { return l.ticketCreate(); },
        [fab = m_fab](const QString &name) { fab->setAccessibleName(name); });
    connect(m_fab, &QAbstractButton::clicked, this, [this] { async::detach(openCreate()); });

    kit::ScaffoldProps props;
    props.title = texts.myTickets();
    props.actions = {m_refresh->refreshAction([this] { async::detach(fetchTickets()); })};
    props.body = m_refresh->refreshBody(m_stack, [this]() -> QCoro::Task<void> { return fetchTickets(); });
    props.floatingActionButton = m_fab;
    m_scaffold = new kit::CommonScaffold(props, m_context.clock, this);
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &l) { return l.myTickets(); },
        [scaffold = m_scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    // No tickets are held yet, so this puts the empty state into the stack before the first load
    // begins.
    render();
    async::detach(fetchTickets(true));
}

TicketListPage::~TicketListPage() = default;

QString TicketListPage::shownState() const
{
    // Asked first because the stack holds the empty state or the list even while a blocking load
    // is running.
    if (m_refresh->blockingLoading()) {
        return QStringLiteral("loading");
    }
    return m_stack->currentWidget() == m_empty ? QStringLiteral("empty") : QStringLiteral("list");
}

// Builds all the cards anew from m_tickets; no card is updated in place. Pointers to cards kept
// from before a call must not be used after it.
void TicketListPage::render()
{
    for (TicketCard *card : std::as_const(m_cards)) {
        // deleteLater() acts only once control is back in the event loop. Until then the old cards
        // are still in the layout, and hiding them keeps them from taking up space beside the new
        // ones.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    // A list that was never loaded and one that came back empty look the same here.
    if (!m_tickets || m_tickets->isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // Who answered last depends on the panel's kind: the two kinds mean opposite things by the
    // same number. The kind is the configuration's, so tickets kept from an earlier load read
    // the same without a panel client (offline, or the configuration still loading).
    const vantrel::panel::SharedAppConfig app = m_context.config.state().currentOrCached();
    // With neither a current nor a cached configuration, a fixed kind is assumed, so the cards can
    // still be given a status.
    const vantrel::panel::PanelType kind
        = vantrel::panel::panelTypeFromName(app ? app->panelType : QStringLiteral("v2board"));
    int index = 0;
    for (const Ticket &ticket : *m_tickets) {
        const bool answered = vantrel::panel::ticketAnsweredBySupport(kind, ticket.replyStatus);
        auto *card = new TicketCard(ticket, ticketStatusKind(ticket, answered));
        // The id is copied for the click handler, because the ticket belongs to a list that the
        // next load replaces.
        const qint64 id = ticket.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] { async::detach(openTicket(id)); });
        // Counting up from 0 keeps the panel's order and puts the new cards ahead of the stretch
        // and of old ones awaiting deletion.
        m_listLayout->insertWidget(index++, card);
        m_cards.append(card);
    }
    m_stack->setCurrentIndex(1);
}

// Runs the request through the refresh helper, telling it whether a list is already held. The
// result is taken only if there is one, so a load without a result leaves the earlier tickets and
// cards as they were.
QCoro::Task<void> TicketListPage::fetchTickets(bool forceBlocking)
{
    QPointer<TicketListPage> self(this);
    vantrel::panel::UserNotifier *user = &m_context.user;
    // Captures the notifier and not the page, so the request itself does not depend on the page
    // still existing.
    std::function<QCoro::Task<QList<Ticket>>()> request = [user] { return user->fetchTickets(); };
    auto running = m_refresh->run<QList<Ticket>>(
        m_tickets.has_value(), std::move(request), PanelRunOptions {forceBlocking, defaultPanelRequest});
    std::optional<QList<Ticket>> loaded = co_await running;
    // The page is checked before m_tickets is written, as it may have gone during the wait.
    if (!self || !loaded) {
        co_return;
    }
    m_tickets = std::move(*loaded);
    render();
}

QCoro::Task<void> TicketListPage::openTicket(qint64 ticketId)
{
    QPointer<TicketListPage> self(this);
    // The factory gets its own copy of the context, so building the detail page does not reach
    // back into this one.
    const PanelScreenContext context = m_context;
    kit::ExtendProps props;
    props.maxWidth = kDetailWidth;
    props.blur = false;
    auto shown = kit::showExtend(
        this,
        [context, ticketId](kit::SheetType) -> QWidget * { return new TicketDetailPage(context, ticketId); },
        props);
    co_await shown;
    // Reloads however the sheet was closed, since a reply sent there may have changed the ticket's
    // status.
    if (self) {
        auto reloading = self->fetchTickets();
        co_await reloading;
    }
}

QCoro::Task<void> TicketListPage::openCreate()
{
    QPointer<TicketListPage> self(this);
    auto pushed = kit::BaseNavigator::push<bool>(this, new TicketCreatePage(m_context));
    const std::optional<bool> created = co_await pushed;
    // Only an explicit true reloads. A page left without a result gives an empty optional, which
    // does not compare equal to true.
    if (self && created == true) {
        auto reloading = self->fetchTickets();
        co_await reloading;
    }
}

} // namespace vantrel::ui::panel
