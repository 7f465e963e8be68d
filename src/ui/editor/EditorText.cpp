/*
 * Measures and paints a string in a font and colour that are looked up in the current theme at
 * each use, so nothing derived from the theme is cached. Wrapped text goes through layoutLines()
 * for both its height and its painting, which keeps the two in agreement; unwrapped text is one
 * line, elided to the width. Setters and theme changes ask for a new geometry as well as a
 * repaint.
 */
#include "ui/editor/EditorText.h"

#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::editor {

namespace {

// Lays the text out in lines of at most `width`, at most `maxLines` of them.
QList<QTextLine> layoutLines(QTextLayout &layout, double width, int maxLines)
{
    // The lines are handles into the layout, so the caller must keep it alive while using them.
    QList<QTextLine> lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    // A limit of 0 or less means no limit; the loop then ends when createLine() has no text left.
    while (maxLines <= 0 || lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width decides where the line breaks, so it must be set before the height is read.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines.append(line);
    }
    layout.endLayout();
    return lines;
}

} // namespace

EditorText::EditorText(StyleOf style, ColourOf colour, bool wrap, QWidget *parent)
    : QWidget(parent)
    , m_style(std::move(style))
    , m_colour(std::move(colour))
    , m_wrap(wrap)
    , m_listener(new kit::ThemeListener(this, [this] {
        // A new theme can change the font and with it the size, so a repaint alone is not enough.
        updateGeometry();
        update();
    }))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
}

void EditorText::setText(const QString &text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void EditorText::setMaxLines(int lines)
{
    m_maxLines = lines;
    updateGeometry();
    update();
}

QFont EditorText::font() const
{
    return m_style(m_listener->theme()).font();
}

int EditorText::heightForWidth(int width) const
{
    // This branch and sizeHint() call each other only in opposite modes, so they cannot recurse.
    if (!m_wrap) {
        return sizeHint().height();
    }
    QTextLayout layout(m_text, font());
    const QList<QTextLine> lines = layoutLines(layout, std::max(1, width), m_maxLines);
    double height = 0;
    for (const QTextLine &line : lines) {
        height += line.height();
    }
    // Rounded up so that a fraction of a pixel is not cut off, and never lower than one line of
    // the font.
    return std::max(static_cast<int>(std::ceil(height)), minimumSizeHint().height());
}

QSize EditorText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double lineHeight = std::max(metrics.height(), m_style(m_listener->theme()).lineHeight);
    if (m_wrap) {
        // A short text asks for its own width, a long one for 360 and the height that follows. An
        // advance of 100.2 becomes 101, plus 1 to spare, so 102.
        const int width = std::min(360, static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 1);
        return {width, heightForWidth(width)};
    }
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 1,
        static_cast<int>(std::ceil(lineHeight))};
}

QSize EditorText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    // Both modes can shrink almost to nothing in width, since the text wraps or is elided.
    return {m_wrap ? 0 : 1, static_cast<int>(std::ceil(metrics.height()))};
}

void EditorText::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_colour(theme));
    const QFont drawn = font();
    painter.setFont(drawn);
    if (!m_wrap) {
        const QFontMetricsF metrics(drawn);
        const QString shown = metrics.elidedText(m_text, Qt::ElideRight, width());
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        return;
    }
    QTextLayout layout(m_text, drawn);
    const QList<QTextLine> lines = layoutLines(layout, width(), m_maxLines);
    for (const QTextLine &line : lines) {
        // Each line already carries its vertical position from layoutLines(), so the origin stays
        // at zero.
        line.draw(&painter, QPointF(0, 0));
    }
}

} // namespace vantrel::ui::editor
