#pragma once

#include "model/Enums.h"
#include "ui/kit/lists/CardStyle.h"
#include "ui/kit/lists/InfoHeader.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QPointer>

#include <functional>
#include <optional>

namespace vantrel::ui::kit {

class ThemeListener;

// The one pressable card: outlined (plain) or tinted (filled), optionally
// selected, tinted by hover, focus and press from its CardStyle. Without a
// press action it ignores presses and keeps its idle colours.
class CommonCard final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonCard)

public:
    // The rows of a list editor round only some corners; they give the
    // card its outline through this.
    using ShapeBuilder = std::function<QPainterPath(const QRectF &box)>;

    // The card takes `child` (may be null) as its content.
    CommonCard(model::CommonCardType type, QWidget *child, QWidget *parent = nullptr);

    model::CommonCardType type() const { return m_type; }
    QWidget *child() const { return m_child; }

    void setOnPressed(std::function<void()> onPressed);
    bool hasOnPressed() const { return static_cast<bool>(m_onPressed); }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Laid over the whole card while it is selected.
    void setSelectedOverlay(QWidget *overlay);
    QWidget *selectedOverlay() const { return m_overlay; }
    // A header above the content.
    void setInfo(const Info &info);
    InfoHeader *infoHeader() const { return m_header; }
    // 14 unless set; 0 gives square corners.
    void setRadius(double radius);
    double radius() const;
    void setShape(ShapeBuilder shape);

    CardStyle style() const;
    CardState state() const;
    // The colours painted now.
    CardLook look() const;
    QPainterPath shape() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void refreshLook();

    model::CommonCardType m_type;
    QWidget *m_child;
    std::function<void()> m_onPressed;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    std::optional<double> m_radius;
    ShapeBuilder m_shape;
    QPointer<QWidget> m_overlay;
    InfoHeader *m_header = nullptr;
    QColor m_foreground;
    ThemeListener *m_listener = nullptr;
};

// The card (or any part) wrapped in the one-off fade-and-grow entrance.
QWidget *enterAnimated(QWidget *card);

} // namespace vantrel::ui::kit
