#pragma once

#include "ui_kit_navigation/NavigationTestSupport.h"

#include "colour/ColorScheme.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeScope.h"

#include <QEnterEvent>
#include <QString>

namespace vantrel::test {

inline ui::kit::Theme pageTheme(ui::kit::ThemeMode mode, double textScale = 1.0)
{
    const auto generated
        = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, mode != ui::kit::ThemeMode::light);
    return ui::kit::buildClientTheme(generated, mode, textScale);
}

inline QString modeText(ui::kit::ThemeMode mode)
{
    return mode == ui::kit::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
}

// Moves the pointer onto (or off) a widget the way the window system does.
inline void hoverOn(QWidget *widget, bool inside, QPoint at = {2, 2})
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
