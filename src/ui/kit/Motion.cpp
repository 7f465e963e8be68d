#include "ui/kit/Motion.h"

#include "ui/kit/ThemeScope.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace vantrel::ui::kit::motion {

namespace {

constexpr auto kLiveTimerProperty = "vantrelLiveTimer";

QVariantAnimation *startProgress(
    QWidget *owner, int milliseconds, std::function<void(double)> onValue, std::function<double(double)> map)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(std::max(milliseconds, 0));
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
        [onValue, map](const QVariant &value) { onValue(map(value.toDouble())); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

QEasingCurve cubicBezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QEasingCurve standard()
{
    return cubicBezier(0.2, 0, 0, 1);
}
QEasingCurve standardAccelerate()
{
    return cubicBezier(0.3, 0, 1, 1);
}
QEasingCurve standardDecelerate()
{
    return cubicBezier(0, 0, 0, 1);
}
QEasingCurve emphasized()
{
    return cubicBezier(0.2, 0, 0, 1);
}
QEasingCurve emphasizedAccelerate()
{
    return cubicBezier(0.3, 0, 0.8, 0.15);
}
QEasingCurve emphasizedDecelerate()
{
    return cubicBezier(0.05, 0.7, 0.1, 1);
}
QEasingCurve legacy()
{
    return cubicBezier(0.4, 0, 0.2, 1);
}
QEasingCurve legacyAccelerate()
{
    return cubicBezier(0.4, 0, 1, 1);
}
QEasingCurve legacyDecelerate()
{
    return cubicBezier(0, 0, 0.2, 1);
}
QEasingCurve linear()
{
    return QEasingCurve(QEasingCurve::Linear);
}
QEasingCurve ease()
{
    return cubicBezier(0.25, 0.1, 0.25, 1);
}
QEasingCurve easeInOut()
{
    return cubicBezier(0.42, 0, 0.58, 1);
}

Duration motionDuration(const QWidget *context, Duration duration)
{
    const ThemeScope *scope = ThemeScope::of(context);
    return scope != nullptr && scope->reducedMotion() ? Duration::zero() : duration;
}

CriticallyDampedSpring::CriticallyDampedSpring(
    double from, double to, double initialVelocity, double stiffness)
    : m_to(to)
    , m_offset(from - to)
    , m_velocity(initialVelocity)
    , m_omega(std::sqrt(std::max(stiffness, 1e-6)))
{
}

// x(t) = (x0 + (v0 + ω x0) t) e^(−ω t), the offset from the target at
// damping ratio 1 (unit mass).
double CriticallyDampedSpring::position(double seconds) const
{
    const double b = m_velocity + m_omega * m_offset;
    return m_to + (m_offset + b * seconds) * std::exp(-m_omega * seconds);
}

double CriticallyDampedSpring::velocity(double seconds) const
{
    const double b = m_velocity + m_omega * m_offset;
    return (b - m_omega * (m_offset + b * seconds)) * std::exp(-m_omega * seconds);
}

double CriticallyDampedSpring::settleTime(double tolerance) const
{
    // The envelope decays monotonically after its peak, so stepping forward
    // finds the first moment both offset and speed stay small.
    const double step = 1.0 / 240;
    double t = 0;
    while (t < 10.0
        && (std::abs(position(t) - m_to) > tolerance || std::abs(velocity(t)) > tolerance * m_omega)) {
        t += step;
    }
    return t;
}

QVariantAnimation *animate(
    QWidget *owner, Duration duration, const QEasingCurve &curve, std::function<void(double)> onValue)
{
    const Duration actual = motionDuration(owner, duration);
    if (actual == Duration::zero()) {
        onValue(1.0);
        return nullptr;
    }
    return startProgress(owner, static_cast<int>(actual.count()), std::move(onValue),
        [curve](double t) { return curve.valueForProgress(t); });
}

QVariantAnimation *animateSpring(
    QWidget *owner, const CriticallyDampedSpring &spring, std::function<void(double)> onValue)
{
    const double settle = spring.settleTime();
    const Duration actual = motionDuration(owner, Duration(static_cast<int>(std::ceil(settle * 1000))));
    if (actual == Duration::zero()) {
        onValue(spring.position(settle));
        return nullptr;
    }
    return startProgress(owner, static_cast<int>(actual.count()), std::move(onValue),
        [spring, settle](double t) { return t >= 1.0 ? spring.position(1e3) : spring.position(t * settle); });
}

void markLiveTimer(QTimer *timer)
{
    timer->setProperty(kLiveTimerProperty, true);
}

bool isLiveTimer(const QTimer *timer)
{
    return timer->property(kLiveTimerProperty).toBool();
}

} // namespace vantrel::ui::kit::motion
