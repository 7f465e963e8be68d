#pragma once

#include "ui/kit/Theme.h"

#include <QObject>

class QWidget;

namespace vantrel::ui::kit {

// Gives one subtree its own theme (a swatch previewing another colour)
// inside a window whose ThemeScope holds the theme of everything else.
// Placed as a direct child of the subtree's root; themeOf() asks it first.
class ThemeOverride final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeOverride)

public:
    ThemeOverride(QWidget *root, Theme theme);

    const Theme &theme() const { return m_theme; }
    void setTheme(Theme theme);

    // The nearest override above the widget (or on it), or null.
    static ThemeOverride *of(const QWidget *widget);

signals:
    void themeChanged();

private:
    Theme m_theme;
};

} // namespace vantrel::ui::kit
