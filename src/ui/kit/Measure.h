#pragma once

#include "ui/kit/TextStyle.h"

#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::ui::kit {

// The size a text takes laid out on an unbounded width in the style as it
// stands: the widest line, and one style line height per line.
QSizeF layOutText(const QString &text, const TextStyle &style, std::optional<int> maxLines = std::nullopt,
    Qt::LayoutDirection direction = Qt::LeftToRight);

// The lines of a text at this width: broken at word boundaries where it can, anywhere inside a
// word too long for a line; the spaces a break falls on are dropped. With `maxLines`, the last
// line holds the rest, cut with an ellipsis where it no longer fits.
QStringList wrapText(
    QString text, const QFont &font, double width, std::optional<int> maxLines = std::nullopt);

// Lays texts out off screen. Fixed-height lists size their rows from the
// one-line heights, which are laid out once per instance and then cost one
// lookup; a new theme or text scale brings a new instance.
class Measure final {
public:
    // `textTheme` unscaled; the factor is clamped like the user's setting.
    Measure(TextTheme textTheme, double textScaleFactor);

    double textScaleFactor() const { return m_factor; }

    // The size the text takes on an unbounded width at this instance's
    // scale: the widest line, and the lines' height. Not cached.
    QSizeF computeTextSize(const QString &text, const TextStyle &style,
        std::optional<int> maxLines = std::nullopt, Qt::LayoutDirection direction = Qt::LeftToRight);

    double labelSmallHeight();
    double bodySmallHeight();
    double bodyMediumHeight();
    double titleSmallHeight();
    double titleMediumHeight();

    // How many texts this instance has laid out; the cache shows in it.
    int layoutCount() const { return m_layoutCount; }

private:
    double lineHeight(const QString &key, TextRole role);

    TextTheme m_textTheme;
    double m_factor;
    QHash<QString, double> m_cache;
    int m_layoutCount = 0;
};

} // namespace vantrel::ui::kit
