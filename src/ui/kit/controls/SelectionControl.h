#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QAbstractButton>
#include <QAccessible>

namespace vantrel::ui::kit {

class StateLayer;
class ThemeListener;

// What the switch, the radio and the check box share: a mark with a round
// state layer around it, a focus ring, the disabled look, and Enter as well
// as Space to press.
class SelectionControl : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectionControl)

public:
    SelectionStyle style() const;
    const StateLayer &stateLayer() const { return *m_layer; }

protected:
    SelectionControl(QWidget *parent, QAccessible::Role role);

    StateLayer &layer() { return *m_layer; }
    // The round state layer (and focus ring) around a mark centred at
    // `centre`, in the colour given.
    void paintHalo(QPainter &painter, QPointF centre, QColor colour) const;

    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    ThemeListener *m_listener;
    StateLayer *m_layer;
};

} // namespace vantrel::ui::kit
