/*
 * Turns a left press and release into a tap and a run of taps into one call of the callback. A tap
 * short of the last restarts the pause timer; the last one runs the callback and clears the count.
 */
#include "ui/settings/DeveloperModeDetector.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

DeveloperModeDetector::DeveloperModeDetector(
    QWidget *child, async::Clock &clock, std::function<void()> onActivate, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_onActivate(std::move(onActivate))
{
    setObjectName(QStringLiteral("developerModeDetector"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The child only shows; every tap reaches the detector.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DeveloperModeDetector::handleTap()
{
    ++m_counter;
    if (m_counter < kTaps) {
        // The pause runs from the latest tap: with taps at 0 and 900 ms the count stands until
        // 1900 ms.
        m_reset.cancel();
        m_reset = m_clock.singleShot(kResetAfter, this, [this] { resetCounter(); });
        return;
    }
    if (m_onActivate) {
        m_onActivate();
    }
    resetCounter();
}

void DeveloperModeDetector::resetCounter()
{
    m_counter = 0;
    m_reset.cancel();
    m_reset = {};
}

void DeveloperModeDetector::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void DeveloperModeDetector::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the area before its release is no tap.
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        handleTap();
    }
    m_pressed = false;
    event->accept();
}

} // namespace vantrel::ui::settings
