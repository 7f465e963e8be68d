#include "ui/kit/navigation/AnimatedCrossSlide.h"

#include "ui/kit/navigation/TransitionLayer.h"

#include <QPainter>

#include <cmath>

namespace vantrel::ui::kit {

AnimatedCrossSlide::AnimatedCrossSlide(QWidget *firstChild, QWidget *secondChild, CrossSlideState state,
    motion::Duration duration, QWidget *parent)
    : QWidget(parent)
    , m_first(firstChild)
    , m_second(secondChild)
    , m_state(state)
    , m_controller(this, duration, [this] { onTick(); })
{
    m_first->setParent(this);
    m_second->setParent(this);
    connect(&m_controller, &AnimationController::statusChanged, this, [this] { onStatus(); });
    m_controller.setValue(state == CrossSlideState::showSecond ? 1.0 : 0.0);
    m_heightTo = m_heightFrom = childHeight(topChild());
    onStatus();
}

QWidget *AnimatedCrossSlide::topChild() const
{
    return m_controller.isForward() ? m_second : m_first;
}

int AnimatedCrossSlide::childHeight(QWidget *child) const
{
    const int w = width() > 0 ? width() : child->sizeHint().width();
    const int wanted = child->hasHeightForWidth() ? child->heightForWidth(w) : child->sizeHint().height();
    // A child's own limits win over its hint, as a layout would have it.
    return std::clamp(wanted, child->minimumHeight(), child->maximumHeight());
}

QSize AnimatedCrossSlide::sizeHint() const
{
    const QSize first = m_first->sizeHint();
    const QSize second = m_second->sizeHint();
    double h = childHeight(topChild());
    if (isAnimating()) {
        const double target = m_controller.isForward() ? 1.0 : 0.0;
        const double span = std::max(std::abs(target - m_runFrom), 1e-6);
        const double f = std::clamp(std::abs(m_controller.value() - m_runFrom) / span, 0.0, 1.0);
        h = m_heightFrom + (m_heightTo - m_heightFrom) * f;
    }
    return {std::max(first.width(), second.width()), static_cast<int>(std::lround(h))};
}

QSize AnimatedCrossSlide::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void AnimatedCrossSlide::setCrossSlideState(CrossSlideState state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    // Pictures of both, taken now: the one leaving is frozen as it was.
    layoutChildren();
    m_firstShot = TransitionLayer::snapshot(m_first);
    m_secondShot = TransitionLayer::snapshot(m_second);
    m_heightFrom = height() > 0 ? height() : childHeight(topChild());
    m_runFrom = m_controller.value();
    m_heightTo = childHeight(state == CrossSlideState::showSecond ? m_second : m_first);
    if (state == CrossSlideState::showSecond) {
        m_controller.forward();
    } else {
        m_controller.reverse();
    }
}

void AnimatedCrossSlide::onTick()
{
    updateGeometry();
    update();
}

void AnimatedCrossSlide::onStatus()
{
    const bool running = m_controller.isRunning();
    QWidget *top = topChild();
    QWidget *bottom = top == m_first ? m_second : m_first;
    // While sliding both are pictures; at rest only the top child is live.
    bottom->setVisible(false);
    top->setVisible(!running);
    if (!running) {
        m_firstShot = {};
        m_secondShot = {};
    }
    layoutChildren();
    updateGeometry();
    update();
}

void AnimatedCrossSlide::layoutChildren()
{
    for (QWidget *child : {m_first, m_second}) {
        child->setGeometry(0, 0, width(), childHeight(child));
    }
}

void AnimatedCrossSlide::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void AnimatedCrossSlide::paintEvent(QPaintEvent *)
{
    if (!isAnimating()) {
        return;
    }
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = m_controller.value();
    const double firstOpacity = 1.0 - t;
    const double secondProgress = motion::cubicBezier(0, 0, 0.58, 1).valueForProgress(t);
    const double w = width();
    const auto drawFirst = [&] { paintSnapshot(painter, m_firstShot, QPointF(-t * w, 0), firstOpacity); };
    const auto drawSecond = [&] {
        paintSnapshot(painter, m_secondShot, QPointF((1.0 - secondProgress) * w, 0), secondProgress);
    };
    if (m_controller.isForward()) {
        drawFirst();
        drawSecond();
    } else {
        drawSecond();
        drawFirst();
    }
}

} // namespace vantrel::ui::kit
