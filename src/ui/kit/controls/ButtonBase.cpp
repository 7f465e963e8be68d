#include "ui/kit/controls/ButtonBase.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/controls/EnterKey.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/controls/StateLayer.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

// The small indicator of a busy button: 16 square, a 2-pixel stroke.
constexpr int kBusySide = 16;
constexpr double kBusyStroke = 2;

} // namespace

ButtonBase::ButtonBase(QWidget *parent, QAccessible::Role role)
    : QAbstractButton(parent)
    , m_listener(new ThemeListener(this,
          [this] {
              updateGeometry();
              placeBusy();
              update();
          }))
    , m_layer(new StateLayer(this))
{
    setAccessibleRole(this, role);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

const Theme &ButtonBase::theme() const
{
    return m_listener->theme();
}

void ButtonBase::setIconName(const QString &name)
{
    m_iconName = name;
    updateGeometry();
    placeBusy();
    update();
}

void ButtonBase::setBusy(bool busy)
{
    if (busy == isBusy()) {
        return;
    }
    if (busy && m_busy == nullptr) {
        m_busy = new CircularProgress(this);
        m_busy->setValue(std::nullopt);
        m_busy->setStrokeWidth(kBusyStroke);
        m_busy->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_busy->setFocusPolicy(Qt::NoFocus);
    }
    if (m_busy != nullptr) {
        placeBusy();
        m_busy->setVisible(busy);
    }
    update();
}

bool ButtonBase::isBusy() const
{
    return m_busy != nullptr && !m_busy->isHidden();
}

QRectF ButtonBase::iconBox(const ButtonStyle &style) const
{
    const double top = (height() - style.iconSize) / 2;
    if (!showsLabel() || text().isEmpty()) {
        return {(width() - style.iconSize) / 2, top, style.iconSize, style.iconSize};
    }
    // Icon and label are centred together when the button is wider than
    // they need.
    const double textWidth = QFontMetricsF(style.label.font()).horizontalAdvance(text());
    const double contentWidth = textWidth + style.iconSize + style.iconGap;
    return {std::max(style.iconPadding, (width() - contentWidth) / 2), top, style.iconSize, style.iconSize};
}

void ButtonBase::placeBusy()
{
    if (m_busy == nullptr) {
        return;
    }
    // Rounded to whole pixels as a whole: aligning a box at half a pixel would widen it to 17.
    const QPointF centre = iconBox(style()).center();
    const QRect placed(static_cast<int>(std::lround(centre.x() - kBusySide / 2.0)),
        static_cast<int>(std::lround(centre.y() - kBusySide / 2.0)), kBusySide, kBusySide);
    if (m_busy->geometry() != placed) {
        m_busy->setGeometry(placed);
    }
}

void ButtonBase::resizeEvent(QResizeEvent *event)
{
    placeBusy();
    QAbstractButton::resizeEvent(event);
}

QSize ButtonBase::sizeHint() const
{
    const ButtonStyle style = this->style();
    if (style.width > 0) {
        return QSize(static_cast<int>(std::ceil(style.width)), static_cast<int>(std::ceil(style.height)));
    }
    const bool icon = !shownIcon().isEmpty();
    const bool label = showsLabel() && !text().isEmpty();
    double width = icon ? style.iconPadding + style.iconSize : style.padding;
    if (label) {
        width += (icon ? style.iconGap : 0) + QFontMetricsF(style.label.font()).horizontalAdvance(text());
    }
    width += label || !icon ? style.padding : style.iconPadding;
    width = std::max(width, style.minWidth);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(style.height)));
}

QSize ButtonBase::minimumSizeHint() const
{
    return sizeHint();
}

void ButtonBase::keyPressEvent(QKeyEvent *event)
{
    if (!pressOnEnter(*this, event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

void ButtonBase::keyReleaseEvent(QKeyEvent *event)
{
    if (!releaseOnEnter(*this, event)) {
        QAbstractButton::keyReleaseEvent(event);
    }
}

void ButtonBase::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    QAbstractButton::changeEvent(event);
}

void ButtonBase::paintEvent(QPaintEvent *)
{
    const ButtonStyle style = this->style();
    const bool enabled = isEnabled();
    const bool selected = isCheckable() && isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const bool active
        = enabled && style.activeOutline.isValid() && (m_layer->hovered() || m_layer->focusVisible());
    const double outlineWidth = active ? style.activeOutlineWidth : style.outlineWidth;
    const double inset = outlineWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double radius = std::min(style.radius, box.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);

    QColor container = style.container;
    QColor content = style.content;
    if (selected && style.selectedContent.isValid()) {
        content = style.selectedContent;
        if (style.selectedContainer.isValid()) {
            container = style.selectedContainer;
        }
    }
    if (!enabled) {
        container = container.isValid() && container.alpha() > 0 ? style.disabledContainer : QColor();
        content = style.disabledContent;
    }
    if (enabled && style.raised && container.isValid()) {
        // A soft shadow under the floating container: a few widening,
        // fading outlines stand in for a blur.
        for (int i = 3; i >= 1; --i) {
            QPainterPath halo;
            halo.addRoundedRect(box.adjusted(-i + 1, 1 - i + 2, i - 1, i + 1), radius + i, radius + i);
            painter.fillPath(halo, withOpacity(style.shadow, 0.06 * (4 - i)));
        }
    }
    if (container.isValid() && container.alpha() > 0) {
        painter.fillPath(shape, container);
    }
    if (outlineWidth > 0 && !(selected && style.selectedContainer.isValid())) {
        const QColor line = active ? style.activeOutline : enabled ? style.outline : style.disabledOutline;
        painter.setPen(QPen(line, outlineWidth));
        painter.drawPath(shape);
    }
    if (enabled) {
        m_layer->paint(
            painter, shape, selected && style.selectedContent.isValid() ? content : style.stateLayer);
    }

    const QString icon = shownIcon();
    const bool label = showsLabel() && !text().isEmpty();
    const QRectF iconBox = this->iconBox(style);
    if (!icon.isEmpty()) {
        if (isBusy()) {
            // A label set since the last resize may have moved the icon's place.
            placeBusy();
        } else {
            paintIcon(painter, iconBox, icon, content);
        }
    }
    if (label) {
        double x = iconBox.right() + style.iconGap;
        if (icon.isEmpty()) {
            const double textWidth = QFontMetricsF(style.label.font()).horizontalAdvance(text());
            x = std::max(style.padding, (width() - textWidth) / 2);
        }
        paintTextLine(
            painter, QRectF(x, 0, std::max(0.0, width() - x), height()), style.label, text(), content);
    }
    if (m_layer->focusVisible()) {
        paintFocusRing(painter, QRectF(rect()), radius, style.focusRing);
    }
}

} // namespace vantrel::ui::kit
