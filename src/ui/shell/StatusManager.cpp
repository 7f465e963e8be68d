#include "ui/shell/StatusManager.h"

#include "app/GlobalState.h"
#include "app/NoticeLog.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/shell/LoadingIndicator.h"
#include "util/Utils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace vantrel::ui::shell {

using colour::Role;

namespace {

constexpr double kCardPaddingX = 16;
constexpr double kCardPaddingY = 12;
constexpr double kButtonGap = 12;
// A swipe beyond this share of the card's width dismisses it.
constexpr double kSwipeShare = 0.3;
constexpr int kLoadingGap = 8;

} // namespace

NoticeCard::NoticeCard(const CommonMessage &message, QWidget *parent)
    : QWidget(parent)
    , m_id(message.id)
    , m_text(message.text)
    , m_listener(new kit::ThemeListener(this, [this] {
        updateGeometry();
        update();
    }))
{
    setObjectName(QStringLiteral("noticeCard"));
    setAccessibleName(message.text);
    if (message.actionState) {
        m_button = new kit::Button(kit::ButtonKind::outlined, message.actionState->label, this);
        m_button->setObjectName(QStringLiteral("noticeAction"));
        connect(m_button, &QAbstractButton::clicked, this, &NoticeCard::actionPressed);
    }
    kit::motion::animate(
        this, kit::motion::Duration(kFadeMs), kit::motion::standardDecelerate(), [this](double t) {
            m_opacity = t;
            update();
        });
}

QStringList NoticeCard::shownLines(double width) const
{
    const kit::TextStyle style = m_listener->theme().text.bodyMedium();
    QStringList lines;
    QTextLayout layout(m_text, style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() == kMaxLines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = m_text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(style.font()).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize NoticeCard::sizeFor(int areaWidth) const
{
    const kit::TextStyle style = m_listener->theme().text.bodyMedium();
    const double maxWidth = std::min<double>(kMaxWidth, areaWidth);
    const double buttonWidth = m_button != nullptr ? m_button->sizeHint().width() + kButtonGap : 0;
    const double textRoom = std::max(1.0, maxWidth - 2 * kCardPaddingX - buttonWidth);
    const double natural = QFontMetricsF(style.font()).horizontalAdvance(m_text) + 1;
    const double textWidth = std::min(textRoom, natural);
    const QStringList lines = shownLines(textWidth);
    double height = lines.size() * style.lineHeight + 2 * kCardPaddingY;
    if (m_button != nullptr) {
        height = std::max<double>(height, m_button->sizeHint().height() + 2 * 7.0);
    }
    height = std::max(height, kMinHeight);
    return {static_cast<int>(std::ceil(textWidth + buttonWidth + 2 * kCardPaddingX)),
        static_cast<int>(std::ceil(height))};
}

QRectF NoticeCard::textBox() const
{
    const double buttonWidth = m_button != nullptr ? m_button->width() + kButtonGap : 0;
    return QRectF(kCardPaddingX + m_drag, kCardPaddingY, width() - 2 * kCardPaddingX - buttonWidth,
        height() - 2 * kCardPaddingY);
}

void NoticeCard::placeButton()
{
    if (m_button != nullptr) {
        const QSize hint = m_button->sizeHint();
        m_button->setGeometry(static_cast<int>(width() - kCardPaddingX - hint.width() + m_drag),
            (height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

void NoticeCard::resizeEvent(QResizeEvent *event)
{
    placeButton();
    QWidget::resizeEvent(event);
}

void NoticeCard::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fades as it is dragged away.
    const double dragFade = 1 - std::min(1.0, std::abs(m_drag) / std::max(1, width()));
    painter.setOpacity(m_opacity * dragFade);
    const QRectF card = QRectF(rect()).translated(m_drag, 0).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = theme.color(Role::outlineVariant);
    outline.setAlphaF(0.6F);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(theme.color(Role::surfaceContainerLow));
    painter.drawRoundedRect(card, theme.shapes.card, theme.shapes.card);
    const kit::TextStyle style = theme.text.bodyMedium();
    const QRectF box = textBox();
    const QStringList lines = shownLines(box.width());
    double y = box.top() + (box.height() - lines.size() * style.lineHeight) / 2;
    for (const QString &line : lines) {
        kit::paintTextLine(painter, QRectF(box.left(), y, box.width(), style.lineHeight), style, line,
            theme.color(Role::onSurface));
        y += style.lineHeight;
    }
}

void NoticeCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressX = event->position().x();
    }
    event->accept();
}

void NoticeCard::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressX && event->buttons().testFlag(Qt::LeftButton)) {
        m_drag = event->position().x() - *m_pressX;
        placeButton();
        update();
    }
    event->accept();
}

void NoticeCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool dismissed = m_pressX && std::abs(m_drag) > width() * kSwipeShare;
    m_pressX.reset();
    if (dismissed) {
        emit swiped();
        return;
    }
    m_drag = 0;
    placeButton();
    update();
    event->accept();
}

StatusManager::StatusManager(
    async::Clock &clock, app::GlobalState &globalState, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_globalState(globalState)
    , m_child(child)
    , m_loading(new LoadingIndicator(globalState.root().runTimeStates(), this))
{
    setObjectName(QStringLiteral("statusManager"));
    child->setParent(this);
    child->lower();
    connect(m_loading, &LoadingIndicator::shownChanged, this, [this] { placeArea(); });
    // Code without a widget to start from reaches the notices through the
    // global state.
    globalState.setNotifier([this](const QString &text) { message(text, std::nullopt); });
}

StatusManager::~StatusManager()
{
    m_globalState.setNotifier({});
    m_timers.clear();
    m_pending.clear();
}

void StatusManager::message(const QString &text, std::optional<kit::NoticeAction> action)
{
    CommonMessage next;
    next.id = util::Utils::uuidV4();
    next.text = text;
    next.actionState = std::move(action);
    m_pending.push_back(std::move(next));
    m_globalState.services().print().log(app::noticeLogLine(text));
    processQueue();
}

void StatusManager::processQueue()
{
    if (m_showing || m_pending.empty()) {
        return;
    }
    m_showing = true;
    CommonMessage next = std::move(m_pending.front());
    m_pending.pop_front();
    const QString id = next.id;
    const async::Duration duration = next.duration;
    m_messages.append(std::move(next));
    m_timers[id] = m_clock.singleShot(duration, this, [this, id] { removeMessage(id); });
    showLast();
}

void StatusManager::removeMessage(const QString &id)
{
    m_timers.erase(id);
    m_messages.removeIf([&](const CommonMessage &shown) { return shown.id == id; });
    m_showing = false;
    showLast();
    processQueue();
}

void StatusManager::cancelMessage(const QString &id)
{
    std::erase_if(m_pending, [&](const CommonMessage &waiting) { return waiting.id == id; });
    if (m_timers.count(id) > 0) {
        removeMessage(id);
    }
}

void StatusManager::showLast()
{
    const std::optional<QString> wanted
        = m_messages.isEmpty() ? std::nullopt : std::optional<QString>(m_messages.last().id);
    if (m_card != nullptr && wanted && m_card->messageId() == *wanted) {
        return;
    }
    if (m_card != nullptr) {
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    if (wanted) {
        const CommonMessage &shown = m_messages.last();
        m_card = new NoticeCard(shown, this);
        const QString id = shown.id;
        const std::function<void()> action
            = shown.actionState ? shown.actionState->onPressed : std::function<void()>();
        connect(m_card, &NoticeCard::swiped, this, [this, id] { cancelMessage(id); });
        connect(m_card, &NoticeCard::actionPressed, this, [this, id, action] {
            // The card leaves first; the action may open something of its own.
            cancelMessage(id);
            if (action) {
                action();
            }
        });
        m_card->show();
    }
    placeArea();
}

void StatusManager::placeArea()
{
    const int areaWidth = std::max(0, width() - 2 * kAreaInset);
    const int right = width() - kAreaInset;
    int y = kAreaTop;
    if (m_card != nullptr) {
        const QSize size = m_card->sizeFor(areaWidth);
        m_card->setGeometry(right - size.width(), y, size.width(), size.height());
        m_card->raise();
        y += size.height() + kLoadingGap;
    }
    m_loading->place(QRect(kAreaInset, y, areaWidth, 0));
    m_loading->raise();
}

void StatusManager::resizeEvent(QResizeEvent *event)
{
    m_child->setGeometry(rect());
    placeArea();
    QWidget::resizeEvent(event);
}

} // namespace vantrel::ui::shell
