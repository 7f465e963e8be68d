#pragma once

#include "ui/kit/navigation/AnimationController.h"

#include <QPixmap>
#include <QWidget>

namespace vantrel::ui::kit {

enum class CrossSlideState { showFirst, showSecond };

// Shows one of two children and slides between them: the first leaves to
// the left as the second comes in from the right, each fading, while the
// height follows the child on top. Only the child on top takes input; the
// other is hidden from the pointer, focus and accessibility.
class AnimatedCrossSlide final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnimatedCrossSlide)

public:
    AnimatedCrossSlide(QWidget *firstChild, QWidget *secondChild, CrossSlideState state,
        motion::Duration duration, QWidget *parent = nullptr);

    void setCrossSlideState(CrossSlideState state);
    CrossSlideState crossSlideState() const { return m_state; }
    void setDuration(motion::Duration duration) { m_controller.setDuration(duration); }

    QWidget *firstChild() const { return m_first; }
    QWidget *secondChild() const { return m_second; }
    // The child that takes input: the second while the slide runs toward it
    // or has arrived, the first otherwise.
    QWidget *topChild() const;
    bool isAnimating() const { return m_controller.isRunning(); }
    AnimationController &controller() { return m_controller; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int childHeight(QWidget *child) const;
    void onTick();
    void onStatus();
    void layoutChildren();

    QWidget *m_first;
    QWidget *m_second;
    CrossSlideState m_state;
    AnimationController m_controller;
    QPixmap m_firstShot;
    QPixmap m_secondShot;
    double m_heightFrom = 0;
    double m_heightTo = 0;
    double m_runFrom = 0;
};

} // namespace vantrel::ui::kit
