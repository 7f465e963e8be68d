#include "ui/kit/lists/ScrollBehavior.h"

#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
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

constexpr const char *kLookProperty = "vantrelScrollBarLook";

// Only the bar's thickness comes from the style; everything it paints or
// hits is the look's own.
class ThinBarStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent) {
            return CommonScrollBarLook::kThickness;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle *thinBarStyle()
{
    // One for the process: a widget does not own the style it is given.
    static QPointer<QStyle> shared;
    if (shared == nullptr) {
        shared = new ThinBarStyle;
        shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

} // namespace

CommonScrollBarLook *CommonScrollBarLook::apply(QScrollBar *bar)
{
    if (CommonScrollBarLook *look = of(bar)) {
        return look;
    }
    return new CommonScrollBarLook(bar);
}

CommonScrollBarLook *CommonScrollBarLook::of(const QScrollBar *bar)
{
    if (bar == nullptr) {
        return nullptr;
    }
    return qobject_cast<CommonScrollBarLook *>(bar->property(kLookProperty).value<QObject *>());
}

CommonScrollBarLook::CommonScrollBarLook(QScrollBar *bar)
    : QObject(bar)
    , m_bar(bar)
    , m_idle(new QTimer(this))
{
    bar->setProperty(kLookProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    bar->setStyle(thinBarStyle());
    bar->setAttribute(Qt::WA_Hover);
    bar->setAttribute(Qt::WA_OpaquePaintEvent, false);
    bar->updateGeometry();
    m_idle->setSingleShot(true);
    m_idle->setInterval(kLingerMs);
    connect(m_idle, &QTimer::timeout, this, [this] {
        if (!m_hovered && !m_bar->isSliderDown()) {
            fadeTo(0);
        }
    });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this] { m_idle->start(); });
    connect(bar, &QAbstractSlider::valueChanged, this, [this] { reveal(); });
    bar->installEventFilter(this);
    m_listener = new ThemeListener(bar, [this] { m_bar->update(); });
}

void CommonScrollBarLook::setThumbVisibility(bool always)
{
    m_thumbAlways = always;
    m_bar->update();
}

void CommonScrollBarLook::setTrackVisibility(bool always)
{
    m_trackAlways = always;
    m_bar->update();
}

QRect CommonScrollBarLook::thumbRect() const
{
    const int range = m_bar->maximum() - m_bar->minimum();
    const bool vertical = m_bar->orientation() == Qt::Vertical;
    const int length = vertical ? m_bar->height() : m_bar->width();
    if (range <= 0 || length <= 0) {
        return {};
    }
    const double page = std::max(1, m_bar->pageStep());
    const int thumb = std::max(kThickness * 3, static_cast<int>(length * page / (range + page)));
    const int travel = length - thumb;
    const int offset
        = static_cast<int>(travel * static_cast<double>(m_bar->value() - m_bar->minimum()) / range);
    return vertical ? QRect(0, offset, m_bar->width(), thumb) : QRect(offset, 0, thumb, m_bar->height());
}

bool CommonScrollBarLook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_bar) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Paint:
        paint();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) {
            event->ignore();
            return true;
        }
        press(mouse);
        return true;
    }
    case QEvent::MouseMove:
        if (m_grab < 0) {
            event->ignore();
            return true;
        }
        move(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonRelease:
        release();
        return true;
    case QEvent::Enter:
        m_hovered = true;
        reveal();
        break;
    case QEvent::Leave:
        m_hovered = false;
        m_idle->start();
        break;
    default:
        break;
    }
    return false;
}

void CommonScrollBarLook::paint()
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    QPainter painter(m_bar);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_trackAlways || m_hovered || m_bar->isSliderDown()) {
        QColor track = theme.color(colour::Role::onSurface);
        track.setAlphaF(0.05F);
        painter.setBrush(track);
        painter.drawRoundedRect(QRectF(m_bar->rect()), kRadius, kRadius);
    }
    const double opacity = m_thumbAlways ? 1.0 : m_opacity;
    const QRect thumb = thumbRect();
    if (opacity <= 0 || thumb.isEmpty()) {
        return;
    }
    QColor colour = theme.color(colour::Role::onSurfaceVariant);
    colour.setAlphaF(static_cast<float>((m_bar->isSliderDown() || m_hovered ? 0.6 : 0.4) * opacity));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(thumb), kRadius / 2, kRadius / 2);
}

void CommonScrollBarLook::press(const QMouseEvent *event)
{
    const bool vertical = m_bar->orientation() == Qt::Vertical;
    const QPoint at = event->position().toPoint();
    const QRect thumb = thumbRect();
    const int along = vertical ? at.y() : at.x();
    if (thumb.contains(at)) {
        m_grab = along - (vertical ? thumb.top() : thumb.left());
        m_bar->setSliderDown(true);
    } else if (!thumb.isEmpty()) {
        // A click on the track pages toward the click.
        const int thumbStart = vertical ? thumb.top() : thumb.left();
        m_bar->triggerAction(
            along < thumbStart ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    }
    reveal();
}

void CommonScrollBarLook::move(const QMouseEvent *event)
{
    const bool vertical = m_bar->orientation() == Qt::Vertical;
    const QRect thumb = thumbRect();
    const int length = vertical ? m_bar->height() : m_bar->width();
    const int travel = length - (vertical ? thumb.height() : thumb.width());
    if (travel <= 0) {
        return;
    }
    const int along = static_cast<int>(vertical ? event->position().y() : event->position().x()) - m_grab;
    const double share = std::clamp(static_cast<double>(along) / travel, 0.0, 1.0);
    m_bar->setSliderPosition(
        m_bar->minimum() + static_cast<int>(std::round(share * (m_bar->maximum() - m_bar->minimum()))));
}

void CommonScrollBarLook::release()
{
    if (m_grab >= 0) {
        m_grab = -1;
        m_bar->setSliderDown(false);
    }
}

void CommonScrollBarLook::reveal()
{
    if (m_opacity < 1) {
        fadeTo(1);
    }
    m_idle->start();
}

void CommonScrollBarLook::fadeTo(double target)
{
    if (m_fade) {
        m_fade->stop();
    }
    const double from = m_opacity;
    m_fade = motion::animate(m_bar, motion::short3, motion::standard(), [this, from, target](double t) {
        m_opacity = from + (target - from) * t;
        m_bar->update();
    });
}

CommonScrollBar::CommonScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
    , m_look(CommonScrollBarLook::apply(this))
{
}

QSize CommonScrollBar::sizeHint() const
{
    return orientation() == Qt::Vertical ? QSize(kThickness, 100) : QSize(100, kThickness);
}

namespace {

// A drag that starts on selectable text selects it: the content does not
// take that drag for a scroll.
class SelectableTextGuard final : public QObject {
public:
    explicit SelectableTextGuard(QWidget *viewport)
        : QObject(viewport)
        , m_viewport(viewport)
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_viewport || event->type() != QEvent::ScrollPrepare) {
            return false;
        }
        const auto *prepare = static_cast<QScrollPrepareEvent *>(event);
        for (QWidget *at = m_viewport->childAt(prepare->startPos().toPoint());
             at != nullptr && at != m_viewport; at = at->parentWidget()) {
            if (selectsText(at)) {
                event->ignore();
                return true;
            }
        }
        return false;
    }

private:
    static bool selectsText(const QWidget *widget)
    {
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            return label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        }
        if (const auto *edit = qobject_cast<const QTextEdit *>(widget)) {
            return edit->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        }
        if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) {
            return plain->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        }
        return qobject_cast<const QLineEdit *>(widget) != nullptr;
    }

    QWidget *m_viewport;
};

} // namespace

namespace {

constexpr const char *kChosenProperty = "vantrelScrollBehavior";
constexpr const char *kTextGuardProperty = "vantrelSelectableTextGuard";

} // namespace

bool hasScrollBehavior(const QAbstractScrollArea *area)
{
    return area->property(kChosenProperty).toBool();
}

const char *whyMouseDoesNotDrag(const QAbstractScrollArea *area)
{
    // A press and move in a text field or area (read-only ones show text a
    // user copies) selects.
    if (qobject_cast<const QTextEdit *>(area) != nullptr
        || qobject_cast<const QPlainTextEdit *>(area) != nullptr) {
        return "a drag selects its text";
    }
    // A scroll area of its own kind, known here by name only.
    if (area->inherits("QsciScintillaBase")) {
        return "a drag selects code in the editor";
    }
    return nullptr;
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
    // The system's own dialogs keep their look.
    if (area->window()->inherits("QFileDialog")) {
        area->setProperty(kChosenProperty, true);
        return false;
    }
    ScrollBehaviorOptions options;
    // An area that set the client's bar up itself keeps it and gains the drag.
    options.ownBar = CommonScrollBarLook::of(area->verticalScrollBar()) != nullptr;
    applyBaseScrollBehavior(area, options);
    return false;
}

void applyBaseScrollBehavior(QAbstractScrollArea *area, ScrollBehaviorOptions options)
{
    area->setProperty(kChosenProperty, true);
    const bool dragged = whyMouseDoesNotDrag(area) == nullptr;
    if (!dragged) {
        // Text keeps its own bars and its own mouse.
        return;
    }
    if (options.ownBar || area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        // Left as its owner set it; a row that scrolls only sideways keeps no vertical bar.
    } else if (options.hiddenBar) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        // The bar the area has, restyled: what its owner connected to it stays connected.
        CommonScrollBarLook::apply(area->verticalScrollBar());
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // Content that scrolls sideways is dragged or wheeled there; it shows no bar.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller *scroller = QScroller::scroller(area->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    // Clamped at the ends: no rubber band past the first or last row.
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
        QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
        QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
    if (!area->viewport()->property(kTextGuardProperty).toBool()) {
        area->viewport()->setProperty(kTextGuardProperty, true);
        new SelectableTextGuard(area->viewport());
    }
}

} // namespace vantrel::ui::kit
