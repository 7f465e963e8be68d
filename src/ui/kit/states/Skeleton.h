#pragma once

#include "ui/kit/Motion.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace vantrel::ui::kit {

class ThemeListener;
class ThemeScope;

// A placeholder block of a loading layout. It paints nothing itself: the
// Skeleton around it paints every box in one pass. Without a width it is
// as wide as its layout allows.
class SkeletonBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SkeletonBox)

public:
    SkeletonBox(std::optional<double> width, double height, double radius, QWidget *parent = nullptr);

    double radius() const { return m_radius; }

    QSize sizeHint() const override;

private:
    std::optional<double> m_width;
    double m_height;
    double m_radius;
};

// Shows a layout of SkeletonBoxes with a bright band sweeping across them
// once per duration. A dark theme uses its own greys; reduced motion shows
// the boxes flat in the base colour. The sweep runs only while the skeleton
// is visible, and the render pause halts it too.
class Skeleton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Skeleton)

public:
    explicit Skeleton(QWidget *child, QColor baseColor = QColor(0xE0, 0xE0, 0xE0),
        QColor highlightColor = QColor(0xF5, 0xF5, 0xF5), motion::Duration duration = motion::Duration(1500),
        QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The colours in use for the current theme.
    QColor baseColor() const;
    QColor highlightColor() const;
    bool isShimmering() const;
    // Where the band is, 0 to 1.
    double sweep() const { return m_sweep; }
    // The union of the boxes, in the skeleton's coordinates.
    QPainterPath boxes() const;
    // Re-reads the reduced-motion setting and starts or stops the sweep.
    void syncMotion();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool reducedMotion() const;
    void followMotionSetting();

    QWidget *m_child;
    QColor m_base;
    QColor m_highlight;
    motion::Duration m_duration;
    double m_sweep = 0;
    QPointer<QVariantAnimation> m_animation;
    ThemeListener *m_listener = nullptr;
    QPointer<ThemeScope> m_motionScope;
    QMetaObject::Connection m_motionConnection;
};

} // namespace vantrel::ui::kit
