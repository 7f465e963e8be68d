#pragma once

#include "model/AppSettings.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace vantrel::platform {

// The smallest window the screens are laid out for; also the size of a
// window that was never resized.
inline constexpr QSize kMinimumWindowSize {945, 690};

// What the window rules need of a display: the top-left corner of its work
// area and its full size.
struct ScreenArea {
    QPointF visibleTopLeft;
    QSizeF size;
};

// Where the main window opens and how large. Plain rectangles in, so the rules
// are testable without a display.
struct WindowPlacement {
    QSize size;
    QPoint topLeft;
};

// A stored position is used when a display holds its top-left or its
// bottom-right corner; a window never placed, or one whose corners are both
// off every display (a monitor since unplugged), is centred on the primary
// display's work area.
WindowPlacement placeWindow(
    const model::WindowProps &stored, const QList<ScreenArea> &screens, const QRect &primaryWorkArea);

QList<ScreenArea> screenAreas(const QList<QScreen *> &screens);

// The same rules on the running application's displays; needs a
// QGuiApplication.
WindowPlacement placeOnScreens(const model::WindowProps &stored);

} // namespace vantrel::platform
