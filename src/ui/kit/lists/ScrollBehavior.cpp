#include "ui/kit/lists/ScrollBehavior.h"

#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScroller>
#include <QScrollerProperties>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

// How long the thumb stays after the content stops or the pointer leaves.
constexpr int kLingerMs = 600;

} // namespace

CommonScrollBar::CommonScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
    , m_idle(new QTimer(this))
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_idle->setSingleShot(true);
    m_idle->setInterval(kLingerMs);
    connect(m_idle, &QTimer::timeout, this, [this] {
        if (!m_hovered && !isSliderDown()) {
            fadeTo(0);
        }
    });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { m_idle->start(); });
    m_listener = new ThemeListener(this, [this] { update(); });
}

void CommonScrollBar::setThumbVisibility(bool always)
{
    m_thumbAlways = always;
    update();
}

void CommonScrollBar::setTrackVisibility(bool always)
{
    m_trackAlways = always;
    update();
}

QSize CommonScrollBar::sizeHint() const
{
    return orientation() == Qt::Vertical ? QSize(kThickness, 100) : QSize(100, kThickness);
}

QRect CommonScrollBar::thumbRect() const
{
    const int range = maximum() - minimum();
    const bool vertical = orientation() == Qt::Vertical;
    const int length = vertical ? height() : width();
    if (range <= 0 || length <= 0) {
        return {};
    }
    const double page = std::max(1, pageStep());
    const int thumb = std::max(kThickness * 3, static_cast<int>(length * page / (range + page)));
    const int travel = length - thumb;
    const int offset = static_cast<int>(travel * static_cast<double>(value() - minimum()) / range);
    return vertical ? QRect(0, offset, width(), thumb) : QRect(offset, 0, thumb, height());
}

void CommonScrollBar::paintEvent(QPaintEvent *)
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_trackAlways || m_hovered || isSliderDown()) {
        QColor track = theme.color(colour::Role::onSurface);
        track.setAlphaF(0.05F);
        painter.setBrush(track);
        painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    const double opacity = m_thumbAlways ? 1.0 : m_opacity;
    const QRect thumb = thumbRect();
    if (opacity <= 0 || thumb.isEmpty()) {
        return;
    }
    QColor colour = theme.color(colour::Role::onSurfaceVariant);
    colour.setAlphaF(static_cast<float>((isSliderDown() || m_hovered ? 0.6 : 0.4) * opacity));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(thumb), kRadius / 2, kRadius / 2);
}

void CommonScrollBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool vertical = orientation() == Qt::Vertical;
    const QPoint at = event->position().toPoint();
    const QRect thumb = thumbRect();
    const int along = vertical ? at.y() : at.x();
    if (thumb.contains(at)) {
        m_grab = along - (vertical ? thumb.top() : thumb.left());
        setSliderDown(true);
    } else if (!thumb.isEmpty()) {
        // A click on the track pages toward the click.
        const int thumbStart = vertical ? thumb.top() : thumb.left();
        triggerAction(along < thumbStart ? SliderPageStepSub : SliderPageStepAdd);
    }
    reveal();
    event->accept();
}

void CommonScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_grab < 0) {
        event->ignore();
        return;
    }
    const bool vertical = orientation() == Qt::Vertical;
    const QRect thumb = thumbRect();
    const int length = vertical ? height() : width();
    const int travel = length - (vertical ? thumb.height() : thumb.width());
    if (travel <= 0) {
        return;
    }
    const int along = static_cast<int>(vertical ? event->position().y() : event->position().x()) - m_grab;
    const double share = std::clamp(static_cast<double>(along) / travel, 0.0, 1.0);
    setSliderPosition(minimum() + static_cast<int>(std::round(share * (maximum() - minimum()))));
    event->accept();
}

void CommonScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_grab >= 0) {
        m_grab = -1;
        setSliderDown(false);
    }
    event->accept();
}

void CommonScrollBar::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    reveal();
    QScrollBar::enterEvent(event);
}

void CommonScrollBar::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_idle->start();
    QScrollBar::leaveEvent(event);
}

void CommonScrollBar::sliderChange(SliderChange change)
{
    QScrollBar::sliderChange(change);
    if (change == SliderValueChange) {
        reveal();
    }
}

void CommonScrollBar::reveal()
{
    if (m_opacity < 1) {
        fadeTo(1);
    }
    m_idle->start();
}

void CommonScrollBar::fadeTo(double target)
{
    if (m_fade) {
        m_fade->stop();
    }
    const double from = m_opacity;
    m_fade = motion::animate(this, motion::short3, motion::standard(), [this, from, target](double t) {
        m_opacity = from + (target - from) * t;
        update();
    });
}

namespace {

constexpr const char *kChosenProperty = "vantrelScrollBehavior";

} // namespace

bool hasScrollBehavior(const QAbstractScrollArea *area)
{
    return area->property(kChosenProperty).toBool();
}

void exemptFromBaseScrollBehavior(QAbstractScrollArea *area)
{
    area->setProperty(kChosenProperty, true);
}

BaseScrollBehaviorInstallation::BaseScrollBehaviorInstallation()
{
    QCoreApplication::instance()->installEventFilter(this);
}

BaseScrollBehaviorInstallation::~BaseScrollBehaviorInstallation()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool BaseScrollBehaviorInstallation::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the process passes here: only the first polish of a
    // scroll area is of interest, and the type is the cheap test.
    if (event->type() != QEvent::Polish || !watched->isWidgetType()) {
        return false;
    }
    auto *area = qobject_cast<QAbstractScrollArea *>(watched);
    if (area == nullptr || hasScrollBehavior(area)) {
        return false;
    }
    exemptFromBaseScrollBehavior(area);
    // A row that only scrolls sideways gets neither bar nor drag; an area
    // that already set the client's bar up scrolls its own way.
    if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
        || qobject_cast<CommonScrollBar *>(area->verticalScrollBar()) != nullptr) {
        return false;
    }
    // The system's own dialogs keep their look.
    if (area->window()->inherits("QFileDialog")) {
        return false;
    }
    ScrollBehaviorOptions options;
    // A drag selects text or rows there.
    if (qobject_cast<QTextEdit *>(area) != nullptr || qobject_cast<QPlainTextEdit *>(area) != nullptr) {
        options.mouseDrag = false;
    } else if (auto *view = qobject_cast<QAbstractItemView *>(area); view != nullptr
               && (view->selectionMode() != QAbstractItemView::NoSelection || view->dragEnabled())) {
        options.mouseDrag = false;
    }
    applyBaseScrollBehavior(area, options);
    return false;
}

void applyBaseScrollBehavior(QAbstractScrollArea *area, ScrollBehaviorOptions options)
{
    exemptFromBaseScrollBehavior(area);
    if (options.hiddenBar) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        auto *bar = new CommonScrollBar(Qt::Vertical);
        area->setVerticalScrollBar(bar);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    if (options.mouseDrag) {
        QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
        QScroller *scroller = QScroller::scroller(area->viewport());
        QScrollerProperties properties = scroller->scrollerProperties();
        // Clamped at the ends: no rubber band past the first or last row.
        properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
            QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
        properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
            QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
        scroller->setScrollerProperties(properties);
    }
}

} // namespace vantrel::ui::kit
