/*
 * Draws and lays out one row that presses as a whole, with the title kept as the button's own
 * text. Setters that can change the row's height call updateGeometry, so that the layout reads
 * sizeHint again. The icon and the texts are painted from the current style, but the trailing
 * widget is a real child, so placeTrailing has to move it when the row's size or the theme
 * changes.
 */
#include "ui/kit/controls/ListTile.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/controls/EnterKey.h"
#include "ui/kit/controls/StateLayer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::kit {

ListTile::ListTile(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_listener(new ThemeListener(this,
          [this] {
              updateGeometry();
              placeTrailing();
              update();
          }))
    , m_layer(new StateLayer(this))
{
    setAccessibleRole(this, QAccessible::ListItem);
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ListTile::setSubtitle(const QString &subtitle)
{
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    updateGeometry();
    update();
}

void ListTile::setLeadingIcon(const QString &iconName)
{
    m_leading = iconName;
    update();
}

void ListTile::setTrailing(QWidget *trailing)
{
    // Giving the same widget again must not delete it. A widget deleted elsewhere reads as null
    // through the QPointer and is left alone.
    if (m_trailing != nullptr && m_trailing != trailing) {
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (trailing != nullptr) {
        trailing->setParent(this);
        // setParent hides the widget it moves, so it has to be shown again.
        trailing->show();
    }
    updateGeometry();
    placeTrailing();
}

void ListTile::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

ListTileStyle ListTile::style() const
{
    return listTileStyle(m_listener->theme());
}

QSize ListTile::sizeHint() const
{
    const ListTileStyle style = this->style();
    double height = m_subtitle.isEmpty() ? style.oneLineHeight : style.twoLineHeight;
    // A larger text scale may need more than the fixed row height.
    const double text
        = style.titleText.lineHeight + (m_subtitle.isEmpty() ? 0 : style.subtitleText.lineHeight);
    // For example, a row of 56 with a title line of 40 and a padding of 10 grows to 60, and a
    // trailing widget 48 high then makes it 68.
    height = std::max(height, text + 2 * style.verticalPadding);
    if (m_trailing != nullptr) {
        height = std::max(height, m_trailing->sizeHint().height() + 2 * style.verticalPadding);
    }
    return QSize(static_cast<int>(style.oneLineHeight * 6), static_cast<int>(std::ceil(height)));
}

QSize ListTile::minimumSizeHint() const
{
    return QSize(static_cast<int>(style().oneLineHeight * 2), sizeHint().height());
}

void ListTile::placeTrailing()
{
    // This test has to stay ahead of style(): the theme listener can call here while the
    // constructor is still making it, before m_listener is set.
    if (m_trailing == nullptr) {
        return;
    }
    const ListTileStyle style = this->style();
    const QSize hint = m_trailing->sizeHint();
    m_trailing->setGeometry(width() - static_cast<int>(style.padding) - hint.width(),
        (height() - hint.height()) / 2, hint.width(), hint.height());
}

void ListTile::resizeEvent(QResizeEvent *event)
{
    placeTrailing();
    QAbstractButton::resizeEvent(event);
}

void ListTile::keyPressEvent(QKeyEvent *event)
{
    // Enter stops here when the helper takes it; Space and the other keys go on to the base class.
    if (!pressOnEnter(*this, event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

void ListTile::keyReleaseEvent(QKeyEvent *event)
{
    if (!releaseOnEnter(*this, event)) {
        QAbstractButton::keyReleaseEvent(event);
    }
}

void ListTile::paintEvent(QPaintEvent *)
{
    const ListTileStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    painter.fillPath(shape, m_selected ? style.selectedBackground : style.background);
    if (enabled) {
        m_layer->paint(painter, shape, style.stateLayer);
    }

    double x = style.padding;
    if (!m_leading.isEmpty()) {
        paintIcon(painter, QRectF(x, (height() - style.iconSize) / 2, style.iconSize, style.iconSize),
            m_leading, enabled ? style.icon : style.disabled);
        x += style.iconSize + style.gap;
    }
    double right = width() - style.padding;
    if (m_trailing != nullptr) {
        right = m_trailing->x() - style.gap;
    }
    // The icon pushes x right and the trailing widget pulls the right end left, so a narrow row
    // may leave less than nothing for the text.
    const double textWidth = std::max(0.0, right - x);
    const double lines
        = style.titleText.lineHeight + (m_subtitle.isEmpty() ? 0 : style.subtitleText.lineHeight);
    // Title and subtitle are centred as one block: lines of 24 and 20 in a row of 72 start at 14.
    const double top = (height() - lines) / 2;
    paintTextLine(painter, QRectF(x, top, textWidth, style.titleText.lineHeight), style.titleText, text(),
        enabled ? style.title : style.disabled);
    if (!m_subtitle.isEmpty()) {
        paintTextLine(painter,
            QRectF(x, top + style.titleText.lineHeight, textWidth, style.subtitleText.lineHeight),
            style.subtitleText, m_subtitle, enabled ? style.subtitle : style.disabled);
    }
    if (m_layer->focusVisible()) {
        paintFocusRing(painter, QRectF(rect()), 0, style.focusRing);
    }
}

} // namespace vantrel::ui::kit
