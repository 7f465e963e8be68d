#include "ui/kit/Render.h"

#include "ui/kit/Motion.h"

#include <QAbstractAnimation>
#include <QTimer>
#include <QWidget>

namespace vantrel::ui::kit {

Render::Render(async::Throttler<model::FunctionTag> &throttler, QWidget *window, Log log)
    : QObject(window)
    , m_throttler(throttler)
    , m_window(window)
    , m_log(std::move(log))
{
}

void Render::pause()
{
    m_throttler.call(
        model::FunctionTag::renderPause, this, [this] { doPause(); }, pauseDelay);
}

void Render::resume()
{
    m_throttler.cancel(model::FunctionTag::renderPause);
    doResume();
}

void Render::active()
{
    resume();
    // A window on screen stays live; only a hidden or minimised one stops again.
    if (m_window == nullptr || !m_window->isVisible() || m_window->isMinimized()) {
        pause();
    }
}

void Render::doPause()
{
    if (m_paused || m_window == nullptr) {
        return;
    }
    m_paused = true;
    m_window->setUpdatesEnabled(false);
    const auto animations = m_window->findChildren<QAbstractAnimation *>();
    for (QAbstractAnimation *animation : animations) {
        if (animation->state() == QAbstractAnimation::Running) {
            animation->pause();
            m_heldAnimations.append(animation);
        }
    }
    const auto timers = m_window->findChildren<QTimer *>();
    for (QTimer *timer : timers) {
        if (timer->isActive() && motion::isLiveTimer(timer)) {
            timer->stop();
            m_heldTimers.append(timer);
        }
    }
    m_log(QStringLiteral("pause"));
}

void Render::doResume()
{
    if (!m_paused) {
        return;
    }
    m_paused = false;
    for (const QPointer<QAbstractAnimation> &animation : std::as_const(m_heldAnimations)) {
        if (animation != nullptr && animation->state() == QAbstractAnimation::Paused) {
            animation->resume();
        }
    }
    for (const QPointer<QTimer> &timer : std::as_const(m_heldTimers)) {
        if (timer != nullptr) {
            timer->start();
        }
    }
    m_heldAnimations.clear();
    m_heldTimers.clear();
    if (m_window != nullptr) {
        m_window->setUpdatesEnabled(true);
        m_window->update();
    }
    m_log(QStringLiteral("resume"));
}

} // namespace vantrel::ui::kit
