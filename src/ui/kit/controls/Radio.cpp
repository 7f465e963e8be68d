#include "ui/kit/controls/Radio.h"

#include "ui/kit/Edits.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace vantrel::ui::kit {

Radio::Radio(QVariant value, const QString &accessibleName, QWidget *parent)
    : SelectionControl(parent, QAccessible::RadioButton)
    , m_value(std::move(value))
{
    setAccessibleName(accessibleName);
}

QSize Radio::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(style().stateLayerSize));
    return QSize(side, side);
}

void Radio::keyPressEvent(QKeyEvent *event)
{
    if (m_group != nullptr && event->modifiers() == Qt::NoModifier
        && m_group->moveFocus(this, event->key())) {
        event->accept();
        return;
    }
    SelectionControl::keyPressEvent(event);
}

void Radio::nextCheckState()
{
    if (m_group != nullptr) {
        m_group->pressed(this);
    } else {
        setChecked(true);
    }
}

void Radio::paintEvent(QPaintEvent *)
{
    const SelectionStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const bool on = isChecked();
    paintHalo(painter, centre, on ? style.stateLayerSelected : style.stateLayerUnselected);

    QColor ink = on ? style.selected : style.unselectedOutline;
    if (!isEnabled()) {
        ink = withOpacity(style.disabled, style.states.disabled);
    }
    const double ring = (style.radioSize - style.radioRing) / 2;
    painter.setPen(QPen(ink, style.radioRing));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ring, ring);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(centre, style.radioDot / 2, style.radioDot / 2);
    }
}

RadioGroup::RadioGroup(QObject *parent)
    : QObject(parent)
{
}

void RadioGroup::addRadio(Radio *radio)
{
    radio->m_group = this;
    m_radios.append(radio);
    radio->setChecked(m_value.isValid() && radio->value() == m_value);
}

void RadioGroup::setValue(const QVariant &value)
{
    m_value = value;
    for (const QPointer<Radio> &radio : std::as_const(m_radios)) {
        if (radio != nullptr) {
            radio->setChecked(value.isValid() && radio->value() == value);
        }
    }
}

void RadioGroup::pressed(Radio *radio)
{
    const bool clear = m_toggleable && radio->isChecked();
    setValue(clear ? QVariant() : radio->value());
    markChosen(radio);
    emit valueChanged(m_value);
}

} // namespace vantrel::ui::kit

namespace vantrel::ui::kit {

bool RadioGroup::moveFocus(Radio *from, int key)
{
    QList<Radio *> reachable;
    for (const QPointer<Radio> &radio : std::as_const(m_radios)) {
        if (radio != nullptr && radio->isEnabled() && radio->isVisibleTo(radio->window())) {
            reachable.append(radio);
        }
    }
    const qsizetype at = reachable.indexOf(from);
    if (reachable.isEmpty() || at < 0) {
        return false;
    }
    const bool rightToLeft = from->layoutDirection() == Qt::RightToLeft;
    qsizetype target = at;
    switch (key) {
    case Qt::Key_Up:
        target = at - 1;
        break;
    case Qt::Key_Down:
        target = at + 1;
        break;
    case Qt::Key_Left:
        target = rightToLeft ? at + 1 : at - 1;
        break;
    case Qt::Key_Right:
        target = rightToLeft ? at - 1 : at + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = reachable.size() - 1;
        break;
    default:
        return false;
    }
    // The ends hold: a press past the last radio stays on it.
    target = std::clamp<qsizetype>(target, 0, reachable.size() - 1);
    reachable[target]->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace vantrel::ui::kit
