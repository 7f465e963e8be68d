#include "platform/desktop/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantrel::platform {

namespace {

// Left and top edges belong to a display, right and bottom edges to the next.
bool holds(const ScreenArea &screen, double x, double y)
{
    const QPointF &origin = screen.visibleTopLeft;
    return x >= origin.x() && x < origin.x() + screen.size.width() && y >= origin.y()
        && y < origin.y() + screen.size.height();
}

QPoint centred(const QSize &size, const QRect &area)
{
    // A window larger than the work area keeps its title bar reachable.
    return {area.left() + std::max(0, (area.width() - size.width()) / 2),
        area.top() + std::max(0, (area.height() - size.height()) / 2)};
}

} // namespace

WindowPlacement placeWindow(
    const model::WindowProps &stored, const QList<ScreenArea> &screens, const QRect &primaryWorkArea)
{
    const QSize size = stored.size().toSize();
    const double left = stored.left.value_or(0);
    const double top = stored.top.value_or(0);
    if (left == 0 && top == 0) {
        return {size, centred(size, primaryWorkArea)};
    }
    const double right = left + stored.width;
    const double bottom = top + stored.height;
    const bool onSomeScreen = std::any_of(screens.begin(), screens.end(),
        [&](const ScreenArea &screen) { return holds(screen, left, top) || holds(screen, right, bottom); });
    if (!onSomeScreen) {
        return {size, centred(size, primaryWorkArea)};
    }
    return {size, QPoint(int(std::lround(left)), int(std::lround(top)))};
}

QList<ScreenArea> screenAreas(const QList<QScreen *> &screens)
{
    QList<ScreenArea> areas;
    for (const QScreen *screen : screens) {
        areas.append({screen->availableGeometry().topLeft(), screen->geometry().size()});
    }
    return areas;
}

WindowPlacement placeOnScreens(const model::WindowProps &stored)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect workArea = primary != nullptr ? primary->availableGeometry() : QRect();
    return placeWindow(stored, screenAreas(QGuiApplication::screens()), workArea);
}

} // namespace vantrel::platform
