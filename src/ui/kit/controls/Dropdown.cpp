#include "ui/kit/controls/Dropdown.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/controls/StateLayer.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::kit {

Dropdown::Dropdown(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_listener(new ThemeListener(this,
          [this] {
              updateGeometry();
              update();
          }))
    , m_layer(new StateLayer(this))
{
    setAccessibleRole(this, QAccessible::ComboBox);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_openedByKeyboard = false;
        openMenu();
    });
}

Dropdown::~Dropdown()
{
    if (m_menu != nullptr) {
        qApp->removeEventFilter(m_menu);
        delete m_menu;
    }
}

void Dropdown::setItems(const QStringList &items)
{
    closeMenu();
    m_items = items;
    m_current = items.isEmpty() ? -1 : std::clamp(m_current, 0, static_cast<int>(items.size()) - 1);
    setAccessibleDescription(currentText());
    updateGeometry();
    update();
}

void Dropdown::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_items.size() || index == m_current) {
        return;
    }
    m_current = index;
    setAccessibleDescription(currentText());
    update();
    emit currentIndexChanged(index);
}

QString Dropdown::currentText() const
{
    return m_current >= 0 ? m_items.at(m_current) : QString();
}

TextFieldStyle Dropdown::style() const
{
    return textFieldStyle(m_listener->theme());
}

QSize Dropdown::sizeHint() const
{
    const TextFieldStyle style = this->style();
    const QFontMetricsF metrics(style.input.font());
    double widest = metrics.horizontalAdvance(m_label);
    for (const QString &item : m_items) {
        widest = std::max(widest, metrics.horizontalAdvance(item));
    }
    const double width = 2 * style.padding + widest + style.iconGap + style.iconSize;
    return QSize(static_cast<int>(std::ceil(width)),
        static_cast<int>(std::ceil(style.floatingLabel.lineHeight / 2 + style.height)));
}

QSize Dropdown::minimumSizeHint() const
{
    return sizeHint();
}

void Dropdown::openMenu()
{
    if (m_menu != nullptr || m_items.isEmpty() || !isEnabled()) {
        return;
    }
    m_menu = new DropdownMenu(this, window());
    m_menu->show();
    m_menu->raise();
    m_menu->setFocus(Qt::PopupFocusReason);
    update();
}

void Dropdown::closeMenu()
{
    if (m_menu == nullptr) {
        return;
    }
    DropdownMenu *menu = m_menu;
    m_menu = nullptr;
    // A closed list waits for its deletion; it must not watch events (this
    // dropdown's own destruction among them) meanwhile.
    qApp->removeEventFilter(menu);
    window()->removeEventFilter(menu);
    menu->hide();
    menu->deleteLater();
    // Focus comes back here; it shows its ring only when the keyboard
    // opened the list.
    setFocus(m_openedByKeyboard ? Qt::OtherFocusReason : Qt::PopupFocusReason);
    update();
}

void Dropdown::chosen(int index)
{
    closeMenu();
    setCurrentIndex(index);
}

void Dropdown::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_openedByKeyboard = true;
        openMenu();
        break;
    case Qt::Key_Up:
        setCurrentIndex(m_current - 1);
        break;
    case Qt::Key_Down:
        if (event->modifiers() & Qt::AltModifier) {
            m_openedByKeyboard = true;
            openMenu();
        } else {
            setCurrentIndex(m_current + 1);
        }
        break;
    default:
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->accept();
}

void Dropdown::paintEvent(QPaintEvent *)
{
    const TextFieldStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool active = isOpen() || m_layer->focusVisible();
    QColor outline = m_layer->hovered() ? style.hoverOutline : style.outline;
    QColor labelColour = style.label;
    if (!enabled) {
        outline = withOpacity(style.text, style.states.disabledContainer);
        labelColour = style.disabled;
    } else if (active) {
        outline = style.focusOutline;
        labelColour = style.focusLabel;
    }
    const double lineWidth = active && enabled ? style.focusOutlineWidth : style.outlineWidth;
    const QRectF box(0, style.floatingLabel.lineHeight / 2, width(), style.height);
    QPainterPath shape;
    shape.addRoundedRect(box, style.radius, style.radius);
    if (enabled) {
        m_layer->paint(painter, shape, style.stateLayer);
    }

    const double labelWidth = QFontMetricsF(style.floatingLabel.font()).horizontalAdvance(m_label);
    painter.save();
    if (!m_label.isEmpty()) {
        const QRectF cut(style.padding - style.labelGap, box.top() - lineWidth,
            labelWidth + 2 * style.labelGap, 2 * lineWidth + 1);
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(cut.toAlignedRect())));
    }
    const double inset = lineWidth / 2;
    painter.setPen(QPen(outline, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), style.radius, style.radius);
    painter.restore();
    if (!m_label.isEmpty()) {
        paintTextLine(painter, QRectF(style.padding, 0, labelWidth + 1, style.floatingLabel.lineHeight),
            style.floatingLabel, m_label, labelColour);
    }
    const QRectF arrow(box.right() - style.iconGap - style.iconSize, box.center().y() - style.iconSize / 2,
        style.iconSize, style.iconSize);
    paintTextLine(painter,
        QRectF(style.padding, box.top(), std::max(0.0, arrow.left() - style.padding), box.height()),
        style.input, currentText(), enabled ? style.text : style.disabled);
    paintIcon(painter, arrow, isOpen() ? QStringLiteral("arrow_drop_up") : QStringLiteral("arrow_drop_down"),
        enabled ? style.icon : style.disabled);
}

DropdownMenu::DropdownMenu(Dropdown *owner, QWidget *window)
    : QWidget(window)
    , m_owner(owner)
    , m_window(window)
    , m_highlighted(std::max(owner->currentIndex(), 0))
{
    setAccessibleRole(this, QAccessible::List);
    setAccessibleName(owner->accessibleName());
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    window->installEventFilter(this);
    // A press anywhere outside the list closes it, also on parts of the
    // window that take no focus; only the application sees all of those.
    qApp->installEventFilter(this);
    place();
}

MenuStyle DropdownMenu::style() const
{
    return menuStyle(themeOf(this));
}

void DropdownMenu::place()
{
    if (m_owner == nullptr) {
        return;
    }
    const MenuStyle style = this->style();
    const double contentHeight = 2 * style.verticalPadding + style.itemHeight * m_owner->items().size();
    const int height = static_cast<int>(std::ceil(std::min(contentHeight, style.maxHeight)));
    const QPoint below = m_owner->mapTo(m_window, QPoint(0, m_owner->height()));
    int y = below.y();
    // Opens upward when there is no room below.
    if (y + height > m_window->height()) {
        y = std::max(0, m_owner->mapTo(m_window, QPoint(0, 0)).y() - height);
    }
    setGeometry(below.x(), y, m_owner->width(), height);
    m_scroll = std::clamp(style.itemHeight * m_highlighted - (height - style.itemHeight) / 2, 0.0,
        std::max(0.0, contentHeight - height));
}

QRectF DropdownMenu::itemRect(int index) const
{
    const MenuStyle style = this->style();
    return QRectF(0, style.verticalPadding + style.itemHeight * index - m_scroll, width(), style.itemHeight);
}

int DropdownMenu::itemAt(QPointF point) const
{
    if (m_owner == nullptr) {
        return -1;
    }
    for (int i = 0; i < m_owner->items().size(); ++i) {
        if (itemRect(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

void DropdownMenu::highlight(int index)
{
    if (m_owner == nullptr || index < 0 || index >= m_owner->items().size()) {
        return;
    }
    m_highlighted = index;
    const QRectF item = itemRect(index);
    if (item.top() < 0) {
        m_scroll += item.top();
    } else if (item.bottom() > height()) {
        m_scroll += item.bottom() - height();
    }
    update();
}

void DropdownMenu::keyPressEvent(QKeyEvent *event)
{
    if (m_owner == nullptr) {
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        highlight(m_highlighted - 1);
        break;
    case Qt::Key_Down:
        highlight(m_highlighted + 1);
        break;
    case Qt::Key_Home:
        highlight(0);
        break;
    case Qt::Key_End:
        highlight(static_cast<int>(m_owner->items().size()) - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        m_owner->chosen(m_highlighted);
        break;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_owner->closeMenu();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DropdownMenu::mouseMoveEvent(QMouseEvent *event)
{
    const int item = itemAt(event->position());
    if (item >= 0 && item != m_highlighted) {
        m_highlighted = item;
        update();
    }
}

void DropdownMenu::mouseReleaseEvent(QMouseEvent *event)
{
    const int item = itemAt(event->position());
    if (event->button() == Qt::LeftButton && item >= 0 && m_owner != nullptr) {
        m_owner->chosen(item);
    }
}

bool DropdownMenu::eventFilter(QObject *watched, QEvent *event)
{
    // A closed list waits for its deletion; it no longer has a say.
    if (m_owner == nullptr || m_owner->menu() != this) {
        return false;
    }
    const bool press
        = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        if (target != this && !isAncestorOf(target)) {
            // A press on the dropdown itself only closes the list; it must
            // not open it again.
            const bool onOwner = target == m_owner || m_owner->isAncestorOf(target);
            m_owner->closeMenu();
            return onOwner;
        }
        return false;
    }
    if (watched != m_window) {
        return false;
    }
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        place();
    }
    return false;
}

void DropdownMenu::focusOutEvent(QFocusEvent *event)
{
    // Focus leaving by the keyboard or to another part closes the list. A
    // press on the dropdown moves the focus before the press itself
    // arrives; the press closes the list then, so that it is not reopened.
    const bool pressOnOwner
        = event->reason() == Qt::MouseFocusReason && QApplication::focusWidget() == m_owner;
    if (event->reason() != Qt::ActiveWindowFocusReason && !pressOnOwner && m_owner != nullptr
        && m_owner->menu() == this) {
        m_owner->closeMenu();
    }
    QWidget::focusOutEvent(event);
}

void DropdownMenu::paintEvent(QPaintEvent *)
{
    const MenuStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style.radius, style.radius);
    painter.fillPath(shape, style.background);
    painter.setPen(QPen(withOpacity(style.shadow, 0.2), 1));
    painter.drawPath(shape);
    if (m_owner == nullptr) {
        return;
    }
    painter.setClipPath(shape);
    for (int i = 0; i < m_owner->items().size(); ++i) {
        const QRectF item = itemRect(i);
        if (item.bottom() < 0 || item.top() > height()) {
            continue;
        }
        if (i == m_owner->currentIndex()) {
            painter.fillRect(item, style.selected);
        }
        if (i == m_highlighted) {
            painter.fillRect(item, withOpacity(style.stateLayer, style.states.hover));
        }
        paintTextLine(painter, item.adjusted(style.padding, 0, -style.padding, 0), style.item,
            m_owner->items().at(i), style.text);
    }
}

} // namespace vantrel::ui::kit
