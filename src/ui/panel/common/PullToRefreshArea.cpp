/*
 * Reads a downward drag over the body as a pull and turns a long enough one into a refresh.
 * Pointer events arrive through one event filter, placed on the native window and on the body's
 * widgets, and feed press(), move() and release(); m_fromWindow decides which of the two routes
 * drives a gesture. move() sets the distance through setPull(), which also updates and places the
 * indicator. release() either resets the distance or calls refresh(), which starts the coroutine
 * and holds m_refreshing until it ends.
 */
#include "ui/panel/common/PullToRefreshArea.h"

#include "async/UncaughtError.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>
#include <numbers>
#include <optional>

namespace vantrel::ui::panel {

// The round badge that follows the pull: an arc that grows with the distance, then turns while
// the refresh runs.
class RefreshIndicator final : public QWidget {
public:
    explicit RefreshIndicator(QWidget *parent)
        : QWidget(parent)
    {
        // The badge lies over the body, so presses and the childAt() lookup in underBody() must
        // pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        new kit::ThemeListener(this, [this] { update(); });
    }

    std::optional<double> value() const { return m_value; }
    // A number draws a still arc and ends the spin; no value starts it. The check on m_spin keeps
    // a repeated empty value from starting a second animation.
    void setValue(std::optional<double> value)
    {
        m_value = value;
        if (!value && m_spin == nullptr) {
            m_spin = new QVariantAnimation(this);
            m_spin->setStartValue(0.0);
            m_spin->setEndValue(1.0);
            m_spin->setDuration(1333);
            m_spin->setLoopCount(-1);
            connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &phase) {
                m_phase = phase.toDouble();
                update();
            });
            m_spin->start();
        } else if (value && m_spin != nullptr) {
            delete m_spin;
            m_spin = nullptr;
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = kit::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(colour::Role::surfaceContainerHigh));
        painter.drawEllipse(box);
        const QRectF ring = box.adjusted(10, 10, -10, -10);
        painter.setPen(QPen(theme.color(colour::Role::primary), PullToRefreshArea::kStrokeWidth,
            Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        constexpr int full = 360 * 16;
        if (m_value) {
            // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock:
            // 90 * 16 starts at the top and the minus sign runs clockwise. A value of 0.5 sweeps
            // 5760 * 0.8 * 0.5 = 2304 units, or 144 degrees.
            painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(full * 0.8 * *m_value)));
            return;
        }
        // The sweep grows from 0.1 of the circle to 0.7 at phase 0.5 and shrinks back, while the
        // start makes two full turns. Both end a loop where they began, so the wrap from 1 to 0
        // does not jump.
        const double sweep = 0.1 + 0.6 * std::sin(m_phase * std::numbers::pi);
        const int start = 90 * 16 - static_cast<int>(std::lround(full * (m_phase * 2)));
        painter.drawArc(ring, start, -static_cast<int>(std::lround(full * sweep)));
    }

private:
    std::optional<double> m_value = 0.0;
    double m_phase = 0;
    QVariantAnimation *m_spin = nullptr;
};

namespace {

// The arguments are taken by value so that the coroutine frame owns the callback while suspended,
// even if the area is destroyed meanwhile. done captures the raw area, hence the check on the
// QPointer.
QCoro::Task<void> runPullRefresh(
    QPointer<PullToRefreshArea> area, PullToRefreshArea::Refresh onRefresh, std::function<void()> done)
{
    std::exception_ptr failure;
    try {
        co_await onRefresh();
    } catch (...) {
        // The exception is kept until done() has run, so a failed refresh also clears the busy
        // state before the error is passed on.
        failure = std::current_exception();
    }
    if (area) {
        done();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

PullToRefreshArea::PullToRefreshArea(QWidget *body, Refresh onRefresh, QWidget *parent)
    : QWidget(parent)
    , m_body(body)
    , m_onRefresh(std::move(onRefresh))
    , m_indicator(new RefreshIndicator(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    m_indicator->resize(static_cast<int>(kIndicatorSize), static_cast<int>(kIndicatorSize));
    m_indicator->hide();
    watch(body);
    watchWindow();
}

PullToRefreshArea::~PullToRefreshArea() = default;

// Covers the widgets present now; eventFilter() adds later ones as their parents report
// ChildAdded.
void PullToRefreshArea::watch(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children()) {
        if (child->isWidgetType()) {
            watch(child);
        }
    }
}

// The native window may not exist yet at construction and can differ later, so the body's Show
// event runs this again. The filter leaves the old window before the new one gets it.
void PullToRefreshArea::watchWindow()
{
    QWidget *top = window();
    QWindow *handle = top != nullptr ? top->windowHandle() : nullptr;
    if (handle == m_window) {
        return;
    }
    if (m_window != nullptr) {
        m_window->removeEventFilter(this);
    }
    m_window = handle;
    if (handle != nullptr) {
        handle->installEventFilter(this);
    }
}

bool PullToRefreshArea::atTop() const
{
    const auto *scroll = qobject_cast<const QAbstractScrollArea *>(m_body);
    if (scroll == nullptr) {
        scroll = m_body->findChild<QAbstractScrollArea *>();
    }
    return scroll == nullptr
        || scroll->verticalScrollBar()->value() == scroll->verticalScrollBar()->minimum();
}

// Asks the top-level widget what lies at the point, so a press on something covering the body does
// not start a pull.
bool PullToRefreshArea::underBody(QPointF global) const
{
    if (!m_body->isVisible()) {
        return false;
    }
    QWidget *top = window();
    QWidget *under = top->childAt(top->mapFromGlobal(global.toPoint()));
    return under != nullptr && (under == m_body || m_body->isAncestorOf(under));
}

void PullToRefreshArea::press(QPointF global)
{
    if (!m_refreshing && atTop()) {
        m_pressed = true;
        m_pulling = false;
        m_pressY = global.y();
    }
}

bool PullToRefreshArea::move(QPointF global)
{
    if (!m_pressed) {
        return false;
    }
    const double dy = global.y() - m_pressY;
    // A small slop first, so a click with a tremor stays a click.
    if (!m_pulling && dy > 8 && atTop()) {
        m_pulling = true;
    }
    if (m_pulling) {
        // A drag of 100 pixels gives a distance of 50; 128 reaches the trigger, and from 192 on
        // the distance stays at 96. Dragging back above the press gives 0, but the pull goes on
        // until release.
        setPull(std::clamp(dy * kResistance, 0.0, kMaxDistance));
    }
    return m_pulling;
}

bool PullToRefreshArea::release()
{
    const bool pulled = m_pulling;
    const bool triggered = pulled && m_pull >= kTriggerDistance;
    m_pressed = false;
    m_pulling = false;
    if (triggered) {
        refresh();
    } else if (pulled) {
        setPull(0);
    }
    return pulled;
}

bool PullToRefreshArea::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (watched == m_window) {
        // The window hears the pointer before anything in it: the body's scroll gesture takes
        // the moves of a drag for itself, and at the top there is nothing left to scroll, so
        // the pull is read here, where the gesture cannot hide it.
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
            && type != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (type == QEvent::MouseButtonPress) {
            // A new press drops what an earlier gesture left behind, such as a release that no
            // watched widget received.
            m_fromWindow = false;
            m_swallowRelease = false;
            if (mouse->button() == Qt::LeftButton && underBody(mouse->globalPosition())) {
                m_fromWindow = true;
                press(mouse->globalPosition());
            }
        } else if (m_fromWindow && type == QEvent::MouseMove) {
            if (mouse->buttons() & Qt::LeftButton) {
                move(mouse->globalPosition());
            }
        } else if (m_fromWindow && mouse->button() == Qt::LeftButton) {
            m_fromWindow = false;
            // Where no gesture took the drag, the press went to what lies under it: the
            // release of a pull is not a click there.
            m_swallowRelease = release();
        }
        return false;
    }
    switch (type) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            watch(child);
        }
        break;
    }
    case QEvent::Show:
        if (watched == m_body) {
            watchWindow();
        }
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press the window heard is followed there.
        if (!m_fromWindow && mouse->button() == Qt::LeftButton) {
            press(mouse->globalPosition());
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_fromWindow) {
            // The window route has already applied this move; here it is only kept from the widget
            // while a pull is on.
            return m_pulling;
        }
        if (mouse->buttons() & Qt::LeftButton) {
            return move(mouse->globalPosition());
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_swallowRelease) {
            m_swallowRelease = false;
            return true;
        }
        if (!m_fromWindow) {
            // After a click the window followed without a pull, this runs a second time, finds
            // m_pulling false and lets the release through.
            return release();
        }
        break;
    default:
        break;
    }
    return false;
}

void PullToRefreshArea::refresh()
{
    if (m_refreshing) {
        return;
    }
    // Set before the signal, so a handler that calls refresh() again returns at once.
    m_refreshing = true;
    setPull(kTriggerDistance);
    m_indicator->setValue(std::nullopt);
    emit refreshStarted();
    QPointer<PullToRefreshArea> self(this);
    async::detach(runPullRefresh(self, m_onRefresh, [this] {
        // Cleared first: setPull(0) hides the indicator only when no refresh is running.
        m_refreshing = false;
        m_indicator->setValue(0.0);
        setPull(0);
        emit refreshFinished();
    }));
}

void PullToRefreshArea::setPull(double distance)
{
    m_pull = distance;
    if (!m_refreshing) {
        m_indicator->setValue(std::min(1.0, distance / kTriggerDistance));
    }
    m_indicator->setVisible(distance > 0 || m_refreshing);
    placeIndicator();
}

void PullToRefreshArea::placeIndicator()
{
    const int size = static_cast<int>(kIndicatorSize);
    // At distance 0 the badge sits at y -40, just outside the top edge; at the trigger distance it
    // sits at 24.
    m_indicator->setGeometry((width() - size) / 2, static_cast<int>(std::round(m_pull)) - size, size, size);
    m_indicator->raise();
}

void PullToRefreshArea::resizeEvent(QResizeEvent *event)
{
    placeIndicator();
    QWidget::resizeEvent(event);
}

} // namespace vantrel::ui::panel
