#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeScope.h"

#include <QApplication>
#include <QColor>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>

namespace vantrel::test {

inline ui::kit::Theme controlTheme(ui::kit::ThemeMode mode)
{
    const auto generated
        = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, mode != ui::kit::ThemeMode::light);
    return ui::kit::buildClientTheme(generated, mode, 1.0);
}

// A themed window whose animations end at once, so a state shows fully as
// soon as it is entered.
class ControlWindow final : public QWidget {
public:
    explicit ControlWindow(ui::kit::ThemeMode mode = ui::kit::ThemeMode::light)
    {
        scope = new ui::kit::ThemeScope(this, controlTheme(mode));
        scope->setReducedMotion(true);
    }

    // Shown and active, so that focus moves and focus events arrive.
    bool showActive()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    ui::kit::ThemeScope *scope;
};

inline QColor pixelOf(QWidget &widget, QPoint point)
{
    return widget.grab().toImage().pixelColor(point);
}

// Moves the pointer onto (or off) a widget the way the window system tells it.
inline void hover(QWidget *widget, bool inside, QPoint at = {2, 2})
{
    if (inside) {
        const QPointF point(at);
        QEnterEvent enter {point, point, widget->mapToGlobal(point)};
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave {QEvent::Leave};
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace vantrel::test
