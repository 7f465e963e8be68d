#pragma once

#include "ui/kit/controls/SelectionControl.h"

#include <QList>
#include <QPointer>
#include <QVariant>

namespace vantrel::ui::kit {

class RadioGroup;

// One option of a radio group: a ring, filled with a dot while its value is
// the group's value.
class Radio final : public SelectionControl {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Radio)

public:
    Radio(QVariant value, const QString &accessibleName, QWidget *parent = nullptr);

    QVariant value() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The group decides what is selected, so a press only reports.
    void nextCheckState() override;

private:
    friend class RadioGroup;

    QVariant m_value;
    QPointer<RadioGroup> m_group;
};

// Holds the value the radios of one group choose between. A press on a
// radio selects its value; with `toggleable` a press on the selected radio
// clears the choice. From the keyboard the arrows move between the group's
// radios, Home and End jump to the first and the last, and Space or Enter
// picks the one with focus.
class RadioGroup final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadioGroup)

public:
    explicit RadioGroup(QObject *parent = nullptr);

    void addRadio(Radio *radio);
    void setToggleable(bool toggleable) { m_toggleable = toggleable; }

    QVariant value() const { return m_value; }
    // Shows the value without reporting it (the owner's own choice).
    void setValue(const QVariant &value);

signals:
    // A press chose a value (invalid when a toggleable group was cleared).
    void valueChanged(const QVariant &value);

private:
    friend class Radio;
    void pressed(Radio *radio);
    // Moves focus from `from` for an arrow, Home or End; false for any
    // other key.
    bool moveFocus(Radio *from, int key);

    QList<QPointer<Radio>> m_radios;
    QVariant m_value;
    bool m_toggleable = false;
};

} // namespace vantrel::ui::kit
