/*
 * Paints the placeholder of a loading page by gathering the visible boxes under a child layout
 * into one path and filling it with a flat colour or a moving gradient. Showing, hiding, theme
 * notices and changes of the reduced-motion setting lead to syncMotion(), which alone starts,
 * stops or discards the animation. Each animation value is stored as the sweep position and
 * triggers a repaint, where the gradient is placed from it. One gradient spans the whole widget,
 * so the band passes across separate boxes as a single stripe.
 */
#include "ui/kit/states/Skeleton.h"

#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

const QColor kDarkBase(0x42, 0x42, 0x42);
const QColor kDarkHighlight(0x61, 0x61, 0x61);

} // namespace

SkeletonBox::SkeletonBox(std::optional<double> width, double height, double radius, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
    , m_radius(radius)
{
    // Without a width the hint is 0 wide and the expanding policy lets the layout stretch the box.
    setSizePolicy(m_width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SkeletonBox::sizeHint() const
{
    return {static_cast<int>(std::ceil(m_width.value_or(0))), static_cast<int>(std::ceil(m_height))};
}

Skeleton::Skeleton(
    QWidget *child, QColor baseColor, QColor highlightColor, motion::Duration duration, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_base(baseColor)
    , m_highlight(highlightColor)
    , m_duration(duration)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the child to the layout makes this widget its parent, and so its owner. The child
    // must not be null, as boxes() uses it unchecked.
    layout->addWidget(m_child);
    m_listener = new ThemeListener(this, [this] {
        followMotionSetting();
        syncMotion();
        update();
    });
}

QColor Skeleton::baseColor() const
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    return theme.dark() ? kDarkBase : m_base;
}

QColor Skeleton::highlightColor() const
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    return theme.dark() ? kDarkHighlight : m_highlight;
}

bool Skeleton::reducedMotion() const
{
    // With no scope above the widget, motion counts as allowed.
    const ThemeScope *scope = ThemeScope::of(this);
    return scope != nullptr && scope->reducedMotion();
}

bool Skeleton::isShimmering() const
{
    return m_animation != nullptr && m_animation->state() == QAbstractAnimation::Running;
}

void Skeleton::syncMotion()
{
    // Until the constructor has stored its listener this does nothing; showEvent() syncs again
    // later.
    if (m_listener == nullptr) {
        return;
    }
    // The sweep runs only while it can be seen: a kept page behind another,
    // or a window in the tray, would otherwise tick at frame rate for nobody.
    if (!isVisible()) {
        if (m_animation) {
            m_animation->stop();
        }
        return;
    }
    if (reducedMotion()) {
        if (m_animation) {
            m_animation->stop();
            // The QPointer turns null on deletion, so a later call with motion allowed builds a
            // fresh animation.
            delete m_animation;
        }
        m_sweep = 0;
        update();
        return;
    }
    // A paused sweep is left paused as well; start() would set it running again.
    if (m_animation && m_animation->state() != QAbstractAnimation::Stopped) {
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(static_cast<int>(m_duration.count()));
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_sweep = value.toDouble();
            update();
        });
    }
    // Starting from the stopped state rewinds to 0, so a skeleton shown again begins a new sweep.
    m_animation->start();
}

void Skeleton::followMotionSetting()
{
    // Switched either way while the skeleton shows: the sweep stops, or starts again.
    ThemeScope *scope = ThemeScope::of(this);
    // The same scope keeps its one connection; connecting again on each theme notice would run
    // syncMotion() several times per change.
    if (scope == m_motionScope) {
        return;
    }
    disconnect(m_motionConnection);
    m_motionScope = scope;
    if (scope != nullptr) {
        m_motionConnection
            = connect(scope, &ThemeScope::reducedMotionChanged, this, [this] { syncMotion(); });
    }
}

void Skeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncMotion();
}

void Skeleton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncMotion();
}

QPainterPath Skeleton::boxes() const
{
    QPainterPath path;
    // Overlapping boxes stay filled; the default odd-even rule would leave a hole where two cross.
    path.setFillRule(Qt::WindingFill);
    const auto found = m_child->findChildren<SkeletonBox *>();
    QList<SkeletonBox *> all(found.begin(), found.end());
    // findChildren() searches below the child but leaves out the child itself, which may be a lone
    // box.
    if (auto *self = qobject_cast<SkeletonBox *>(m_child)) {
        all.append(self);
    }
    for (const SkeletonBox *box : std::as_const(all)) {
        // Visibility is judged relative to the skeleton, so boxes hidden on their own are skipped
        // even while the skeleton itself is not on screen.
        if (!box->isVisibleTo(this)) {
            continue;
        }
        const QRectF area(box->mapTo(this, QPoint(0, 0)), box->size());
        path.addRoundedRect(area, box->radius(), box->radius());
    }
    return path;
}

void Skeleton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shapes = boxes();
    if (!isShimmering()) {
        painter.fillPath(shapes, baseColor());
        return;
    }
    // From alignment (-1, -0.3) to (1, 0.3) of the area, moved sideways by
    // (2t - 1) widths so the band crosses once per run.
    const double w = width();
    const double h = height();
    // For a width of 300, sweep values 0, 0.5 and 1 give shifts of -300, 0 and 300, which put the
    // brightest point of the gradient's axis at x = -210, 90 and 390. It thus starts left of the
    // area and ends right of it.
    const double shift = (2 * m_sweep - 1) * w;
    QLinearGradient gradient(QPointF(shift, h * 0.35), QPointF(w + shift, h * 0.65));
    // Both ends hold the base colour, which the gradient extends beyond its end points, so the
    // area outside the band stays flat. The band brightens from 0.1 to 0.3 and fades faster, by
    // 0.4.
    gradient.setColorAt(0.0, baseColor());
    gradient.setColorAt(0.1, baseColor());
    gradient.setColorAt(0.3, highlightColor());
    gradient.setColorAt(0.4, baseColor());
    gradient.setColorAt(1.0, baseColor());
    painter.fillPath(shapes, gradient);
}

} // namespace vantrel::ui::kit
