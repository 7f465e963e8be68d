#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace vantrel::ui::kit {

class ThemeListener;

// The client's small busy indicator: a star in the primary colour that turns
// once every 3 s while its points swell from 3 to 9 and back every 2 s.
class CommonCircleLoading final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonCircleLoading)

public:
    static constexpr int kTurnMs = 3000;
    // One way of the points' back-and-forth.
    static constexpr int kPointsMs = 1000;
    static constexpr double kMinPoints = 3;
    static constexpr double kMaxPoints = 9;

    explicit CommonCircleLoading(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {32, 32}; }
    // The number of points now, fractional between whole counts.
    double points() const { return m_points; }
    // The turn now, 0..1.
    double turn() const { return m_turn; }
    bool isRunning() const;

    // A star of `points` points (fractional counts blend the two nearest) with
    // rounded points and valleys, filling the box; its inner radius is 0.8 of
    // the outer one.
    static QPainterPath starPath(const QRectF &box, double points);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncMotion();

    double m_points = kMinPoints;
    double m_turn = 0;
    QPointer<QVariantAnimation> m_rotate;
    QPointer<QVariantAnimation> m_pulse;
    ThemeListener *m_listener;
};

} // namespace vantrel::ui::kit
