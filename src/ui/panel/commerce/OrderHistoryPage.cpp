#include "ui/panel/commerce/OrderHistoryPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/CheckoutFlow.h"
#include "panel/state/CommerceRepository.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeOverride.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/panel/commerce/CommerceParts.h"
#include "ui/panel/commerce/PanelPaymentMethodSelector.h"
#include "ui/panel/common/PanelBottomSheetRoute.h"
#include "ui/panel/common/PanelModalSheetSurface.h"
#include "ui/panel/common/PanelRefreshHelper.h"
#include "ui/panel/common/PanelSnackBar.h"

#include <QClipboard>
#include <QDateTime>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel::ui::panel {

using vantrel::panel::Order;
using vantrel::panel::OrderStatusPollResult;
using vantrel::panel::PaymentMethod;

namespace {

constexpr double kHeaderHeight = 28;
constexpr double kPeriodHeight = 22;
constexpr double kInfoLineHeight = 20;
constexpr double kCopySide = 24;
constexpr double kButtonRowGap = 12;
constexpr double kCardRadius = 16;

kit::TextStyle orderTextStyle(const kit::Theme &theme, double size, int weight)
{
    kit::TextStyle style = theme.text.bodyMedium();
    style.size = size;
    style.lineHeight = std::ceil(size * 1.35);
    style.weight = weight;
    style.color.reset();
    return style;
}

int orderInfoLineCount(const Order &order)
{
    int lines = 2;
    if (order.surplusAmount.value_or(0) / 100.0 > 0) {
        ++lines;
    }
    if (order.balanceAmount.value_or(0) / 100.0 > 0) {
        ++lines;
    }
    return lines;
}

double orderCardHeight(const Order &order)
{
    double height = OrderCardDelegate::kPadding + kHeaderHeight + 4 + kPeriodHeight + 8
        + orderInfoLineCount(order) * kInfoLineHeight + OrderCardDelegate::kPadding;
    if (order.status == 0) {
        height += kButtonRowGap + OrderCardDelegate::kButtonHeight;
    }
    return height;
}

double orderButtonWidth(const QFont &font, const QString &text, const kit::ButtonStyle &style)
{
    return std::max(style.minWidth, QFontMetricsF(font).horizontalAdvance(text) + 2 * style.padding);
}

// The white spinner of the order being paid: an arc turning with the angle.
void paintOrderSpinner(QPainter &painter, const QRectF &box, double angle)
{
    const QRectF ring(box.center().x() - OrderCardDelegate::kSpinnerSide / 2 + 1,
        box.center().y() - OrderCardDelegate::kSpinnerSide / 2 + 1, OrderCardDelegate::kSpinnerSide - 2,
        OrderCardDelegate::kSpinnerSide - 2);
    QPen pen(Qt::white, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(ring, static_cast<int>(-angle * 16), 270 * 16);
}

void paintOrderButton(QPainter &painter, const QRectF &box, const kit::ButtonStyle &style,
    const QString &text, bool enabled, bool hovered, bool pressed, bool focused,
    std::optional<double> spinnerAngle)
{
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor container = enabled ? style.container : style.disabledContainer;
    if (container.isValid() && container.alpha() > 0) {
        painter.fillPath(shape, container);
    }
    if (enabled && (hovered || pressed || focused)) {
        const double opacity
            = pressed ? style.states.press : (focused ? style.states.focus : style.states.hover);
        kit::paintStateLayer(painter, shape, style.stateLayer, opacity);
    }
    if (spinnerAngle) {
        paintOrderSpinner(painter, box, *spinnerAngle);
    } else {
        kit::TextStyle label = style.label;
        label.color = enabled ? style.content : style.disabledContent;
        kit::paintTextLine(painter, box, label, text, label.color.value_or(style.content), Qt::AlignCenter);
    }
    if (focused && enabled) {
        kit::paintFocusRing(painter, box.adjusted(-2, -2, 2, 2), box.height() / 2 + 2, style.focusRing);
    }
}

} // namespace

QString orderTotalText(qint64 cents)
{
    const double amount = static_cast<double>(cents) / 100.0;
    return vantrel::panel::formatPanelCurrency(amount, cents % 100 == 0 ? 1 : 2);
}

QColor orderStatusColour(qint64 status)
{
    switch (status) {
    case 0:
        return QColor(0xFF, 0x98, 0x00);
    case 1:
        return QColor(0x21, 0x96, 0xF3);
    case 3:
        return QColor(0x4C, 0xAF, 0x50);
    case 4:
        return QColor(0x9C, 0x27, 0xB0);
    default:
        return QColor(0x9E, 0x9E, 0x9E);
    }
}

OrderCardTexts orderCardTexts(const Order &order)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    OrderCardTexts card;
    card.title = order.plan && !order.plan->name.isEmpty() ? order.plan->name : texts.orderHistory();
    const QString type = vantrel::panel::panelOrderTypeText(texts, order.type);
    if (!type.isEmpty()) {
        card.title += QStringLiteral(" (") + type + QStringLiteral(")");
    }
    card.period = order.period ? vantrel::panel::panelOrderPeriodText(texts, order.period) : QString();
    card.infoLines.append(texts.orderNumber() + QStringLiteral(":") + order.tradeNo);
    card.infoLines.append(texts.creationTime() + QStringLiteral(":")
        + vantrel::panel::formatPanelDate(
            QDateTime::fromSecsSinceEpoch(order.createdAt), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const double surplus = order.surplusAmount.value_or(0) / 100.0;
    if (surplus > 0) {
        card.infoLines.append(
            texts.surplusAmount() + QStringLiteral(":-") + vantrel::panel::formatPanelCurrency(surplus, 2));
    }
    const double balance = order.balanceAmount.value_or(0) / 100.0;
    if (balance > 0) {
        card.infoLines.append(
            texts.balanceAmount() + QStringLiteral(":-") + vantrel::panel::formatPanelCurrency(balance, 2));
    }
    card.total = orderTotalText(order.totalAmount.value_or(0));
    card.status = vantrel::panel::panelOrderStatusText(texts, order.status);
    card.payable = order.status == 0;
    return card;
}

QString OrderListModel::recordText(const Order &order, int role) const
{
    const OrderCardTexts texts = orderCardTexts(order);
    return role == Qt::DisplayRole
        ? texts.title
        : QStringList {texts.title, texts.status, texts.total}.join(QStringLiteral(", "));
}

void OrderListModel::setPayingTradeNo(std::optional<QString> tradeNo)
{
    if (tradeNo == m_payingTradeNo) {
        return;
    }
    m_payingTradeNo = std::move(tradeNo);
    if (!records().isEmpty()) {
        emit dataChanged(index(0), index(static_cast<int>(records().size()) - 1));
    }
}

OrderCardDelegate::OrderCardDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QSize OrderCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const OrderListModel *>(index.model());
    return QSize(option.rect.width(),
        PanelRecordSpacing::itemHeight(orderCardHeight(model->record(index.row())), index));
}

OrderCardGeometry OrderCardDelegate::geometry(
    const QRect &item, const QModelIndex &index, const kit::Theme &theme) const
{
    const auto *model = static_cast<const OrderListModel *>(index.model());
    const Order &order = model->record(index.row());
    OrderCardGeometry g;
    g.card = PanelRecordSpacing::cardRect(item, index, orderCardHeight(order));
    const QRectF inner = g.card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    g.header = QRectF(inner.left(), inner.top(), inner.width(), kHeaderHeight);
    g.period = QRectF(inner.left(), g.header.bottom() + 4, inner.width(), kPeriodHeight);
    const double infoHeight = orderInfoLineCount(order) * kInfoLineHeight;
    const double totalWidth = std::min(inner.width() * 0.4, 160.0);
    g.info = QRectF(inner.left(), g.period.bottom() + 8, inner.width() - totalWidth - 8, infoHeight);
    g.total = QRectF(g.info.right() + 8, g.info.top(), totalWidth, infoHeight);
    // The copy button follows the order number directly.
    const QString number = i18n::appLocalizations().orderNumber() + QStringLiteral(":") + order.tradeNo;
    g.numberWidth
        = std::min(QFontMetricsF(orderTextStyle(theme, 13, 400).font()).horizontalAdvance(number) + 1,
            g.info.width() - kCopySide - 4);
    g.copy = QRectF(g.info.left() + g.numberWidth + 4, g.info.top() + (kInfoLineHeight - kCopySide) / 2,
        kCopySide, kCopySide);
    if (order.status == 0) {
        const QFont buttonFont = kit::buttonStyle(theme, kit::ButtonKind::filled).label.font();
        const i18n::AppLocalizations &texts = i18n::appLocalizations();
        const double payWidth
            = orderButtonWidth(buttonFont, texts.pay(), kit::buttonStyle(theme, kit::ButtonKind::filled));
        const double cancelWidth
            = orderButtonWidth(buttonFont, texts.cancel(), kit::buttonStyle(theme, kit::ButtonKind::text));
        const double rowTop = g.info.bottom() + kButtonRowGap;
        g.pay = QRectF(inner.right() - payWidth, rowTop, payWidth, kButtonHeight);
        g.cancel = QRectF(g.pay.left() - 8 - cancelWidth, rowTop, cancelWidth, kButtonHeight);
    }
    return g;
}

void OrderCardDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const OrderListModel *>(index.model());
    const int row = index.row();
    const Order &order = model->record(row);
    const kit::Theme &theme = kit::themeOf(option.widget);
    const OrderCardTexts texts = orderCardTexts(order);
    kit::ButtonStyle filled = kit::buttonStyle(theme, kit::ButtonKind::filled);
    kit::ButtonStyle text = kit::buttonStyle(theme, kit::ButtonKind::text);
    kit::ButtonStyle copyStyle = kit::iconButtonStyle(theme, kit::IconButtonKind::standard);
    const OrderCardGeometry g = geometry(option.rect, index, theme);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath cardShape;
    cardShape.addRoundedRect(g.card, kCardRadius, kCardRadius);
    painter->fillPath(cardShape, theme.color(colour::Role::surfaceContainerLow));
    painter->setPen(QPen(theme.color(colour::Role::outlineVariant), 1));
    painter->drawPath(cardShape);

    const QColor onSurface = theme.color(colour::Role::onSurface);
    const QColor onSurfaceVariant = theme.color(colour::Role::onSurfaceVariant);

    // The badge sits right; the title takes what is left of the row.
    const QColor statusColour = orderStatusColour(order.status);
    const kit::TextStyle badgeStyle = orderTextStyle(theme, 13, 600);
    const double badgeWidth = QFontMetricsF(badgeStyle.font()).horizontalAdvance(texts.status) + 20;
    const QRectF badge(g.header.right() - badgeWidth, g.header.top() + 2, badgeWidth, g.header.height() - 4);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 8, 8);
    painter->fillPath(badgeShape,
        kit::blendOver(
            statusColour, theme.color(colour::Role::surfaceContainerLow), theme.dark() ? 0.18 : 0.12));
    QColor border = statusColour;
    border.setAlphaF(0.2);
    painter->setPen(QPen(border, 1));
    painter->drawPath(badgeShape);
    kit::paintTextLine(*painter, badge, badgeStyle, texts.status, statusColour, Qt::AlignCenter);

    const QRectF titleBox(
        g.header.left(), g.header.top(), badge.left() - 8 - g.header.left(), g.header.height());
    kit::paintTextLine(*painter, titleBox, orderTextStyle(theme, 18, 700), texts.title, onSurface);
    kit::paintTextLine(*painter, g.period, orderTextStyle(theme, 15, 400), texts.period, onSurfaceVariant);

    const kit::TextStyle infoStyle = orderTextStyle(theme, 13, 400);
    for (int line = 0; line < texts.infoLines.size(); ++line) {
        const QRectF box(g.info.left(), g.info.top() + line * kInfoLineHeight,
            line == 0 ? g.numberWidth : g.info.width(), kInfoLineHeight);
        kit::paintTextLine(*painter, box, infoStyle, texts.infoLines[line], onSurface);
    }
    {
        const QRectF copy = g.copy;
        const OrderCardTarget me {row, OrderCardPart::copy};
        QPainterPath copyShape;
        copyShape.addEllipse(copy);
        if (hovered == me || pressed == me || focused == me) {
            kit::paintStateLayer(*painter, copyShape, onSurfaceVariant,
                pressed == me ? copyStyle.states.press
                              : (focused == me ? copyStyle.states.focus : copyStyle.states.hover));
        }
        kit::paintIcon(
            *painter, copy.adjusted(5, 5, -5, -5), QStringLiteral("content_copy"), onSurfaceVariant);
        if (focused == me) {
            kit::paintFocusRing(
                *painter, copy.adjusted(-1, -1, 1, 1), copy.height() / 2 + 1, copyStyle.focusRing);
        }
    }

    kit::paintTextLine(*painter, g.total, orderTextStyle(theme, 28, 700), texts.total,
        theme.color(colour::Role::primary), Qt::AlignRight | Qt::AlignVCenter);

    if (texts.payable) {
        const bool enabled = !model->payingTradeNo().has_value();
        const bool paying = model->payingTradeNo() == order.tradeNo;
        const i18n::AppLocalizations &labels = i18n::appLocalizations();
        const OrderCardTarget cancel {row, OrderCardPart::cancel};
        const OrderCardTarget pay {row, OrderCardPart::pay};
        paintOrderButton(*painter, g.cancel, text, labels.cancel(), enabled, hovered == cancel,
            pressed == cancel, focused == cancel, std::nullopt);
        paintOrderButton(*painter, g.pay, filled, labels.pay(), enabled, hovered == pay, pressed == pay,
            focused == pay, paying ? std::optional(spinnerAngle) : std::nullopt);
    }
    painter->restore();
}

OrderListView::OrderListView(OrderListModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(new OrderCardDelegate(this))
{
    setObjectName(QStringLiteral("order-list"));
    setUpPanelRecordView(*this, model, m_delegate);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    setAutoFillBackground(false);
    m_spin.setInterval(16);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_delegate->spinnerAngle = std::fmod(m_spinClock.elapsed() * 0.36, 360.0);
        const std::optional<QString> &paying = m_model->payingTradeNo();
        for (int row = 0; paying && row < m_model->rowCount(); ++row) {
            if (m_model->record(row).tradeNo == *paying) {
                viewport()->update(partRect({row, OrderCardPart::pay}));
                break;
            }
        }
    });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { syncSpinner(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_delegate->hovered = {};
        m_delegate->pressed = {};
        if (m_delegate->focused.row >= m_model->rowCount()) {
            m_delegate->focused = {};
        }
        syncSpinner();
    });
}

void OrderListView::syncSpinner()
{
    if (m_model->payingTradeNo()) {
        if (!m_spin.isActive()) {
            m_spinClock.start();
            m_spin.start();
        }
    } else {
        m_spin.stop();
    }
}

QRect OrderListView::partRect(const OrderCardTarget &target) const
{
    if (!target.valid() || target.row >= m_model->rowCount()) {
        return {};
    }
    const QModelIndex index = m_model->index(target.row);
    const QRect item = visualRect(index);
    if (item.isEmpty()) {
        return {};
    }
    const OrderCardGeometry g = m_delegate->geometry(item, index, kit::themeOf(this));
    switch (target.part) {
    case OrderCardPart::copy:
        return g.copy.toAlignedRect();
    case OrderCardPart::cancel:
        return g.cancel.toAlignedRect();
    case OrderCardPart::pay:
        return g.pay.toAlignedRect();
    case OrderCardPart::none:
        break;
    }
    return {};
}

bool OrderListView::isEnabled(const OrderCardTarget &target) const
{
    if (!target.valid() || target.row >= m_model->rowCount()) {
        return false;
    }
    if (target.part == OrderCardPart::copy) {
        return true;
    }
    return m_model->record(target.row).status == 0 && !m_model->payingTradeNo();
}

QList<OrderCardTarget> OrderListView::targetsOf(int row) const
{
    QList<OrderCardTarget> targets {{row, OrderCardPart::copy}};
    if (m_model->record(row).status == 0) {
        targets.append({row, OrderCardPart::cancel});
        targets.append({row, OrderCardPart::pay});
    }
    return targets;
}

OrderCardTarget OrderListView::targetAt(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        return {};
    }
    for (const OrderCardTarget &target : targetsOf(index.row())) {
        if (partRect(target).contains(position)) {
            return target;
        }
    }
    return {};
}

std::optional<OrderCardTarget> OrderListView::step(const OrderCardTarget &from, bool next) const
{
    const int rows = m_model->rowCount();
    if (rows == 0) {
        return std::nullopt;
    }
    int row = from.valid() ? from.row : (next ? 0 : rows - 1);
    QList<OrderCardTarget> targets = targetsOf(row);
    qsizetype at = from.valid() ? targets.indexOf(from) + (next ? 1 : -1) : (next ? 0 : targets.size() - 1);
    while (true) {
        while (at >= 0 && at < targets.size()) {
            if (isEnabled(targets[at])) {
                return targets[at];
            }
            at += next ? 1 : -1;
        }
        row += next ? 1 : -1;
        if (row < 0 || row >= rows) {
            return std::nullopt;
        }
        targets = targetsOf(row);
        at = next ? 0 : targets.size() - 1;
    }
}

void OrderListView::setFocusedTarget(const OrderCardTarget &target)
{
    const OrderCardTarget old = m_delegate->focused;
    m_delegate->focused = target;
    if (target.valid()) {
        scrollTo(m_model->index(target.row));
    }
    updateTarget(old);
    updateTarget(target);
}

void OrderListView::updateTarget(const OrderCardTarget &target)
{
    if (target.valid()) {
        viewport()->update(partRect(target).adjusted(-4, -4, 4, 4));
    }
}

bool OrderListView::focusNextPrevChild(bool next)
{
    if (hasFocus()) {
        if (const auto target = step(m_delegate->focused, next)) {
            setFocusedTarget(*target);
            return true;
        }
    }
    setFocusedTarget({});
    return QListView::focusNextPrevChild(next);
}

void OrderListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Only the keyboard puts the ring on a part; a click or the window coming back does not.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        const bool next = event->reason() != Qt::BacktabFocusReason;
        setFocusedTarget(step({}, next).value_or(OrderCardTarget {}));
    }
}

void OrderListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    // A sheet or dialog taking the keyboard keeps the ring where it was for the way back.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::MouseFocusReason) {
        setFocusedTarget({});
    }
}

void OrderListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && m_delegate->focused.valid()) {
        event->accept();
        activate(m_delegate->focused);
        return;
    }
    QListView::keyPressEvent(event);
}

void OrderListView::activate(const OrderCardTarget &target)
{
    if (!isEnabled(target)) {
        return;
    }
    switch (target.part) {
    case OrderCardPart::copy:
        emit copyRequested(target.row);
        break;
    case OrderCardPart::cancel:
        emit cancelRequested(target.row);
        break;
    case OrderCardPart::pay:
        emit payRequested(target.row);
        break;
    case OrderCardPart::none:
        break;
    }
}

void OrderListView::mouseMoveEvent(QMouseEvent *event)
{
    OrderCardTarget target = targetAt(event->position().toPoint());
    if (!isEnabled(target)) {
        target = {};
    }
    if (target != m_delegate->hovered) {
        const OrderCardTarget old = m_delegate->hovered;
        m_delegate->hovered = target;
        updateTarget(old);
        updateTarget(target);
        viewport()->setCursor(target.valid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    QListView::mouseMoveEvent(event);
}

void OrderListView::mousePressEvent(QMouseEvent *event)
{
    const OrderCardTarget target = targetAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && isEnabled(target)) {
        m_delegate->pressed = target;
        updateTarget(target);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void OrderListView::mouseReleaseEvent(QMouseEvent *event)
{
    const OrderCardTarget pressed = m_delegate->pressed;
    if (pressed.valid() && event->button() == Qt::LeftButton) {
        m_delegate->pressed = {};
        updateTarget(pressed);
        event->accept();
        if (targetAt(event->position().toPoint()) == pressed) {
            activate(pressed);
        }
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void OrderListView::leaveEvent(QEvent *event)
{
    const OrderCardTarget old = m_delegate->hovered;
    m_delegate->hovered = {};
    updateTarget(old);
    QListView::leaveEvent(event);
}

bool OrderListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave) {
        const OrderCardTarget old = m_delegate->hovered;
        m_delegate->hovered = {};
        updateTarget(old);
    }
    return QListView::viewportEvent(event);
}

namespace {

// Closes the sheet holding the widget once the current event is done: the press that closes it
// must not delete its own button under it.
void closeOrderSheetLater(QWidget *inside, std::optional<std::any> value = std::nullopt)
{
    const QPointer<QWidget> guarded(inside);
    QTimer::singleShot(0, inside, [guarded, value = std::move(value)] {
        if (guarded) {
            kit::Navigator::closeRouteOf(guarded, value);
        }
    });
}

QWidget *orderSheetHeader(const QString &title, kit::IconButton *&close)
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 8);
    auto *heading = new PanelLabel(kit::TextRole::titleLarge, colour::Role::onSurface, header);
    heading->setText(title);
    heading->setBold(true);
    heading->setObjectName(QStringLiteral("sheet-title"));
    row->addWidget(heading, 1);
    close = new kit::IconButton(
        kit::IconButtonKind::standard, QStringLiteral("close"), i18n::appLocalizations().cancel(), header);
    close->setObjectName(QStringLiteral("sheet-close"));
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// A scroll area as tall as its content, so the sheet grows with what it shows (the methods
// arrive after the sheet opens) and scrolls only past the surface's share of the window.
class OrderSheetScroll final : public QScrollArea {
public:
    OrderSheetScroll()
    {
        // Layouts ask the size policy, not the virtual, whether the height follows the width.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        return widget() != nullptr ? widget()->sizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        if (content == nullptr) {
            return -1;
        }
        const int height = content->heightForWidth(width - 2 * frameWidth());
        return (height >= 0 ? height : content->sizeHint().height()) + 2 * frameWidth();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

// The sheet's content in the panel's sheet surface, scrolling when taller than its share.
QWidget *orderSheetSurface(QWidget *content)
{
    auto *scroll = new OrderSheetScroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The surface paints the sheet; the scroll area would fill its content with the window colour.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    PanelModalSheetSurface::Options options;
    options.maxHeightFactor = 0.9;
    options.liftWithKeyboard = false;
    options.padding = QMargins(24, 24, 24, 24);
    return new PanelModalSheetSurface(scroll, options);
}

} // namespace

OrderPaymentMethodSheet::OrderPaymentMethodSheet(
    PanelScreenContext context, OnSelect onSelect, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onSelect(std::move(onSelect))
    , m_content(new QWidget)
{
    setObjectName(QStringLiteral("order-payment-methods"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(orderSheetHeader(texts.selectPaymentMethod(), m_close));
    connect(m_close, &QAbstractButton::clicked, this, [this] { closeOrderSheetLater(this); });
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_content);
    m_pay = new kit::Button(kit::ButtonKind::filled, texts.pay(), this);
    m_pay->setObjectName(QStringLiteral("method-pay"));
    m_pay->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_pay, &QAbstractButton::clicked, this, [this] {
        if (!m_selected || !m_onSelect) {
            return;
        }
        const QPointer<OrderPaymentMethodSheet> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_selected) {
                self->m_onSelect(*self->m_selected);
            }
        });
    });
    column->addWidget(m_pay);
    render();
    async::detach(load());
}

QCoro::Task<void> OrderPaymentMethodSheet::load()
{
    const QPointer<OrderPaymentMethodSheet> self(this);
    vantrel::panel::CommerceRepository &commerce = m_context.commerce;
    try {
        auto getting = commerce.getPaymentMethods();
        QList<PaymentMethod> methods = co_await getting;
        if (!self) {
            co_return;
        }
        if (!methods.isEmpty()) {
            m_selected = methods.front();
        }
        m_methods = std::move(methods);
    } catch (...) {
        if (!self) {
            co_return;
        }
        m_error = vantrel::panel::formatPanelError(i18n::appLocalizations(), std::current_exception());
    }
    m_loading = false;
    render();
}

void OrderPaymentMethodSheet::select(const PaymentMethod &method)
{
    m_selected = method;
    if (m_selector) {
        m_selector->setSelected(method);
    }
    m_pay->setEnabled(true);
}

void OrderPaymentMethodSheet::render()
{
    QLayout *layout = m_content->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_selector = nullptr;
    const auto centred = [this](colour::Role role, const QString &text) {
        auto *label = new PanelLabel(kit::TextRole::bodyMedium, role, m_content);
        label->setText(text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(QStringLiteral("method-message"));
        return label;
    };
    if (m_loading) {
        auto *spinner = new kit::CircularProgress(m_content);
        spinner->setValue(std::nullopt);
        layout->addWidget(spinner);
        static_cast<QVBoxLayout *>(layout)->setAlignment(spinner, Qt::AlignCenter);
    } else if (m_error) {
        layout->addWidget(centred(colour::Role::error, *m_error));
    } else if (!m_methods || m_methods->isEmpty()) {
        layout->addWidget(centred(colour::Role::onSurfaceVariant, i18n::appLocalizations().noData()));
    } else {
        PanelPaymentMethodSelector::Options options;
        options.scrollable = true;
        options.showUnselectedBorder = true;
        options.margin = 8;
        m_selector = new PanelPaymentMethodSelector(m_context.imageCache, options, m_content);
        m_selector->setObjectName(QStringLiteral("method-selector"));
        m_selector->setMethods(*m_methods, m_selected);
        connect(m_selector, &PanelPaymentMethodSelector::changed, this,
            [this](const PaymentMethod &method) { select(method); });
        layout->addWidget(m_selector);
    }
    m_pay->setEnabled(m_selected.has_value());
}

OrderQrPaymentSheet::OrderQrPaymentSheet(
    const PanelScreenContext &context, const QString &tradeNo, const QString &qrText, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("order-qr-payment"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(orderSheetHeader(i18n::appLocalizations().qrcode(), m_close));
    connect(m_close, &QAbstractButton::clicked, this, [this] { closeOrderSheetLater(this); });
    const QPointer<OrderQrPaymentSheet> self(this);
    m_section = new PanelQrPaymentSection(
        context, tradeNo, qrText, kMaxAttempts,
        [self](PanelQrPaymentResult result) -> QCoro::Task<void> {
            if (self) {
                closeOrderSheetLater(self, std::any(result));
            }
            co_return;
        },
        [self] {
            if (self) {
                closeOrderSheetLater(self);
            }
        },
        this);
    column->addWidget(m_section);
}

V2boardOrderPage::V2boardOrderPage(PanelScreenContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_helper(new PanelRefreshHelper(this, context.snackBars))
    , m_stack(new QStackedWidget)
    , m_model(new OrderListModel(this))
    , m_view(new OrderListView(m_model))
    , m_empty(PanelRefreshHelper::emptyState(
          QStringLiteral("receipt_long"), [](const i18n::AppLocalizations &l) { return l.noData(); },
          kEmptyFraction))
{
    setObjectName(QStringLiteral("page-orders"));
    m_empty->setObjectName(QStringLiteral("orders-empty"));
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
    const QPointer<V2boardOrderPage> self(this);
    auto *body = m_helper->refreshBody(m_stack, [self]() -> QCoro::Task<void> {
        if (self) {
            auto fetching = self->fetchOrders(false);
            co_await fetching;
        }
    });
    kit::ScaffoldProps props;
    props.body = body;
    props.title = i18n::appLocalizations().orderHistory();
    props.actions = {m_helper->refreshAction([this] { async::detach(fetchOrders(false)); })};
    m_scaffold = new kit::CommonScaffold(std::move(props), m_context.clock, this);
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &all) { return all.orderHistory(); },
        [scaffold = m_scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);

    connect(m_view, &OrderListView::copyRequested, this, [this](int row) { copyTradeNo(row); });
    connect(m_view, &OrderListView::cancelRequested, this,
        [this](int row) { async::detach(handleCancelOrder(m_model->record(row))); });
    connect(m_view, &OrderListView::payRequested, this,
        [this](int row) { handlePayOrder(m_model->record(row)); });
    render();
    async::detach(fetchOrders(true));
}

V2boardOrderPage::~V2boardOrderPage()
{
    // No outcome may arrive at a page that is gone.
    if (m_poller) {
        m_poller->stop();
    }
}

QString V2boardOrderPage::shownState() const
{
    if (m_helper->blockingLoading()) {
        return QStringLiteral("loading");
    }
    return m_stack->currentWidget() == m_view ? QStringLiteral("list") : QStringLiteral("empty");
}

void V2boardOrderPage::render()
{
    const bool any = m_orders && !m_orders->isEmpty();
    m_stack->setCurrentWidget(any ? static_cast<QWidget *>(m_view) : m_empty);
}

QCoro::Task<void> V2boardOrderPage::fetchOrders(bool forceBlocking)
{
    const QPointer<V2boardOrderPage> self(this);
    vantrel::panel::CommerceRepository &commerce = m_context.commerce;
    PanelRunOptions options;
    options.forceBlocking = forceBlocking;
    auto running = m_helper->run<QList<Order>>(
        m_orders.has_value(), [&commerce]() { return commerce.fetchOrders(); }, options);
    std::optional<QList<Order>> orders = co_await running;
    if (!self || !orders) {
        co_return;
    }
    m_orders = *orders;
    m_model->setRecords(std::move(*orders));
    render();
}

QCoro::Task<void> V2boardOrderPage::handleCancelOrder(Order order)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    kit::MessageOptions message;
    message.title = texts.confirm();
    message.message = texts.confirmCancelOrder();
    message.confirmText = texts.confirm();
    message.cancelText = texts.cancel();
    auto *dialog = static_cast<kit::CommonDialog *>(kit::buildMessageDialog(message));
    dialog->setObjectName(QStringLiteral("cancel-order-dialog"));
    // The cancel button answers "no" on its own; only a confirmation reads as yes.
    if (!dialog->actions().isEmpty()) {
        QWidget *confirm = dialog->actions().last();
        confirm->setObjectName(QStringLiteral("cancel-order-confirm"));
        kit::Theme red = kit::themeOf(this);
        red.scheme.colors[static_cast<std::size_t>(colour::Role::primary)] = red.scheme[colour::Role::error];
        new kit::ThemeOverride(confirm, red);
    }
    const QPointer<V2boardOrderPage> self(this);
    auto asking = kit::showCommonDialog(this, dialog);
    const std::optional<bool> answer = kit::resultAs<bool>(co_await asking);
    if (!self || answer != true) {
        co_return;
    }
    vantrel::panel::CommerceRepository &commerce = m_context.commerce;
    const QString tradeNo = order.tradeNo;
    PanelRunOptions options;
    options.key = QStringLiteral("cancel:") + tradeNo;
    auto cancelling = m_helper->run<bool>(
        m_orders.has_value(),
        [&commerce, tradeNo]() -> QCoro::Task<bool> {
            auto call = commerce.cancelOrder(tradeNo);
            co_await call;
            co_return true;
        },
        options);
    const std::optional<bool> done = co_await cancelling;
    if (self && done == true) {
        auto fetching = fetchOrders(false);
        co_await fetching;
    }
}

void V2boardOrderPage::handlePayOrder(const Order &order)
{
    kit::Navigator *navigator = kit::Navigator::rootOf(this);
    if (navigator == nullptr) {
        return;
    }
    const QPointer<V2boardOrderPage> self(this);
    auto sheetOf = std::make_shared<QPointer<OrderPaymentMethodSheet>>();
    // The choice closes the sheet first, so the checkout's own sheets open over the page.
    auto *sheet = new OrderPaymentMethodSheet(m_context, [self, sheetOf, order](const PaymentMethod &method) {
        if (*sheetOf) {
            kit::Navigator::closeRouteOf(*sheetOf);
        }
        if (self) {
            async::detach(self->runCheckout(order, method));
        }
    });
    *sheetOf = sheet;
    auto *surface = orderSheetSurface(sheet);
    async::detach(navigator->pushRoute(std::make_unique<PanelBottomSheetRoute>(surface)));
}

QCoro::Task<void> V2boardOrderPage::runCheckout(Order order, PaymentMethod method)
{
    const QPointer<V2boardOrderPage> self(this);
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const QString tradeNo = order.tradeNo;
    setPayingTradeNo(tradeNo);
    vantrel::panel::PanelCheckoutFlowCallbacks callbacks;
    callbacks.onSuccess = [self]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto fetching = self->fetchOrders(false);
        co_await fetching;
        if (self) {
            auto refreshing = vantrel::panel::refreshPanelUserAfterPaymentSafely(
                self->m_context.user, self->m_context.clock);
            co_await refreshing;
        }
    };
    callbacks.onQrPayment = [self, order](vantrel::panel::CheckoutQrPayload payload) -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        self->setPayingTradeNo(std::nullopt);
        auto showing = self->showQrPaymentSheet(order, payload.value);
        co_await showing;
    };
    callbacks.onExternalPaymentStarted = [self, tradeNo]() -> QCoro::Task<void> {
        if (self) {
            self->startOrderStatusPolling(tradeNo);
            self->showMessage(i18n::appLocalizations().checkPaymentStatus());
        }
        co_return;
    };
    callbacks.onFailure = [self](QString message) -> QCoro::Task<void> {
        if (self) {
            self->showMessage(message.isEmpty() ? i18n::appLocalizations().paymentRequestFailed() : message);
        }
        co_return;
    };
    try {
        auto flow = vantrel::panel::runPanelCheckoutFlow(m_context.commerce, m_context.urlOpener, tradeNo,
            method, texts.cannotOpenPaymentLink(), texts.paymentRequestFailed(), std::move(callbacks));
        co_await flow;
    } catch (...) {
        if (self) {
            self->showMessage(
                vantrel::panel::formatPanelError(i18n::appLocalizations(), std::current_exception()));
        }
    }
    if (self) {
        self->setPayingTradeNo(std::nullopt);
    }
}

QCoro::Task<void> V2boardOrderPage::showQrPaymentSheet(Order order, QString qrText)
{
    kit::Navigator *navigator = kit::Navigator::rootOf(this);
    if (navigator == nullptr) {
        co_return;
    }
    const QPointer<V2boardOrderPage> self(this);
    auto *sheet = new OrderQrPaymentSheet(m_context, order.tradeNo, qrText);
    auto shown = navigator->push<PanelQrPaymentResult>(
        std::make_unique<PanelBottomSheetRoute>(orderSheetSurface(sheet)));
    const std::optional<PanelQrPaymentResult> result = co_await shown;
    if (!self || !result) {
        co_return;
    }
    auto fetching = fetchOrders(false);
    co_await fetching;
    if (*result == PanelQrPaymentResult::cancelled) {
        if (self) {
            showMessage(i18n::appLocalizations().orderCancelled());
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    auto refreshing = vantrel::panel::refreshPanelUserAfterPaymentSafely(m_context.user, m_context.clock);
    co_await refreshing;
    if (self) {
        showMessage(i18n::appLocalizations().paymentSuccess());
    }
}

void V2boardOrderPage::startOrderStatusPolling(const QString &tradeNo)
{
    if (m_poller) {
        m_poller->stop();
    }
    const QPointer<V2boardOrderPage> self(this);
    m_poller = vantrel::panel::buildPanelOrderStatusPoller(
        [self](OrderStatusPollResult result) {
            if (self) {
                async::detach(self->handleOrderStatusPollingResult(result));
            }
        },
        m_context.commerce, m_context.clock, tradeNo);
    m_poller->start();
}

QCoro::Task<void> V2boardOrderPage::handleOrderStatusPollingResult(OrderStatusPollResult result)
{
    const QPointer<V2boardOrderPage> self(this);
    auto fetching = fetchOrders(false);
    co_await fetching;
    if (!self) {
        co_return;
    }
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    QString message;
    switch (result) {
    case OrderStatusPollResult::success: {
        auto refreshing = vantrel::panel::refreshPanelUserAfterPaymentSafely(m_context.user, m_context.clock);
        co_await refreshing;
        message = i18n::appLocalizations().paymentSuccess();
        break;
    }
    case OrderStatusPollResult::cancelled:
        message = texts.orderCancelled();
        break;
    case OrderStatusPollResult::failed:
    case OrderStatusPollResult::timeout:
        message = texts.paymentRequestFailed();
        break;
    }
    if (self) {
        showMessage(message, true);
    }
}

void V2boardOrderPage::setPayingTradeNo(std::optional<QString> tradeNo)
{
    m_payingTradeNo = tradeNo;
    m_model->setPayingTradeNo(std::move(tradeNo));
}

void V2boardOrderPage::copyTradeNo(int row)
{
    QGuiApplication::clipboard()->setText(m_model->record(row).tradeNo);
    showMessage(i18n::appLocalizations().copySuccess());
}

void V2boardOrderPage::showMessage(const QString &text, bool hideCurrent)
{
    PanelSnackBarOptions options;
    options.hideCurrent = hideCurrent;
    showPanelSnackBar(m_context.snackBars, text, options);
}

} // namespace vantrel::ui::panel
