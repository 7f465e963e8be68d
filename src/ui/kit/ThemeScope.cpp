#include "ui/kit/ThemeScope.h"

#include "colour/ThemeSeed.h"
#include "ui/kit/ThemeOverride.h"

#include <QWidget>

namespace vantrel::ui::kit {

ThemeScope::ThemeScope(QWidget *window, Theme theme)
    : QObject(window)
    , m_theme(std::move(theme))
    , m_common(std::make_unique<CommonTheme>(m_theme))
    , m_measure(std::make_unique<Measure>(baseTextTheme(m_theme.text.bodyMedium().family), m_theme.textScale))
{
    setObjectName(QStringLiteral("themeScope"));
}

void ThemeScope::setTheme(Theme theme)
{
    if (theme == m_theme) {
        return;
    }
    m_theme = std::move(theme);
    m_common = std::make_unique<CommonTheme>(m_theme);
    m_measure = std::make_unique<Measure>(baseTextTheme(m_theme.text.bodyMedium().family), m_theme.textScale);
    emit themeChanged();
}

void ThemeScope::setReducedMotion(bool reduced)
{
    if (reduced == m_reducedMotion) {
        return;
    }
    m_reducedMotion = reduced;
    emit reducedMotionChanged(reduced);
}

ThemeScope *ThemeScope::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto *scope = w->findChild<ThemeScope *>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope;
        }
    }
    return nullptr;
}

const Theme &fallbackTheme()
{
    // The seed is the client's default theme colour.
    static const Theme theme = buildClientTheme(
        colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false), ThemeMode::light, 1.0);
    return theme;
}

const Theme &themeOf(const QWidget *widget)
{
    if (const ThemeOverride *overridden = ThemeOverride::of(widget)) {
        return overridden->theme();
    }
    if (const ThemeScope *scope = ThemeScope::of(widget)) {
        return scope->theme();
    }
    return fallbackTheme();
}

} // namespace vantrel::ui::kit
