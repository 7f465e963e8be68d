#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

namespace vantrel::ui::kit {

// A colour that several parts watch: the picker writes it, a preview
// shows it, a dialog reads it when confirmed.
class ColorHolder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColorHolder)

public:
    explicit ColorHolder(QColor value, QObject *parent = nullptr)
        : QObject(parent)
        , m_value(value)
    {
    }

    QColor value() const { return m_value; }
    void setValue(QColor value)
    {
        if (value != m_value) {
            m_value = value;
            emit changed(value);
        }
    }

signals:
    void changed(QColor value);

private:
    QColor m_value;
};

// The free colour picker: a hue ring around a saturation and brightness
// square. Hue, saturation and value are kept apart, so the hue survives a
// grey, white or black choice; the colour's alpha is never changed.
class Palette final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Palette)

public:
    static constexpr double kTrackWidth = 20;
    static constexpr double kSquarePadding = 8;
    static constexpr double kSquareRadius = 4;

    enum class Region { none, square, ring };

    // Reads the starting colour once; later outside changes of the holder
    // do not move the thumbs.
    explicit Palette(ColorHolder &holder, QWidget *parent = nullptr);

    // What a press at offset d from the centre of a box picks.
    static Region regionAt(QPointF d, QSizeF box);
    static double squareHalfSide(QSizeF box);
    // Degrees, clockwise from the positive x axis (screen y grows down).
    static double vectorToHue(QPointF d);

    double hue() const { return m_hue; }
    double saturation() const { return m_saturation; }
    double value() const { return m_value; }

    QSize sizeHint() const override { return {250, 250}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointF offsetFromCentre(QPointF at) const;
    void applySquare(QPointF d);
    void write();

    ColorHolder &m_holder;
    double m_hue = 0;
    double m_saturation = 0;
    double m_value = 0;
    Region m_selecting = Region::none;
    // The ring never changes, so it is painted once per size.
    QPixmap m_ring;
};

} // namespace vantrel::ui::kit
