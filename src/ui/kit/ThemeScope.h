#pragma once

#include "ui/kit/CommonTheme.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Theme.h"

#include <QObject>

#include <memory>

class QWidget;

namespace vantrel::ui::kit {

// Holds the theme of one window. Placed as a direct child of the window; a
// part finds it with of() and repaints on themeChanged, so a change of
// brightness, seed or text scale never re-creates widgets. Each new theme
// also brings a fresh CommonTheme and Measure, so no cached colour or height
// outlives the theme it was made from.
class ThemeScope final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeScope)

public:
    explicit ThemeScope(QWidget *window, Theme theme);

    const Theme &theme() const { return m_theme; }
    void setTheme(Theme theme);

    CommonTheme &common() { return *m_common; }
    Measure &measure() { return *m_measure; }

    // Reduced motion makes every kit duration zero; endless animations
    // (which no single duration ends) learn of a change from
    // reducedMotionChanged.
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);

    // The scope of the window the widget sits in, or null outside one.
    static ThemeScope *of(const QWidget *widget);

signals:
    void themeChanged();
    void reducedMotionChanged(bool reduced);

private:
    Theme m_theme;
    std::unique_ptr<CommonTheme> m_common;
    std::unique_ptr<Measure> m_measure;
    bool m_reducedMotion = false;
};

// The theme a part paints with: its scope's, or the default light theme when
// it is not (yet) inside a themed window.
const Theme &themeOf(const QWidget *widget);
const Theme &fallbackTheme();

} // namespace vantrel::ui::kit
