#include "ui/kit/CommonCircleLoading.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

constexpr double kInnerRatio = 0.8;
// How many points along the outline the star is sampled at: enough that
// nine rounded points stay smooth at the largest size it is drawn.
constexpr int kSamples = 180;

// 0 in a valley, 1 on a point, for a star of `count` whole points. The
// power below 1 keeps the points round and the valleys tighter, the way
// a star with strong point rounding and light valley rounding looks.
double pointShare(double angle, double count)
{
    const double wave = (1 + std::cos(angle * count)) / 2;
    return std::pow(wave, 0.7);
}

} // namespace

CommonCircleLoading::CommonCircleLoading(QWidget *parent)
    : QWidget(parent)
    , m_listener(new ThemeListener(this, [this] { update(); }))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    i18n::bindText(
        this, [](const i18n::AppLocalizations &l) { return l.loading(); },
        [this](const QString &text) { setAccessibleName(text); });
}

bool CommonCircleLoading::isRunning() const
{
    return m_rotate != nullptr && m_rotate->state() == QAbstractAnimation::Running;
}

QPainterPath CommonCircleLoading::starPath(const QRectF &box, double points)
{
    const double outer = std::min(box.width(), box.height()) / 2;
    const double inner = outer * kInnerRatio;
    const double lower = std::floor(points);
    const double blend = points - lower;
    const QPointF centre = box.center();
    QPainterPath path;
    for (int i = 0; i <= kSamples; ++i) {
        // From twelve o'clock, clockwise, so a point always sits on top.
        const double angle = 2 * M_PI * i / kSamples;
        const double share = (1 - blend) * pointShare(angle, lower) + blend * pointShare(angle, lower + 1);
        const double radius = inner + (outer - inner) * share;
        const QPointF at(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
        if (i == 0) {
            path.moveTo(at);
        } else {
            path.lineTo(at);
        }
    }
    path.closeSubpath();
    return path;
}

void CommonCircleLoading::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    painter.translate(box.center());
    painter.rotate(m_turn * 360);
    painter.translate(-box.center());
    painter.fillPath(starPath(box, m_points), m_listener->theme().color(colour::Role::primary));
}

void CommonCircleLoading::showEvent(QShowEvent *event)
{
    syncMotion();
    QWidget::showEvent(event);
}

void CommonCircleLoading::hideEvent(QHideEvent *event)
{
    syncMotion();
    QWidget::hideEvent(event);
}

void CommonCircleLoading::syncMotion()
{
    // Both run only while the indicator can be seen; the render pause finds
    // them as child animations and holds them.
    if (!isVisible()) {
        delete m_rotate;
        delete m_pulse;
        return;
    }
    if (m_rotate != nullptr || motion::motionDuration(this, motion::Duration(kTurnMs)).count() == 0) {
        return;
    }
    m_rotate = new QVariantAnimation(this);
    m_rotate->setStartValue(0.0);
    m_rotate->setEndValue(1.0);
    m_rotate->setDuration(kTurnMs);
    m_rotate->setLoopCount(-1);
    connect(m_rotate, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_turn = value.toDouble();
        update();
    });
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setEndValue(0.0);
    m_pulse->setDuration(2 * kPointsMs);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const QEasingCurve easing = motion::easeInOut();
        m_points = kMinPoints + (kMaxPoints - kMinPoints) * easing.valueForProgress(value.toDouble());
        update();
    });
    m_rotate->start();
    m_pulse->start();
}

} // namespace vantrel::ui::kit
