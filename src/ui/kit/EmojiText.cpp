/*
 * Shows text whose emoji are set in their own font family while the rest keeps the style's font.
 * splitEmoji cuts the text into plain and emoji runs, and a shared cache keeps recent results
 * because sizing and painting both need them. layOut joins the runs again, formats the emoji
 * ranges and breaks the text into lines. sizeHint calls it with a practically unlimited width,
 * paintEvent with the real one, so the two may count different lines.
 */
#include "ui/kit/EmojiText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

// An emoji sequence: a flag (two regional indicators), a subdivision flag
// (black flag and tag letters), a keycap, or pictographs with their
// presentation selector and skin tone, joined by zero-width joiners.
const QRegularExpression &emojiPattern()
{
    // The order of the alternatives matters: the black flag is itself a pictograph, so the
    // subdivision form must be tried before the pictograph form, which would take the flag and
    // leave its tag letters behind. A digit matches only with its keycap mark, so plain numbers
    // stay text.
    static const QRegularExpression pattern(
        QStringLiteral("[\\x{1F1E6}-\\x{1F1FF}]{2}"
                       "|\\x{1F3F4}[\\x{E0020}-\\x{E007E}]+\\x{E007F}"
                       "|[0-9#*]\\x{FE0F}?\\x{20E3}"
                       "|\\p{Extended_Pictographic}\\x{FE0F}?[\\x{1F3FB}-\\x{1F3FF}]?"
                       "(?:\\x{200D}\\p{Extended_Pictographic}\\x{FE0F}?[\\x{1F3FB}-\\x{1F3FF}]?)*"));
    return pattern;
}

} // namespace

QList<EmojiSegment> splitEmoji(const QString &text)
{
    QList<EmojiSegment> segments;
    qsizetype from = 0;
    auto it = emojiPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Adjacent emoji leave no gap, and no empty plain run is added. The runs joined in order
        // give the text back; an empty text gives no runs.
        if (match.capturedStart() > from) {
            segments.append({false, text.mid(from, match.capturedStart() - from)});
        }
        segments.append({true, match.captured()});
        from = match.capturedEnd();
    }
    if (from < text.size()) {
        segments.append({false, text.mid(from)});
    }
    return segments;
}

const QList<EmojiSegment> &EmojiSegmentCache::segments(const QString &text)
{
    if (auto found = m_index.find(text); found != m_index.end()) {
        // Moves the entry to the front as the most recently used. Splicing a list keeps its
        // iterators valid, so the index needs no update. The returned reference lasts only until a
        // later call evicts the entry.
        m_order.splice(m_order.begin(), m_order, found->second);
        return found->second->segments;
    }
    if (m_order.size() >= capacity) {
        // The index goes first, since its key is read from the entry about to be removed.
        m_index.erase(m_order.back().text);
        m_order.pop_back();
    }
    m_order.push_front(Entry {text, splitEmoji(text)});
    m_index.emplace(text, m_order.begin());
    return m_order.front().segments;
}

EmojiSegmentCache &emojiSegmentCache()
{
    static EmojiSegmentCache cache;
    return cache;
}

EmojiText::EmojiText(
    const QString &text, std::optional<TextStyle> style, int maxLines, Overflow overflow, QWidget *parent)
    : TextPart(text, std::move(style), parent)
    , m_maxLines(maxLines)
    , m_overflow(overflow)
{
}

namespace {

// Here lines counts only the lines that were placed; when cut is set, the layout holds one more
// without a position, so loops must stop at lines.
struct Laid {
    std::unique_ptr<QTextLayout> layout;
    int lines = 0;
    bool cut = false;
};

Laid layOut(const QString &text, const TextStyle &style, double width, int maxLines)
{
    QList<QTextLayout::FormatRange> formats;
    QString joined;
    QTextCharFormat emoji;
    QFont emojiFont = style.font();
    emojiFont.setFamilies({QString::fromLatin1(kEmojiFamily)});
    emoji.setFont(emojiFont);
    for (const EmojiSegment &segment : emojiSegmentCache().segments(text)) {
        if (segment.emoji) {
            // Positions count UTF-16 units in the joined text, so this comes before the run is
            // appended: in "Hi " followed by a two-unit emoji, the range starts at 3 and is 2
            // long.
            formats.append({static_cast<int>(joined.size()), static_cast<int>(segment.text.size()), emoji});
        }
        joined += segment.text;
    }
    Laid laid;
    // QTextLayout breaks lines at this separator, not at a newline. It swaps one unit for one, so
    // the format ranges still fit.
    joined.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid.layout = std::make_unique<QTextLayout>(joined, style.font());
    laid.layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid()) {
            break;
        }
        // The limit is tested only after another line was created, which proves that text is left
        // over. A limit of 0 or less means no limit.
        if (maxLines > 0 && laid.lines == maxLines) {
            laid.cut = true;
            break;
        }
        line.setLineWidth(width);
        // Centre the font's line in the style's line height.
        line.setPosition(QPointF(0, y + (style.lineHeight - line.height()) / 2));
        // Steps by the style's height, not the font's: with 20 and a font line of 16, the lines
        // sit at 2, 22 and 42.
        y += style.lineHeight;
        ++laid.lines;
    }
    laid.layout->endLayout();
    return laid;
}

} // namespace

QSize EmojiText::sizeHint() const
{
    const TextStyle style = effectiveStyle();
    // At this width, lines in practice end only at the text's own line breaks, so the hint is the
    // unwrapped size, still held to the line limit.
    const Laid unbounded = layOut(text(), style, 1e6, m_maxLines);
    double width = 0;
    for (int i = 0; i < unbounded.lines; ++i) {
        width = std::max(width, unbounded.layout->lineAt(i).naturalTextWidth());
    }
    return QSize(
        static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(unbounded.lines * style.lineHeight)));
}

void EmojiText::paintEvent(QPaintEvent *)
{
    const TextStyle style = effectiveStyle();
    const Laid laid = layOut(text(), style, width(), m_maxLines);
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setPen(style.color.value_or(palette().color(QPalette::WindowText)));
    const int last = laid.lines - 1;
    for (int i = 0; i < laid.lines; ++i) {
        const QTextLine line = laid.layout->lineAt(i);
        const bool elideHere = m_overflow == Overflow::ellipsis && i == last
            && (laid.cut || line.naturalTextWidth() > width());
        if (!elideHere) {
            line.draw(&painter, QPointF(0, 0));
            continue;
        }
        // The last visible line ends in an ellipsis: draw it clipped short
        // of the ellipsis' width, then the ellipsis.
        const QFontMetricsF metrics(style.font());
        const QString ellipsis(QChar(0x2026));
        // With a width of 100 and an ellipsis of 12, room is 88: a line of 60 gets its ellipsis at
        // 60, one of 95 at 88. Room is negative in a widget narrower than the ellipsis, hence the
        // clamps to 0 below.
        const double room = width() - metrics.horizontalAdvance(ellipsis);
        painter.save();
        painter.setClipRect(QRectF(0, line.y(), std::max(0.0, room), line.height()));
        line.draw(&painter, QPointF(0, 0));
        // The narrow clip must be gone before the ellipsis is drawn, as the ellipsis can lie
        // outside it.
        painter.restore();
        painter.setFont(style.font());
        const double end = std::min(line.naturalTextWidth(), std::max(0.0, room));
        painter.drawText(QPointF(end, line.y() + line.ascent()), ellipsis);
    }
}

} // namespace vantrel::ui::kit
