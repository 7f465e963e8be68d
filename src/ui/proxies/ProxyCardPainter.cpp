/*
 * Draws one proxy card into a given box: background, focus ring, name, detail line, delay
 * indicator and pin mark. rows() splits the box into lines, and both paint() and indicatorRect()
 * build on it, so the place a click is tested against matches the place drawn. Laid-out names and
 * measured delay widths are cached between frames. Fonts and heights are read once in the
 * constructor, so a painter serves a single theme and has to be replaced when that changes.
 */
#include "ui/proxies/ProxyCardPainter.h"

#include "i18n/AppLocalizations.h"
#include "ui/kit/EmojiText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/proxies/ProxyMetrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::proxies {

namespace {

// Past this many laid-out names the cache starts again: a scroll through a
// long group would otherwise keep every name it passed.
constexpr int kLayoutCacheLimit = 600;
// The share of a change the old indicator takes to fade out, and the scale
// the new one starts from, as in the kit's fade-through switch.
constexpr double kOutShare = 0.35;
constexpr double kStartScale = 0.92;
constexpr double kRingStroke = 2;
// The side of the check on a pinned card.
constexpr double kPinIcon = 12;
// Past this many measured delay texts the width cache starts again.
constexpr int kDelayWidthLimit = 256;

// The fonts the painter's lines are drawn in.
enum FontSlot : int { detailFont, delayFont, indicatorIconFont, pinIconFont, nameFont };

const QString &ellipsis()
{
    static const QString text(QChar(0x2026));
    return text;
}

} // namespace

struct ProxyCardPainter::Name {
    QTextLayout layout;
    // The text goes on past the last line shown, which then ends in an ellipsis.
    bool cut = false;
};

QColor ProxyCardPainter::green()
{
    return QColor(0xFF4CAF50);
}

QColor ProxyCardPainter::amber()
{
    return QColor(0xFFC57F0A);
}

QColor ProxyCardPainter::red()
{
    return QColor(0xFFF44336);
}

// Members are initialised in their order of declaration, so m_nameFont has to be declared before
// m_ellipsisWidth, which is measured with it.
ProxyCardPainter::ProxyCardPainter(const kit::Theme &theme, kit::Measure &measure)
    : m_theme(theme)
    , m_card(kit::cardStyle(theme))
    , m_bodyMedium(measure.bodyMediumHeight())
    , m_bodySmall(measure.bodySmallHeight())
    , m_labelSmall(measure.labelSmallHeight())
    , m_nameFont(theme.text[kit::TextRole::bodyMedium].font())
    , m_delayFont(theme.text[kit::TextRole::labelSmall].font())
    , m_ellipsisWidth(QFontMetricsF(m_nameFont).horizontalAdvance(ellipsis()))
{
    m_lines.setFont(detailFont, theme.text[kit::TextRole::bodySmall].font());
    m_lines.setFont(delayFont, m_delayFont);
    m_lines.setFont(indicatorIconFont, kit::iconFont(kit::IconVariant::filled, m_labelSmall));
    m_lines.setFont(pinIconFont, kit::iconFont(kit::IconVariant::filled, kPinIcon));
    m_lines.setFont(nameFont, m_nameFont);
}

ProxyCardPainter::~ProxyCardPainter() = default;

// Empty for no delay and for 0, which are drawn as an icon and a ring; a negative delay gives the
// localized timeout text, and 87 gives "87 ms".
QString ProxyCardPainter::delayText(std::optional<qint64> delay)
{
    if (!delay || *delay == 0) {
        return {};
    }
    if (*delay < 0) {
        return i18n::appLocalizations().delayTimeout();
    }
    return QString::number(*delay) + QStringLiteral(" ms");
}

QColor ProxyCardPainter::delayColor(qint64 delay)
{
    if (delay < 0) {
        return red();
    }
    // The limit itself is already amber.
    return delay < kAmberFrom ? green() : amber();
}

// Stacks the rows from the top of the box. The name keeps its full number of lines even when the
// text is shorter, so details and indicators line up across cards of one type.
ProxyCardPainter::Rows ProxyCardPainter::rows(const QRectF &box, model::ProxyCardType cardType) const
{
    Rows rows;
    const double left = box.left() + ProxyMetrics::kCardPadding;
    const double width = std::max(0.0, box.width() - 2 * ProxyMetrics::kCardPadding);
    double y = box.top() + ProxyMetrics::kCardRoom / 2;
    rows.nameLines = cardType == model::ProxyCardType::min ? 1 : 2;
    rows.name = QRectF(left, y, width, rows.nameLines * m_bodyMedium);
    y += rows.name.height() + 8;
    rows.detail = QRectF(left, y, width, m_bodySmall);
    if (cardType == model::ProxyCardType::expand) {
        y += m_bodySmall + 6;
        rows.indicatorRow = QRectF(left, y, width, m_labelSmall);
    } else {
        // The indicator shares the detail row and is centred on it: heights of 20 and 16 move it
        // down by 2.
        rows.indicatorRow = QRectF(left, y + (m_bodySmall - m_labelSmall) / 2, width, m_labelSmall);
    }
    return rows;
}

// The area the indicator covers: a square for the icon or ring, otherwise the text's width plus
// one pixel, at most the whole row. It sits on the left in expanded cards and on the right in the
// others.
QRectF ProxyCardPainter::indicatorRect(
    const QRectF &box, model::ProxyCardType cardType, std::optional<qint64> delay) const
{
    const QRectF row = rows(box, cardType).indicatorRow;
    const QString text = delayText(delay);
    double width = m_labelSmall;
    if (!text.isEmpty()) {
        width = std::min(row.width(), delayWidth(text) + 1);
    }
    if (cardType == model::ProxyCardType::expand) {
        return QRectF(row.left(), row.top(), width, row.height());
    }
    return QRectF(row.right() - width, row.top(), width, row.height());
}

double ProxyCardPainter::delayWidth(const QString &text) const
{
    if (const auto found = m_delayWidths.constFind(text); found != m_delayWidths.constEnd()) {
        return *found;
    }
    if (m_delayWidths.size() > kDelayWidthLimit) {
        m_delayWidths.clear();
    }
    const double width = QFontMetricsF(m_delayFont).horizontalAdvance(text);
    m_delayWidths.insert(text, width);
    return width;
}

// Returns a reference into the cache, valid only until the cache is cleared, which a later call
// with a new name can do. Callers should finish with it before asking for another.
const ProxyCardPainter::Name &ProxyCardPainter::nameLayout(const QString &name, double width, int maxLines)
{
    // Width and line count belong to the key because they decide where the text wraps; a resized
    // card therefore gets a new layout.
    const NameKey key {name, width, maxLines};
    if (auto found = m_layouts.constFind(key); found != m_layouts.constEnd()) {
        return **found;
    }
    if (m_layouts.size() > kLayoutCacheLimit) {
        m_layouts.clear();
    }
    const kit::TextStyle &style = m_theme.text[kit::TextRole::bodyMedium];
    QList<QTextLayout::FormatRange> formats;
    QString joined;
    QTextCharFormat emoji;
    QFont emojiFont = style.font();
    emojiFont.setFamilies({QString::fromLatin1(kit::kEmojiFamily)});
    emoji.setFont(emojiFont);
    for (const kit::EmojiSegment &segment : kit::emojiSegmentCache().segments(name)) {
        if (segment.emoji) {
            // The range starts at the length joined so far, counted in UTF-16 units: an emoji of 4
            // units after "Node " starts at 5 with length 4. The segment must be appended after
            // this, not before.
            formats.append({static_cast<int>(joined.size()), static_cast<int>(segment.text.size()), emoji});
        }
        joined += segment.text;
    }
    // One character for one, so the emoji ranges collected above still fit.
    joined.replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto made = std::make_shared<Name>();
    QTextLayout &layout = made->layout;
    layout.setText(joined);
    layout.setFont(style.font());
    layout.setFormats(formats);
    QTextOption option;
    // Lets a long name without spaces break inside a word instead of running out of the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (int lines = 0; lines < maxLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // Centres each line in the style's line height, so a line made taller by an emoji does not
        // push the next one down: a height of 16 in 20 starts 2 lower.
        line.setPosition(QPointF(0, y + (style.lineHeight - line.height()) / 2));
        y += style.lineHeight;
    }
    layout.endLayout();
    if (const int lines = layout.lineCount(); lines > 0) {
        const QTextLine last = layout.lineAt(lines - 1);
        // Cut if text is left after the last line, such as 40 characters with the lines ending at
        // 30, or if that line is itself wider than the card.
        made->cut
            = last.textStart() + last.textLength() < layout.text().size() || last.naturalTextWidth() > width;
    }
    m_layouts.insert(key, made);
    return *made;
}

void ProxyCardPainter::paintName(
    QPainter &painter, const QRectF &box, const QString &name, int maxLines, QColor colour)
{
    const Name &shown = nameLayout(name, box.width(), maxLines);
    const QTextLayout &layout = shown.layout;
    const int lines = layout.lineCount();
    if (lines == 0) {
        return;
    }
    painter.save();
    painter.setClipRect(box);
    painter.setPen(colour);
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (i != lines - 1 || !shown.cut) {
            line.draw(&painter, box.topLeft());
            continue;
        }
        // The last line ends in an ellipsis: drawn clipped short of it.
        const double room = box.width() - m_ellipsisWidth;
        painter.save();
        // This replaces the clip set above instead of narrowing it. The restore after the draw
        // brings the box clip back, without which the ellipsis would be cut away.
        painter.setClipRect(QRectF(box.left(), box.top() + line.y(), std::max(0.0, room), line.height()));
        line.draw(&painter, box.topLeft());
        painter.restore();
        // The ellipsis follows the text directly if that is short. In a box of 100 with an
        // ellipsis of 10, a line of 70 puts it at 70 and a line of 120 at 90.
        const double end = std::min(line.naturalTextWidth(), std::max(0.0, room));
        m_lines.paintAt(painter, QPointF(box.left() + end, box.top() + line.y() + line.ascent()), nameFont,
            ellipsis(), colour);
    }
    painter.restore();
}

// Draws one of three things: a bolt for no delay, a turning arc for 0, and otherwise the delay as
// text. delayColor is reached only in the last case, so it never sees 0.
void ProxyCardPainter::paintIndicator(QPainter &painter, const QRectF &row, model::ProxyCardType cardType,
    std::optional<qint64> delay, double phase, QColor idle)
{
    const Qt::Alignment align
        = (cardType == model::ProxyCardType::expand ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    const double side = m_labelSmall;
    const QRectF square(
        cardType == model::ProxyCardType::expand ? row.left() : row.right() - side, row.top(), side, side);
    if (!delay) {
        m_lines.paint(
            painter, square, indicatorIconFont, QStringLiteral("bolt"), idle, Qt::AlignCenter, false);
        return;
    }
    if (*delay == 0) {
        // Half the stroke lies outside the arc's path, so the path moves in by that half plus one
        // pixel to stay within the square.
        const double inset = kRingStroke / 2 + 1;
        const QRectF ring = square.adjusted(inset, inset, -inset, -inset);
        painter.save();
        painter.setPen(QPen(m_theme.color(colour::Role::primary), kRingStroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // A quarter-and-a-bit arc going round: Qt angles are in 1/16 degree.
        const int start = static_cast<int>(-phase * 360 * 16);
        // Positive angles run counter-clockwise in Qt, so the negated phase turns the arc
        // clockwise: 0.25 gives -1440, a quarter turn.
        painter.drawArc(ring, start, 100 * 16);
        painter.restore();
        return;
    }
    // A colour set in the theme's text style wins over the one chosen by delay.
    m_lines.paint(painter, row, delayFont, delayText(delay),
        m_theme.text[kit::TextRole::labelSmall].color.value_or(delayColor(*delay)), align, true);
}

// Draws from back to front; the pin mark comes last and so lies over whatever is in its corner.
void ProxyCardPainter::paint(QPainter &painter, const QRectF &box, model::ProxyCardType cardType,
    const ProxyCardContent &content, const ProxyCardFrame &frame)
{
    const kit::CardLook &look = m_card.look(model::CommonCardType::plain, content.selected, frame.state);
    m_chrome.paint(painter, box, look, m_card.radius, m_card.borderWidth);
    if (frame.keyboardFocus) {
        kit::paintFocusRing(painter, box, m_card.radius, m_card.focusRing);
    }

    const Rows at = rows(box, cardType);
    paintName(painter, at.name, content.name, at.nameLines, look.foreground);
    QColor faded = look.foreground;
    faded.setAlphaF(faded.alphaF() * 0.8);
    QRectF detail = at.detail;
    if (cardType != model::ProxyCardType::expand) {
        // The type shares its row with the indicator on the right.
        detail.setRight(indicatorRect(box, cardType, content.delay).left() - 8);
    }
    m_lines.paint(painter, detail, detailFont, content.detail,
        m_theme.text[kit::TextRole::bodySmall].color.value_or(faded), Qt::AlignLeft | Qt::AlignVCenter, true);

    // A finished fade, or one whose old and new values are equal, needs a single indicator.
    // Otherwise both are drawn, the old one first.
    if (frame.change >= 1 || frame.previousDelay == content.delay) {
        paintIndicator(painter, at.indicatorRow, cardType, content.delay, frame.spinnerPhase, faded);
    } else {
        const double t = std::clamp(frame.change, 0.0, 1.0);
        // The old indicator is gone before the new one appears: at t = 0.35 both are at opacity 0,
        // and at t = 0.675 the new one is halfway through its curve's input.
        const double out
            = 1.0 - kit::motion::standardAccelerate().valueForProgress(std::min(1.0, t / kOutShare));
        const double in = kit::motion::standardDecelerate().valueForProgress(
            std::clamp((t - kOutShare) / (1.0 - kOutShare), 0.0, 1.0));
        painter.save();
        painter.setOpacity(out);
        paintIndicator(painter, at.indicatorRow, cardType, frame.previousDelay, frame.spinnerPhase, faded);
        painter.restore();
        painter.save();
        painter.setOpacity(in);
        const QRectF incoming = indicatorRect(box, cardType, content.delay);
        const double scale = kStartScale + (1.0 - kStartScale) * in;
        // Scales around the centre of the new indicator; without the two shifts it would grow from
        // the painter's origin and slide across the card. Halfway in, the scale is 0.92 + 0.08 *
        // 0.5 = 0.96.
        painter.translate(incoming.center());
        painter.scale(scale, scale);
        painter.translate(-incoming.center());
        paintIndicator(painter, at.indicatorRow, cardType, content.delay, frame.spinnerPhase, faded);
        painter.restore();
    }

    if (content.pinned) {
        const double side = kPinIcon + 4;
        // The disc is 16 wide and 8 from the top and right edges: a box ending at 300 puts its
        // left edge at 276. The inset of 2 below leaves the 12 that the check is sized for.
        const QRectF disc(box.right() - 8 - side, box.top() + 8, side, side);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_theme.color(colour::Role::secondaryContainer));
        painter.drawEllipse(disc);
        painter.restore();
        m_lines.paint(painter, disc.adjusted(2, 2, -2, -2), pinIconFont, QStringLiteral("check"),
            m_theme.color(colour::Role::onSecondaryContainer), Qt::AlignCenter, false);
    }
}

} // namespace vantrel::ui::proxies
