/*
 * Wraps a child widget in a pressable card that paints its own fill and border. Input handlers
 * only record hover, focus and press; state() ranks them, look() picks the matching colours, and
 * refreshLook() applies these to the palette and asks for a repaint. So a change to anything
 * state() reads has to be followed by refreshLook(). Without a press callback the card stays idle
 * and takes no focus or clicks.
 */
#include "ui/kit/lists/CommonCard.h"

#include "ui/kit/ThemeListener.h"
#include "ui/kit/navigation/FadeScaleEnterBox.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::kit {

CommonCard::CommonCard(model::CommonCardType type, QWidget *child, QWidget *parent)
    : QAbstractButton(parent)
    , m_type(type)
    , m_child(child)
{
    m_listener = new ThemeListener(this, [this] { refreshLook(); });
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_child != nullptr) {
        column->addWidget(m_child);
    }
    connect(this, &QAbstractButton::pressed, this, [this] { refreshLook(); });
    connect(this, &QAbstractButton::released, this, [this] { refreshLook(); });
    // Connected once and looked up at each click, so setOnPressed can swap or clear the callback
    // without reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) {
            m_onPressed();
        }
    });
    refreshLook();
}

void CommonCard::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    setFocusPolicy(m_onPressed ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    refreshLook();
}

void CommonCard::setSelected(bool selected)
{
    if (m_selected == selected) {
        return;
    }
    m_selected = selected;
    if (m_overlay) {
        m_overlay->setVisible(m_selected);
    }
    refreshLook();
}

void CommonCard::setSelectedOverlay(QWidget *overlay)
{
    delete m_overlay;
    m_overlay = overlay;
    if (m_overlay) {
        // The card becomes the owner. setParent hides a widget, so visibility is set after it. The
        // overlay is in no layout, hence the geometry set here and in resizeEvent, and it lets the
        // mouse through so that the card below still gets the press.
        m_overlay->setParent(this);
        m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_overlay->setGeometry(rect());
        m_overlay->setVisible(m_selected);
        m_overlay->raise();
    }
}

void CommonCard::setInfo(const Info &info)
{
    delete m_header;
    const QMarginsF base = baseInfoEdgeInsets(m_listener->theme());
    // No bottom inset: with the layout's zero spacing, the header adds no gap above the child.
    m_header = new InfoHeader(info, {}, QMarginsF(base.left(), base.top(), base.right(), 0));
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_header);
}

void CommonCard::setRadius(double radius)
{
    m_radius = radius;
    update();
}

double CommonCard::radius() const
{
    // A set radius of 0 counts and gives square corners; only an unset one falls back to the
    // theme.
    return m_radius ? *m_radius : style().radius;
}

void CommonCard::setShape(ShapeBuilder shape)
{
    m_shape = std::move(shape);
    update();
}

CardStyle CommonCard::style() const
{
    return cardStyle(m_listener->theme());
}

CardState CommonCard::state() const
{
    // Hover is still recorded for such a card, so a callback given while the pointer rests on it
    // shows the hover look at once.
    if (!m_onPressed || !isEnabled()) {
        return CardState::idle;
    }
    if (isDown()) {
        return CardState::pressed;
    }
    if (m_hovered) {
        return CardState::hovered;
    }
    return m_keyboardFocus && hasFocus() ? CardState::focused : CardState::idle;
}

CardLook CommonCard::look() const
{
    // Returned by value, because the style it is picked from is gone after this line.
    return style().look(m_type, m_selected, state());
}

QPainterPath CommonCard::shape() const
{
    const QRectF box = QRectF(rect());
    if (m_shape) {
        return m_shape(box);
    }
    QPainterPath path;
    const double r = radius();
    if (r <= 0) {
        path.addRect(box);
    } else {
        path.addRoundedRect(box, r, r);
    }
    return path;
}

QSize CommonCard::sizeHint() const
{
    // The header and child decide the size; the overlay is not in the layout and does not count.
    return layout()->sizeHint();
}

QSize CommonCard::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void CommonCard::refreshLook()
{
    // The look depends on the theme, which can't be read until the listener is set.
    if (m_listener == nullptr) {
        return;
    }
    // Plain labels inside take the content colour from the palette.
    const QColor foreground = look().foreground;
    // Setting a palette passes it on to the children, so it is done only on a real change. The
    // repaint below is always asked for, as the fill or border can change while the content colour
    // stays.
    if (foreground != m_foreground) {
        m_foreground = foreground;
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, foreground);
        palette.setColor(QPalette::ButtonText, foreground);
        setPalette(palette);
    }
    update();
}

void CommonCard::paintEvent(QPaintEvent *)
{
    const CardLook now = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = shape();
    painter.fillPath(outline, now.background);
    if (now.border) {
        const double width = style().borderWidth;
        // Drawn inside the shape, so the clip of a neighbour never cuts it.
        painter.setClipPath(outline);
        // Half of the pen falls outside the outline and is clipped away, so twice the width leaves
        // the wanted one: a pen of 2 shows 1.
        painter.setPen(QPen(*now.border, width * 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
}

void CommonCard::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (m_overlay) {
        m_overlay->setGeometry(rect());
    }
}

void CommonCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    refreshLook();
    QAbstractButton::enterEvent(event);
}

void CommonCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    refreshLook();
    QAbstractButton::leaveEvent(event);
}

void CommonCard::focusInEvent(QFocusEvent *event)
{
    // A click, a window coming back or a pop-up closing shows no focus;
    // Tab, a shortcut or code moving the focus does.
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus = reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason
        && reason != Qt::PopupFocusReason;
    refreshLook();
    QAbstractButton::focusInEvent(event);
}

void CommonCard::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    refreshLook();
    QAbstractButton::focusOutEvent(event);
}

void CommonCard::mousePressEvent(QMouseEvent *event)
{
    if (!m_onPressed) {
        // An ignored press goes on to the parent, so a plain card inside something clickable does
        // not block it.
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void CommonCard::keyPressEvent(QKeyEvent *event)
{
    // Enter presses a card as Space does.
    if (m_onPressed && !event->isAutoRepeat()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // setDown emits no pressed() signal, so the look is refreshed by hand. Auto-repeat is left
        // out so that a held key counts as one press.
        setDown(true);
        refreshLook();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CommonCard::keyReleaseEvent(QKeyEvent *event)
{
    // Acts only if the card is still down, so an Enter pressed elsewhere and released here does
    // nothing. click() emits clicked(), which runs the callback just as the mouse does.
    if (m_onPressed && !event->isAutoRepeat()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isDown()) {
        setDown(false);
        refreshLook();
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

bool CommonCard::hitButton(const QPoint &pos) const
{
    // The base class asks this for mouse presses and releases, so clicks follow the painted shape.
    // With a radius of 14 the point (1, 1) lies about 18 from the corner's centre and misses.
    return shape().contains(QPointF(pos));
}

QWidget *enterAnimated(QWidget *card)
{
    // The result is the box around the card, not the card, so a caller that still needs the card
    // keeps its own pointer.
    return new FadeScaleEnterBox(card);
}

} // namespace vantrel::ui::kit
