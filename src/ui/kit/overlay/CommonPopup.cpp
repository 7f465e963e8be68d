#include "ui/kit/overlay/CommonPopup.h"

#include "i18n/AppLocalizations.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/TransitionLayer.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel::ui::kit {

namespace {

// Room kept free at the right and bottom edges.
constexpr double kEdgeRoom = 16;

OverlayOptions popupOptions()
{
    OverlayOptions options;
    options.barrier = QColor(0, 0, 0, 0);
    options.dismissible = true;
    // The layer takes the keyboard when the menu opens, so it is heard.
    options.barrierLabel = [](const i18n::AppLocalizations &l) { return l.dismiss(); };
    return options;
}

double placeOnAxis(double wanted, double size, double room)
{
    return std::max(0.0, std::min(wanted, room - kEdgeRoom - size));
}

} // namespace

QPointF overflowAwarePosition(QSizeF area, QSizeF content, QPointF anchor)
{
    return {placeOnAxis(anchor.x() - content.width(), content.width(), area.width()),
        placeOnAxis(anchor.y(), content.height(), area.height())};
}

void PopupAnchor::setPoint(QPointF point)
{
    if (point == m_point) {
        return;
    }
    m_point = point;
    emit moved();
}

CommonPopupRoute::CommonPopupRoute(QWidget *content, PopupAnchor *anchor)
    : OverlayRoute(RouteKind::popup, content, popupOptions(), kDuration, kDuration)
    , m_anchor(anchor)
{
    if (anchor != nullptr) {
        m_lastAnchor = anchor->point();
        connect(anchor, &PopupAnchor::moved, layer(), [this] {
            if (m_anchor) {
                m_lastAnchor = m_anchor->point();
            }
            layer()->placeContent();
        });
        connect(anchor, &QObject::destroyed, layer(), [this] { anchorGone(); });
    }
}

void CommonPopupRoute::anchorGone()
{
    m_orphaned = true;
    // Entries call into the owner that just went: none may run from now
    // on, whether this route can close at once or only once it is on top.
    if (QWidget *c = content()) {
        c->setEnabled(false);
    }
    closeIfOrphaned();
}

void CommonPopupRoute::closeIfOrphaned()
{
    if (m_orphaned && isActive() && navigator() != nullptr && navigator()->top() == this) {
        navigator()->popRoute(this);
    }
}

void CommonPopupRoute::onCurrentChanged(bool current)
{
    OverlayRoute::onCurrentChanged(current);
    if (current && m_orphaned) {
        // Uncovered in the middle of the pop of the route above: closed
        // once that pop is done.
        QMetaObject::invokeMethod(
            layer(), [this] { closeIfOrphaned(); }, Qt::QueuedConnection);
    }
}

QRect CommonPopupRoute::placeContent(const QRect &area) const
{
    const QSize size = content()->sizeHint().boundedTo(area.size());
    const QPointF anchor = (m_anchor ? m_anchor->point() : m_lastAnchor) + kAnchorShift;
    const QPointF at = overflowAwarePosition(area.size(), size, anchor);
    return {(at + area.topLeft()).toPoint(), size};
}

void CommonPopupRoute::paintContent(
    QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const
{
    const double eased = motion::cubicBezier(0.0, 0.0, 0.58, 1.0).valueForProgress(t);
    const double grown = motion::cubicBezier(0.175, 0.885, 0.32, 1.275).valueForProgress(t);
    const QPointF slide(0, -0.02 * box.height() * (1.0 - eased));
    paintSnapshot(painter, picture, box.topLeft() + slide, eased, grown, QPointF(box.width(), 0));
}

CommonPopupBox::CommonPopupBox(TargetBuilder targetBuilder, PopupBuilder popup, QWidget *parent)
    : QWidget(parent)
    , m_popup(std::move(popup))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_target = targetBuilder([this](QPointF offset) { open(offset); });
    layout->addWidget(m_target);
}

CommonPopupBox::~CommonPopupBox()
{
    // The open pop-up closes as the anchor goes, which may send the window
    // events; this box no longer hears them.
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
    }
}

void CommonPopupBox::open(QPointF offset)
{
    if (m_open) {
        return;
    }
    openAndWait(offset);
}

QCoro::Task<void> CommonPopupBox::openAndWait(QPointF offset)
{
    Navigator *navigator = Navigator::forPresenter(this, "CommonPopupBox");
    if (navigator == nullptr || !m_popup) {
        co_return;
    }
    m_offset = offset;
    updateOffset();
    m_open = true;
    if (QWidget *top = window(); top != m_watchedWindow) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    QPointer<CommonPopupBox> self(this);
    auto shown = navigator->pushRoute(std::make_unique<CommonPopupRoute>(m_popup(), &m_anchor));
    co_await shown;
    if (self) {
        m_open = false;
    }
}

void CommonPopupBox::updateOffset()
{
    Navigator *navigator = Navigator::of(this);
    if (navigator == nullptr || m_target == nullptr) {
        return;
    }
    // The pop-up lives on the navigator's area, so that is where its
    // anchor is measured.
    m_anchor.setPoint(QPointF(m_target->mapTo(navigator, QPoint(0, 0))) + m_offset);
}

void CommonPopupBox::updateOffsetAfterLayout()
{
    if (!m_open || m_pendingUpdate) {
        return;
    }
    // Once the layout pass is done the target is where it will be drawn.
    m_pendingUpdate = true;
    QTimer::singleShot(0, this, [this] {
        m_pendingUpdate = false;
        if (m_open) {
            updateOffset();
        }
    });
}

bool CommonPopupBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        updateOffsetAfterLayout();
    }
    return QWidget::eventFilter(watched, event);
}

void CommonPopupBox::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateOffsetAfterLayout();
}

void CommonPopupBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateOffsetAfterLayout();
}

} // namespace vantrel::ui::kit
