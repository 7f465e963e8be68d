#pragma once

#include "ui/kit/Theme.h"

#include <QColor>
#include <QHash>
#include <QString>

namespace vantrel::ui::kit {

// Derived colours of one theme, each computed on first use and then served
// from the cache. A new theme brings a new instance, so an entry never
// outlives the theme it came from.
class CommonTheme final {
public:
    explicit CommonTheme(const Theme &theme);

    double textScaleFactor() const { return m_textScaleFactor; }

    QColor darken3PrimaryContainer();
    QColor darken2SecondaryContainer();

private:
    template <typename Compute> QColor cached(const QString &key, Compute compute);

    Theme m_theme;
    double m_textScaleFactor;
    QHash<QString, QColor> m_cache;
};

} // namespace vantrel::ui::kit
