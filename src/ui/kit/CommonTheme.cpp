/*
 * Computes theme colours on first request and keeps them by name, working from its own copy of the
 * theme.
 */
#include "ui/kit/CommonTheme.h"

#include "ui/kit/Colors.h"

namespace vantrel::ui::kit {

CommonTheme::CommonTheme(const Theme &theme)
    : m_theme(theme)
    , m_textScaleFactor(theme.textScale)
{
}

// Each colour needs a key of its own, since a shared key would return whichever was computed
// first. An invalid entry counts as missing and is computed again.
template <typename Compute> QColor CommonTheme::cached(const QString &key, Compute compute)
{
    auto it = m_cache.find(key);
    if (it == m_cache.end() || !it->isValid()) {
        it = m_cache.insert(key, compute());
    }
    return *it;
}

QColor CommonTheme::darken3PrimaryContainer()
{
    return cached(QStringLiteral("darken3PrimaryContainer"),
        [this] { return blendDarken(m_theme.color(colour::Role::primaryContainer), m_theme.dark(), 0.3); });
}

QColor CommonTheme::darken2SecondaryContainer()
{
    return cached(QStringLiteral("darken2SecondaryContainer"),
        [this] { return blendDarken(m_theme.color(colour::Role::secondaryContainer), m_theme.dark(), 0.2); });
}

} // namespace vantrel::ui::kit
