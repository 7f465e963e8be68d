#pragma once

#include <QEasingCurve>

#include <chrono>
#include <functional>

class QObject;
class QTimer;
class QVariantAnimation;
class QWidget;

namespace vantrel::ui::kit::motion {

using Duration = std::chrono::milliseconds;

// Material 3 durations and easing curves, from
// tokens/versions/v0_192/_md-sys-motion.scss of @material/web 2.5.0.
inline constexpr Duration short1 {50};
inline constexpr Duration short2 {100};
inline constexpr Duration short3 {150};
inline constexpr Duration short4 {200};
inline constexpr Duration medium1 {250};
inline constexpr Duration medium2 {300};
inline constexpr Duration medium3 {350};
inline constexpr Duration medium4 {400};
inline constexpr Duration long1 {450};
inline constexpr Duration long2 {500};
inline constexpr Duration long3 {550};
inline constexpr Duration long4 {600};
inline constexpr Duration extraLong1 {700};
inline constexpr Duration extraLong2 {800};
inline constexpr Duration extraLong3 {900};
inline constexpr Duration extraLong4 {1000};

QEasingCurve cubicBezier(double x1, double y1, double x2, double y2);
QEasingCurve standard();
QEasingCurve standardAccelerate();
QEasingCurve standardDecelerate();
QEasingCurve emphasized();
QEasingCurve emphasizedAccelerate();
QEasingCurve emphasizedDecelerate();
QEasingCurve legacy();
QEasingCurve legacyAccelerate();
QEasingCurve legacyDecelerate();
QEasingCurve linear();
// The classic CSS curves, for the parts whose motion is named after them.
QEasingCurve ease();
QEasingCurve easeInOut();

// Zero when the widget's window asks for reduced motion, else the duration.
Duration motionDuration(const QWidget *context, Duration duration);

// A critically damped spring from `from` toward `to`: it arrives as fast as
// a spring of that stiffness can without overshooting. Time in seconds.
class CriticallyDampedSpring final {
public:
    CriticallyDampedSpring(double from, double to, double initialVelocity = 0, double stiffness = 400);

    double position(double seconds) const;
    double velocity(double seconds) const;
    // When the spring is within `tolerance` of the target and nearly at rest.
    double settleTime(double tolerance = 0.001) const;

private:
    double m_to;
    double m_offset;
    double m_velocity;
    double m_omega;
};

// Starts an animation owned by `owner` (so it ends with it) that calls
// `onValue` with the eased progress from 0 to 1. With reduced motion it
// reports 1 at once. The render pause finds and stops it through its owner.
QVariantAnimation *animate(
    QWidget *owner, Duration duration, const QEasingCurve &curve, std::function<void(double)> onValue);

// The same, driven by a spring: `onValue` gets the spring's position.
QVariantAnimation *animateSpring(
    QWidget *owner, const CriticallyDampedSpring &spring, std::function<void(double)> onValue);

// Marks a timer that only keeps a live display fresh, so that the render
// pause stops it and the resume starts it again.
void markLiveTimer(QTimer *timer);
bool isLiveTimer(const QTimer *timer);

} // namespace vantrel::ui::kit::motion
