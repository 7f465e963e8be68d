/*
 * Draws a chip and turns mouse and key presses into activated(). Every route ends in the base
 * button's clicked signal: hitButton decides which mouse positions count, and keyPressEvent calls
 * click() itself. Sizing, hit testing and painting each ask chipStyle() afresh, so they agree on
 * the current theme and label style. contentWidth and paintEvent must add up the same parts, or
 * the label is squeezed. A mouse press also starts a ripple, whose animation writes m_ripple and
 * asks for repaints.
 */
#include "ui/kit/CommonChip.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

const QString kDeleteIcon = QStringLiteral("close");

} // namespace

CommonChip::CommonChip(const QString &label, model::ChipType type, QWidget *parent)
    : QAbstractButton(parent)
    , m_type(type)
    , m_listener(new ThemeListener(this, [this] {
        // The style sets the metrics as well as the colours, so the layout has to ask for the size
        // again before the repaint.
        updateGeometry();
        update();
    }))
{
    setText(label);
    setAccessibleName(label);
    if (type == model::ChipType::remove) {
        i18n::bindText(
            this, [](const i18n::AppLocalizations &l) { return l.chipRemoveHint(); },
            [this](const QString &text) { setAccessibleDescription(text); });
    }
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { emit activated(); });
}

void CommonChip::setAvatar(const QString &iconName)
{
    m_avatar = iconName;
    updateGeometry();
    update();
}

void CommonChip::setLabelStyle(std::optional<TextStyle> style)
{
    // An empty value brings back the theme's own label style.
    m_labelStyle = std::move(style);
    updateGeometry();
    update();
}

ChipStyle CommonChip::chipStyle() const
{
    ChipStyle style = kit::chipStyle(m_listener->theme());
    if (m_labelStyle) {
        style.label = *m_labelStyle;
    }
    return style;
}

double CommonChip::contentWidth(const ChipStyle &style) const
{
    // For example, padding 8, label padding 4, a label 40 wide and icons of 18 give 16 + 8 + 40 +
    // 18 + 18 = 100 for a removable chip with an avatar.
    double width = style.padding * 2 + style.labelPadding * 2;
    width += QFontMetricsF(style.label.font()).horizontalAdvance(text());
    if (!m_avatar.isEmpty()) {
        width += style.iconSize;
    }
    if (m_type == model::ChipType::remove) {
        width += style.iconSize;
    }
    return width;
}

QSize CommonChip::sizeHint() const
{
    const ChipStyle style = chipStyle();
    // A tall label, as with enlarged text, grows the chip: a line of 34 with a border of 1 needs
    // 36 even if the style asks for 32.
    const double height = std::max(style.height, style.label.lineHeight + 2 * style.borderWidth);
    return QSize(static_cast<int>(std::ceil(contentWidth(style))), static_cast<int>(std::ceil(height)));
}

QSize CommonChip::minimumSizeHint() const
{
    return sizeHint();
}

QRectF CommonChip::deleteMarkRect() const
{
    if (m_type != model::ChipType::remove) {
        return {};
    }
    const ChipStyle style = chipStyle();
    // Measured from the right edge, so the mark stays at the end when the chip is given another
    // width than its hint.
    return QRectF(width() - style.padding - style.iconSize, (height() - style.iconSize) / 2, style.iconSize,
        style.iconSize);
}

bool CommonChip::hitButton(const QPoint &pos) const
{
    // The base button asks this before it goes down, so a press on the body of a removable chip
    // neither clicks nor ripples.
    if (m_type == model::ChipType::remove) {
        // A little slack around the mark: it is small for a finger.
        const QRectF mark = deleteMarkRect();
        return mark.adjusted(-4, -4, 4, 4).contains(pos);
    }
    return rect().contains(pos);
}

void CommonChip::keyPressEvent(QKeyEvent *event)
{
    const bool removeKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    const bool pressKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return and Enter press either type of chip, though the base class leaves them alone; Space
    // still goes to the base class below.
    if ((m_type == model::ChipType::remove && removeKey) || pressKey) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CommonChip::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    // The base class has applied the button and hitButton checks by now; if the chip did not go
    // down, there is nothing to show.
    if (!isDown()) {
        return;
    }
    // An earlier ripple may still be running and would keep writing its own progress into m_ripple
    // alongside the new one.
    if (m_rippleAnimation != nullptr) {
        m_rippleAnimation->stop();
    }
    m_rippleCentre = event->position();
    m_ripple = 0;
    m_rippleAnimation
        = motion::animate(this, motion::medium2, motion::standardDecelerate(), [this](double value) {
              m_ripple = value;
              update();
          });
}

void CommonChip::mouseReleaseEvent(QMouseEvent *event)
{
    // Reset before the base call, which emits clicked, so no member is touched after the handlers
    // have run. The animation may go on raising m_ripple, but paintEvent shows a ripple only while
    // the button is down.
    m_ripple = 0;
    QAbstractButton::mouseReleaseEvent(event);
}

void CommonChip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CommonChip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CommonChip::paintEvent(QPaintEvent *)
{
    const ChipStyle style = chipStyle();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so half the border width is taken off each side to keep the
    // outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(
        style.borderWidth / 2, style.borderWidth / 2, -style.borderWidth / 2, -style.borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, style.radius, style.radius);
    painter.fillPath(shape, style.background);

    if (isEnabled()) {
        // A mouse press shows as the ripple alone; a keyboard press, which
        // has no point to spread from, as the flat press layer.
        const bool rippling = isDown() && m_ripple > 0;
        // One layer at most is drawn, in the order press, focus, hover; it stays 0 under a ripple,
        // which would otherwise be tinted twice.
        double layer = 0;
        if (isDown() && !rippling) {
            layer = style.states.press;
        } else if (!isDown() && hasFocus()) {
            layer = style.states.focus;
        } else if (!isDown() && m_hovered) {
            layer = style.states.hover;
        }
        paintStateLayer(painter, shape, style.stateLayer, layer);
        if (rippling) {
            // Spreads from the press point until it covers the farthest corner.
            const QRectF bounds = shape.boundingRect();
            double reach = 0;
            for (const QPointF corner :
                {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()}) {
                // In a 100 by 32 shape pressed at (30, 16), the farthest corners are 70 across and
                // 16 down, so the full radius is about 71.8.
                reach = std::max(reach, QLineF(m_rippleCentre, corner).length());
            }
            QPainterPath ripple;
            ripple.addEllipse(m_rippleCentre, reach * m_ripple, reach * m_ripple);
            // Cutting the circle with the shape keeps the ripple inside the rounded corners.
            paintStateLayer(painter, shape.intersected(ripple), style.stateLayer, style.states.press);
        }
    }
    // Drawn after the layers so that they do not tint the border.
    painter.setPen(QPen(style.border, style.borderWidth));
    painter.drawPath(shape);

    const QColor content = isEnabled() ? style.content : style.disabledContent;
    double x = style.padding;
    if (!m_avatar.isEmpty()) {
        paintIcon(painter, QRectF(x, (height() - style.iconSize) / 2, style.iconSize, style.iconSize),
            m_avatar, content);
        x += style.iconSize;
    }
    x += style.labelPadding;
    // Mirrors contentWidth from the right; when the chip is narrower than its hint, the width
    // below is held at 0 instead of going negative.
    const double labelEnd = width() - style.padding - style.labelPadding
        - (m_type == model::ChipType::remove ? style.iconSize : 0);
    paintTextLine(painter, QRectF(x, 0, std::max(0.0, labelEnd - x), height()), style.label, text(),
        isEnabled() ? content : style.disabledContent);
    if (m_type == model::ChipType::remove) {
        paintIcon(painter, deleteMarkRect(), kDeleteIcon, content);
    }
    if (hasFocus()) {
        paintFocusRing(painter, QRectF(rect()), style.radius, style.focusRing);
    }
}

} // namespace vantrel::ui::kit
