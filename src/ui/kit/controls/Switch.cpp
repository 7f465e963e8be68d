/*
 * Draws an on/off control whose handle slides between two ends. The checked state lives in the
 * button base class, while m_position holds where the handle is drawn, 0 to 1. A flip by the user
 * goes through nextCheckState and slides; a value set from code goes through checkStateSet and
 * jumps. paintEvent then takes its colours from the checked state, which change at once, and the
 * handle's place from m_position.
 */
#include "ui/kit/controls/Switch.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Motion.h"
#include "ui/kit/controls/StateLayer.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vantrel::ui::kit {

Switch::Switch(const QString &accessibleName, QWidget *parent)
    : SelectionControl(parent, QAccessible::CheckBox)
{
    setAccessibleName(accessibleName);
    i18n::bindText(
        this, [](const i18n::AppLocalizations &l) { return l.switchControl(); },
        [this](const QString &text) { setAccessibleDescription(text); });
}

QSize Switch::sizeHint() const
{
    // Room for the round state layer where it reaches past the track.
    const SelectionStyle style = this->style();
    // How far the round layer reaches past the track on each side. A layer of 40 on a 52 by 32
    // track gives 4, so the hint is 60 by 40.
    const double overflow = (style.stateLayerSize - style.trackHeight) / 2;
    return QSize(static_cast<int>(std::ceil(style.trackWidth + 2 * overflow)),
        static_cast<int>(std::ceil(style.stateLayerSize)));
}

void Switch::checkStateSet()
{
    // Set from code: the handle jumps, nothing slides.
    if (m_slide != nullptr) {
        // A later tick of a running slide would overwrite the position set below.
        m_slide->stop();
    }
    m_position = isChecked() ? 1 : 0;
    update();
}

void Switch::nextCheckState()
{
    setChecked(!isChecked());
    // Back to the end being left, whatever setChecked did to the position: if it ran
    // checkStateSet, the handle is already at the new end and there would be nothing to slide.
    m_position = isChecked() ? 0 : 1;
    slideTo(isChecked() ? 1 : 0);
}

void Switch::slideTo(double target)
{
    if (m_slide != nullptr) {
        m_slide->stop();
    }
    // A fixed start, since the callback rewrites m_position as it goes. From 1 to 0, t = 0.25
    // gives 0.75.
    const double from = m_position;
    m_slide = motion::animate(
        this, motion::short4, motion::emphasizedDecelerate(), [this, from, target](double t) {
            m_position = from + (target - from) * t;
            update();
        });
}

void Switch::paintEvent(QPaintEvent *)
{
    const SelectionStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double overflow = (style.stateLayerSize - style.trackHeight) / 2;
    const QRectF track(overflow, (height() - style.trackHeight) / 2, style.trackWidth, style.trackHeight);
    const double radius = track.height() / 2;
    const bool on = isChecked();
    const bool enabled = isEnabled();

    QPainterPath trackShape;
    if (on) {
        trackShape.addRoundedRect(track, radius, radius);
        painter.fillPath(trackShape,
            enabled ? style.selectedTrack : withOpacity(style.disabled, style.states.disabledContainer));
    } else {
        // The pen is centred on its path, so the path moves in by half the outline to keep the
        // outer edge on the track's edge.
        const double inset = style.trackOutline / 2;
        const QRectF outlined = track.adjusted(inset, inset, -inset, -inset);
        trackShape.addRoundedRect(outlined, radius - inset, radius - inset);
        painter.fillPath(trackShape,
            enabled ? style.unselectedTrack
                    : withOpacity(style.unselectedTrack, style.states.disabledContainer));
        painter.setPen(QPen(
            enabled ? style.unselectedHandle : withOpacity(style.disabled, style.states.disabledContainer),
            style.trackOutline));
        painter.drawPath(trackShape);
    }

    // The handle grows as it moves on and grows further while pressed.
    const double travel = track.width() - track.height();
    const QPointF centre(track.left() + radius + travel * m_position, track.center().y());
    double diameter = style.handleOff + (style.handleOn - style.handleOff) * m_position;
    if (stateLayer().pressed() && enabled) {
        diameter = style.handlePressed;
    }
    paintHalo(painter, centre, on ? style.stateLayerSelected : style.stateLayerUnselected);
    QColor handle = on ? style.selectedHandle : style.unselectedHandle;
    if (!enabled) {
        handle = on ? style.unselectedTrack : withOpacity(style.disabled, style.states.disabled);
    }
    // Drops the outline pen an unselected track has set, which would otherwise edge the handle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(handle);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

} // namespace vantrel::ui::kit
