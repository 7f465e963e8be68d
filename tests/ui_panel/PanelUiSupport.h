#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeScope.h"

#include <QTest>
#include <QWidget>

namespace vantrel::ui::panel::test {

inline kit::Theme panelTheme(kit::ThemeMode mode)
{
    const auto generated
        = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, mode != kit::ThemeMode::light);
    return kit::buildClientTheme(generated, mode, 1.0);
}

// A themed window whose animations end at once.
class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(kit::ThemeMode mode = kit::ThemeMode::light)
    {
        scope = new kit::ThemeScope(this, panelTheme(mode));
        scope->setReducedMotion(true);
    }

    // Fills the window with a colour of the theme and gives plain labels its text colour, so a
    // screenshot shows the parts as they sit on a page.
    void fill(kit::ThemeMode mode, colour::Role background = colour::Role::surface)
    {
        const kit::Theme theme = panelTheme(mode);
        setAutoFillBackground(true);
        QPalette shades = palette();
        shades.setColor(QPalette::Window, theme.color(background));
        shades.setColor(QPalette::WindowText, theme.color(colour::Role::onSurface));
        setPalette(shades);
    }

    bool showActive()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    kit::ThemeScope *scope;
};

} // namespace vantrel::ui::panel::test
