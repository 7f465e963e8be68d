#pragma once

#include "ui/kit/Motion.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace vantrel::ui::kit {

// A value between 0 and 1 that runs toward either end over a duration and
// turns back from wherever it stands, so a reversal never jumps. The
// running animation belongs to the owner widget, where the render pause
// finds it; reduced motion settles it at once.
class AnimationController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnimationController)

public:
    AnimationController(QWidget *owner, motion::Duration duration, std::function<void()> onTick);

    double value() const { return m_value; }
    void setValue(double value);
    void setDuration(motion::Duration duration) { m_duration = duration; }
    motion::Duration duration() const { return m_duration; }

    void forward() { runTo(1.0); }
    void reverse() { runTo(0.0); }
    bool isRunning() const;
    // Toward 1 (running forward or arrived there).
    bool isForward() const { return m_forward; }
    // Jumps a running animation to its end.
    void finish();

signals:
    // Started, turned, or arrived.
    void statusChanged();

private:
    void runTo(double target);

    QWidget *m_owner;
    motion::Duration m_duration;
    std::function<void()> m_onTick;
    double m_value = 0;
    bool m_forward = false;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace vantrel::ui::kit
