#include "ui/kit/navigation/PageRoute.h"

#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/TransitionLayer.h"

#include <QPainter>

#include <algorithm>

namespace vantrel::ui::kit {

using colour::Role;

PageRoute::PageRoute(QWidget *page, motion::Duration enter, motion::Duration exit)
    : Route(RouteKind::page, page, enter, exit)
{
}

QWidget *PageRoute::pageBelow() const
{
    const QList<Route *> stack = navigator()->routes();
    const qsizetype index = stack.indexOf(const_cast<PageRoute *>(this));
    const qsizetype from = index < 0 ? stack.size() - 1 : index - 1;
    for (qsizetype i = from; i >= 0; --i) {
        if (stack[i]->isOpaque()) {
            return stack[i]->host();
        }
    }
    return navigator()->home();
}

void PageRoute::takeSnapshots()
{
    m_below = TransitionLayer::snapshot(pageBelow());
    m_self = TransitionLayer::snapshot(host());
}

void PageRoute::onPushed()
{
    takeSnapshots();
}

void PageRoute::onPopped()
{
    takeSnapshots();
}

void PageRoute::onProgress(double progress)
{
    TransitionLayer *layer = navigator()->transitionLayer();
    // Pixmaps are implicitly shared, so each frame copies handles only.
    layer->showFrame([this, progress, below = m_below, self = m_self](QPainter &painter, const QRect &area) {
        paintFrame(painter, area, progress, below, self);
    });
}

void PageRoute::onSettled(bool)
{
    navigator()->transitionLayer()->end();
    m_below = {};
    m_self = {};
}

CommonRoute::CommonRoute(QWidget *page)
    : PageRoute(page, motion::medium2, motion::medium2)
{
}

void CommonRoute::paintFrame(
    QPainter &painter, const QRectF &area, double t, const QPixmap &below, const QPixmap &self) const
{
    painter.fillRect(area, themeOf(navigator()).color(Role::surface));
    const double eased = motion::legacy().valueForProgress(t);
    const double outgoing = 1.0 - std::clamp(t / kFadeOutShare, 0.0, 1.0);
    const double incoming = std::clamp((t - kFadeOutShare) / (1.0 - kFadeOutShare), 0.0, 1.0);
    const bool rtl = navigator()->layoutDirection() == Qt::RightToLeft;
    const double side = rtl ? -1 : 1;
    paintSnapshot(painter, below, area.topLeft() + QPointF(-side * kTravel * eased, 0), outgoing);
    paintSnapshot(painter, self, area.topLeft() + QPointF(side * kTravel * (1.0 - eased), 0), incoming);
}

CommonDesktopRoute::CommonDesktopRoute(QWidget *page)
    : PageRoute(page, motion::short4, motion::short4)
{
}

void CommonDesktopRoute::paintFrame(
    QPainter &painter, const QRectF &area, double t, const QPixmap &below, const QPixmap &self) const
{
    paintSnapshot(painter, below, area.topLeft(), 1.0);
    paintSnapshot(painter, self, area.topLeft(), motion::standard().valueForProgress(t));
}

} // namespace vantrel::ui::kit
