#include "ui/kit/navigation/AnimationController.h"

#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace vantrel::ui::kit {

AnimationController::AnimationController(
    QWidget *owner, motion::Duration duration, std::function<void()> onTick)
    : QObject(owner)
    , m_owner(owner)
    , m_duration(duration)
    , m_onTick(std::move(onTick))
{
}

void AnimationController::setValue(double value)
{
    if (m_animation) {
        m_animation->disconnect(this);
        delete m_animation.data();
    }
    m_value = std::clamp(value, 0.0, 1.0);
    m_forward = m_value >= 1.0;
    m_onTick();
}

bool AnimationController::isRunning() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void AnimationController::finish()
{
    if (isRunning()) {
        m_animation->setCurrentTime(m_animation->duration());
    }
}

void AnimationController::runTo(double target)
{
    if (m_animation) {
        m_animation->disconnect(this);
        delete m_animation.data();
    }
    m_forward = target >= 1.0;
    const motion::Duration full = motion::motionDuration(m_owner, m_duration);
    const auto remaining
        = static_cast<int>(std::lround(static_cast<double>(full.count()) * std::abs(target - m_value)));
    if (remaining <= 0) {
        m_value = target;
        m_onTick();
        emit statusChanged();
        return;
    }
    auto *animation = new QVariantAnimation(m_owner);
    animation->setStartValue(m_value);
    animation->setEndValue(target);
    animation->setDuration(remaining);
    m_animation = animation;
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        m_onTick();
    });
    connect(animation, &QAbstractAnimation::finished, this, [this, target] {
        m_value = target;
        m_onTick();
        emit statusChanged();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    emit statusChanged();
}

} // namespace vantrel::ui::kit
