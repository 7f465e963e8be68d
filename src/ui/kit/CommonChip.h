#pragma once

#include "model/Enums.h"
#include "ui/kit/Styles.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>

#include <optional>

namespace vantrel::ui::kit {

class ThemeListener;

// The chip of keywords, chain names and levels. An action chip reports a
// press of the whole chip; a removable chip reports only a press of its
// delete mark (or Delete / Backspace with focus).
class CommonChip final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonChip)

public:
    CommonChip(const QString &label, model::ChipType type, QWidget *parent = nullptr);

    void setAvatar(const QString &iconName);
    void setLabelStyle(std::optional<TextStyle> style);
    model::ChipType type() const { return m_type; }

    ChipStyle chipStyle() const;
    // Where the delete mark sits, in the chip's coordinates (empty for an
    // action chip).
    QRectF deleteMarkRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double contentWidth(const ChipStyle &style) const;

    model::ChipType m_type;
    QString m_avatar;
    std::optional<TextStyle> m_labelStyle;
    bool m_hovered = false;
    // The press ripple: where it started and how far it has spread (0..1).
    QPointF m_rippleCentre;
    double m_ripple = 0;
    QPointer<QVariantAnimation> m_rippleAnimation;
    ThemeListener *m_listener;
};

} // namespace vantrel::ui::kit
