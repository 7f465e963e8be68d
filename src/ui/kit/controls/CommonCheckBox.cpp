#include "ui/kit/controls/CommonCheckBox.h"

#include "ui/kit/Edits.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::kit {

CommonCheckBox::CommonCheckBox(const QString &accessibleName, QWidget *parent)
    : SelectionControl(parent, QAccessible::CheckBox)
{
    setAccessibleName(accessibleName);
}

void CommonCheckBox::setValue(std::optional<bool> value)
{
    m_value = value;
    setChecked(value.value_or(false));
    update();
}

QSize CommonCheckBox::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(style().stateLayerSize));
    return QSize(side, side);
}

void CommonCheckBox::nextCheckState()
{
    // A mixed box becomes ticked, as a press means "all of them".
    const bool next = !m_value.value_or(false);
    setValue(next);
    markChosen(this);
    emit valueChanged(next);
}

void CommonCheckBox::paintEvent(QPaintEvent *)
{
    const SelectionStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const bool marked = m_value != false;
    paintHalo(painter, centre, marked ? style.stateLayerSelected : style.stateLayerUnselected);

    const double radius = style.checkSize / 2;
    QColor fill = style.selected;
    QColor mark = style.onSelected;
    QColor outline = style.unselectedOutline;
    if (!isEnabled()) {
        fill = withOpacity(style.disabled, style.states.disabled);
        // The mark takes the colour of the surface behind the faded box.
        mark = style.unselectedTrack;
        outline = fill;
    }
    if (!marked) {
        const double inset = style.checkOutline / 2;
        painter.setPen(QPen(outline, style.checkOutline));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius - inset, radius - inset);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);
    QPen pen(mark, style.checkOutline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double s = style.checkSize;
    if (m_value.has_value()) {
        QPainterPath tick;
        tick.moveTo(centre + QPointF(-0.24 * s, 0.02 * s));
        tick.lineTo(centre + QPointF(-0.07 * s, 0.18 * s));
        tick.lineTo(centre + QPointF(0.25 * s, -0.15 * s));
        painter.drawPath(tick);
    } else {
        painter.drawLine(centre + QPointF(-0.22 * s, 0), centre + QPointF(0.22 * s, 0));
    }
}

} // namespace vantrel::ui::kit
