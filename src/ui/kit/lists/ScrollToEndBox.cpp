#include "ui/kit/lists/ScrollToEndBox.h"

#include "ui/kit/Motion.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>
#include <QVariantAnimation>

#include <utility>

namespace vantrel::ui::kit {

ScrollToEnd::ScrollToEnd(QAbstractScrollArea *view, std::function<void()> onCancelToEnd, bool reversed)
    : QObject(view)
    , m_view(view)
    , m_onCancelToEnd(std::move(onCancelToEnd))
    , m_reversed(reversed)
{
    // Wheel turns, scrolling keys and the bar's drags and clicks all reach
    // the list as actions of its bar.
    connect(
        view->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int) { userScrolled(); });
    // A drag of the content itself, where the area lets the pointer drag.
    if (QScroller::hasScroller(view->viewport())) {
        connect(QScroller::scroller(view->viewport()), &QScroller::stateChanged, this,
            [this](QScroller::State state) {
                if (state == QScroller::Dragging) {
                    userScrolled();
                }
            });
    }
}

bool ScrollToEnd::isAnimating() const
{
    return m_animation != nullptr && m_animation->state() == QAbstractAnimation::Running;
}

void ScrollToEnd::update(bool enable, bool itemsChanged)
{
    const bool was = m_enable;
    m_enable = enable;
    if (!enable) {
        return;
    }
    if (!was) {
        fastToEnd();
    } else if (itemsChanged) {
        tryToEnd({});
    }
}

int ScrollToEnd::endValue() const
{
    const QScrollBar *bar = m_view->verticalScrollBar();
    return m_reversed ? bar->minimum() : bar->maximum();
}

void ScrollToEnd::tryToEnd(std::function<void()> done)
{
    // After the frame: the new rows are laid out and the range is final.
    QTimer::singleShot(0, this, [this, done = std::move(done)] {
        if (!m_view) {
            return;
        }
        // Rows added to a widget list resize it through posted layout
        // requests, the last of which the range only sees once handled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar *bar = m_view->verticalScrollBar();
        const int from = bar->value();
        const int to = endValue();
        if (from == to) {
            if (done) {
                done();
            }
            return;
        }
        if (m_animation) {
            m_animation->stop();
        }
        // A catch-up cut short by this one hands over what waits for its
        // end (the catch-up after being switched on), or that would wait
        // for good.
        if (done && m_settled) {
            m_settled = [earlier = std::move(m_settled), done] {
                earlier();
                done();
            };
        } else if (done) {
            m_settled = done;
        }
        // Ease-out, the curve the live lists have always used.
        const QEasingCurve easeOut = motion::cubicBezier(0.0, 0.0, 0.58, 1.0);
        m_animation = motion::animate(
            m_view, motion::Duration(kDurationMs), easeOut, [this, from, to](double t) {
                if (!m_view) {
                    return;
                }
                m_view->verticalScrollBar()->setValue(from + static_cast<int>(std::lround((to - from) * t)));
                if (t >= 1.0) {
                    if (auto settled = std::exchange(m_settled, {})) {
                        settled();
                    }
                }
            });
    });
}

void ScrollToEnd::fastToEnd()
{
    m_fast = true;
    tryToEnd([this] { m_fast = false; });
}

void ScrollToEnd::userScrolled()
{
    if (!m_fast && m_onCancelToEnd) {
        m_onCancelToEnd();
    }
}

} // namespace vantrel::ui::kit
