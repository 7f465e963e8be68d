#include "ui/kit/Measure.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace vantrel::ui::kit {

Measure::Measure(TextTheme textTheme, double textScaleFactor)
    : m_textTheme(std::move(textTheme))
    , m_factor(clampTextScale(textScaleFactor))
{
}

QStringList wrapText(QString text, const QFont &font, double width, std::optional<int> maxLines)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    width = std::max(1.0, width);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (maxLines && lines.size() == std::max(1, *maxLines) - 1) {
            lines << QFontMetricsF(font).elidedText(
                text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        QString shown = text.mid(line.textStart(), line.textLength());
        while (!shown.isEmpty() && shown.back().isSpace()) {
            shown.chop(1);
        }
        lines << shown;
    }
    layout.endLayout();
    return lines;
}

QSizeF layOutText(
    const QString &text, const TextStyle &style, std::optional<int> maxLines, Qt::LayoutDirection direction)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, style.font());
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double width = 0;
    double height = 0;
    int lines = 0;
    while (!maxLines || lines < *maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(1e6);
        width = std::max(width, line.naturalTextWidth());
        // The style's line height wins over the font's, as it does when painted.
        height += style.lineHeight > 0 ? style.lineHeight : line.height();
        ++lines;
    }
    layout.endLayout();
    return {width, height};
}

QSizeF Measure::computeTextSize(
    const QString &text, const TextStyle &style, std::optional<int> maxLines, Qt::LayoutDirection direction)
{
    ++m_layoutCount;
    return layOutText(text, style.scaled(m_factor), maxLines, direction);
}

double Measure::lineHeight(const QString &key, TextRole role)
{
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd()) {
        return *it;
    }
    const double height = computeTextSize(QStringLiteral("X"), m_textTheme[role]).height();
    m_cache.insert(key, height);
    return height;
}

double Measure::labelSmallHeight()
{
    return lineHeight(QStringLiteral("labelSmallHeight"), TextRole::labelSmall);
}
double Measure::bodySmallHeight()
{
    return lineHeight(QStringLiteral("bodySmallHeight"), TextRole::bodySmall);
}
double Measure::bodyMediumHeight()
{
    return lineHeight(QStringLiteral("bodyMediumHeight"), TextRole::bodyMedium);
}
double Measure::titleSmallHeight()
{
    return lineHeight(QStringLiteral("titleSmallHeight"), TextRole::titleSmall);
}
double Measure::titleMediumHeight()
{
    return lineHeight(QStringLiteral("titleMediumHeight"), TextRole::titleMedium);
}

} // namespace vantrel::ui::kit
