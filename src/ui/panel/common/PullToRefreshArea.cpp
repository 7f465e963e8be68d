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
        setAttribute(Qt::WA_TransparentForMouseEvents);
        new kit::ThemeListener(this, [this] { update(); });
    }

    std::optional<double> value() const { return m_value; }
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
            painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(full * 0.8 * *m_value)));
            return;
        }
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

QCoro::Task<void> runPullRefresh(
    QPointer<PullToRefreshArea> area, PullToRefreshArea::Refresh onRefresh, std::function<void()> done)
{
    std::exception_ptr failure;
    try {
        co_await onRefresh();
    } catch (...) {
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
}

PullToRefreshArea::~PullToRefreshArea() = default;

void PullToRefreshArea::watch(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children()) {
        if (child->isWidgetType()) {
            watch(child);
        }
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

bool PullToRefreshArea::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            watch(child);
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !m_refreshing && atTop()) {
            m_pressed = true;
            m_pulling = false;
            m_pressY = mouse->globalPosition().y();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton)) {
            break;
        }
        const double dy = mouse->globalPosition().y() - m_pressY;
        // A small slop first, so a click with a tremor stays a click.
        if (!m_pulling && dy > 8 && atTop()) {
            m_pulling = true;
        }
        if (m_pulling) {
            setPull(std::clamp(dy * kResistance, 0.0, kMaxDistance));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const bool pulled = m_pulling;
        const bool triggered = pulled && m_pull >= kTriggerDistance;
        m_pressed = false;
        m_pulling = false;
        if (triggered) {
            refresh();
        } else if (pulled) {
            setPull(0);
        }
        if (pulled) {
            return true;
        }
        break;
    }
    default:
        break;
    }
    Q_UNUSED(watched);
    return false;
}

void PullToRefreshArea::refresh()
{
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    setPull(kTriggerDistance);
    m_indicator->setValue(std::nullopt);
    emit refreshStarted();
    QPointer<PullToRefreshArea> self(this);
    async::detach(runPullRefresh(self, m_onRefresh, [this] {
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
    m_indicator->setGeometry((width() - size) / 2, static_cast<int>(std::round(m_pull)) - size, size, size);
    m_indicator->raise();
}

void PullToRefreshArea::resizeEvent(QResizeEvent *event)
{
    placeIndicator();
    QWidget::resizeEvent(event);
}

} // namespace vantrel::ui::panel
