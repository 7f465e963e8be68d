#include "ui/proxies/ProxyCardCache.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>
#include <QTextOption>

#include <cmath>
#include <memory>

namespace vantrel::ui::proxies {

namespace {

// Past this, coordinates are no place a card is drawn.
constexpr double kFarAway = 1 << 24;

// A coordinate as whole device pixels and the part of one beyond them.
void split(double value, int &whole, double &fraction)
{
    const double floor = std::floor(value);
    whole = static_cast<int>(floor);
    fraction = value - floor;
}

// The alignment QPainter::drawText uses after it has resolved the layout
// direction: left and right swap from right to left unless they are absolute.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask)) {
        alignment |= Qt::AlignLeft;
    }
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft) {
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        }
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

// Text the box layout of QPainter::drawText changes before it lays it out
// (line breaks, tabs, length variants) goes to drawText itself.
bool isPlain(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x9c || c == QChar::LineSeparator) {
            return false;
        }
    }
    return true;
}

} // namespace

size_t qHash(const CardChromeCache::Key &key, size_t seed)
{
    return qHashMulti(seed, key.background, key.border, key.bordered, key.width, key.height, key.scale,
        key.fractionX, key.fractionY, key.radius, key.borderWidth);
}

size_t qHash(const TextLineCache::Key &key, size_t seed)
{
    return qHashMulti(seed, key.text, key.width, key.slot, key.direction, key.dpi, key.scale);
}

CardChromeCache::CardChromeCache()
    : m_pictures(kMaxBytes)
{
}

void CardChromeCache::paintDirect(
    QPainter &painter, const QRectF &box, const kit::CardLook &look, double radius, double borderWidth)
{
    QPainterPath outline;
    outline.addRoundedRect(box, radius, radius);
    painter.fillPath(outline, look.background);
    if (look.border) {
        // Stroked twice as wide and clipped to the outline: the border lies
        // inside the card, as the widget cards draw it.
        painter.save();
        painter.setClipPath(outline);
        painter.setPen(QPen(*look.border, borderWidth * 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
        painter.restore();
    }
}

void CardChromeCache::paint(
    QPainter &painter, const QRectF &box, const kit::CardLook &look, double radius, double borderWidth)
{
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const QRectF mapped = device.mapRect(box);
    // A picture copies only to a grid that is the device's own, scaled the
    // same both ways, and onto what is beneath it as the fill would blend.
    if (box.isEmpty() || device.type() > QTransform::TxScale || scale <= 0
        || !qFuzzyCompare(scale, device.m22()) || painter.viewTransformEnabled() || painter.opacity() < 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || !painter.testRenderHint(QPainter::Antialiasing) || std::abs(mapped.left()) > kFarAway
        || std::abs(mapped.top()) > kFarAway || mapped.width() > kFarAway || mapped.height() > kFarAway) {
        paintDirect(painter, box, look, radius, borderWidth);
        return;
    }
    int left = 0;
    int top = 0;
    Key key {look.background.rgba(), look.border ? look.border->rgba() : 0, look.border.has_value(),
        box.width(), box.height(), scale, 0, 0, radius, borderWidth};
    split(mapped.left(), left, key.fractionX);
    split(mapped.top(), top, key.fractionY);

    const Picture *picture = m_pictures.object(key);
    if (!picture) {
        auto made = std::make_unique<Picture>();
        const QSize size(static_cast<int>(std::ceil(key.fractionX + mapped.width())),
            static_cast<int>(std::ceil(key.fractionY + mapped.height())));
        const QRectF local(0, 0, box.width(), box.height());
        auto draw = [&](const kit::CardLook &layer) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter onto(&image);
            onto.setRenderHints(painter.renderHints());
            onto.translate(key.fractionX, key.fractionY);
            onto.scale(scale, scale);
            paintDirect(onto, local, layer, radius, borderWidth);
            onto.end();
            return QPixmap::fromImage(std::move(image));
        };
        made->fill = draw(kit::CardLook {look.background, std::nullopt, look.foreground});
        qsizetype bytes = static_cast<qsizetype>(size.width()) * size.height() * 4;
        if (look.border) {
            // The border goes over the fill as it would be stroked over it,
            // not blended into it first: the pixels then come out the same.
            // It lies along the edges, so only those strips are copied.
            made->border = draw(kit::CardLook {Qt::transparent, look.border, look.foreground});
            bytes *= 2;
            const int across = std::min(size.height(),
                static_cast<int>(std::ceil(key.fractionY + std::max(radius, borderWidth * 2) * scale)) + 1);
            const int aside = std::min(size.width(),
                static_cast<int>(std::ceil(key.fractionX + std::max(radius, borderWidth * 2) * scale)) + 1);
            made->strips = {QRect(0, 0, size.width(), across),
                QRect(0, std::max(0, size.height() - across), size.width(), across),
                QRect(0, across, aside, std::max(0, size.height() - 2 * across)),
                QRect(std::max(0, size.width() - aside), across, aside,
                    std::max(0, size.height() - 2 * across))};
        }
        picture = made.get();
        if (!m_pictures.insert(key, made.release(), bytes)) {
            paintDirect(painter, box, look, radius, borderWidth);
            return;
        }
    }
    // The picture goes onto whole device pixels: everything between the
    // painter's own transform and the device is undone for the copy.
    painter.save();
    painter.setWorldTransform((painter.worldTransform().inverted() * device).inverted());
    painter.drawPixmap(QPoint(left, top), picture->fill);
    for (const QRect &strip : picture->strips) {
        if (!strip.isEmpty()) {
            painter.drawPixmap(strip.topLeft() + QPoint(left, top), picture->border, strip);
        }
    }
    painter.restore();
}

TextLineCache::TextLineCache()
    : m_lines(kMaxLines)
{
}

void TextLineCache::setFont(int slot, const QFont &font)
{
    if (slot >= m_fonts.size()) {
        m_fonts.resize(slot + 1);
    }
    m_fonts[slot] = font;
    const QList<Key> keys = m_lines.keys();
    for (const Key &key : keys) {
        if (key.slot == slot) {
            m_lines.remove(key);
        }
    }
}

TextLineCache::Line *TextLineCache::line(
    QPainter &painter, const QRectF &box, int slot, const QString &text, bool elide)
{
    const QFont &font = m_fonts[slot];
    const Qt::LayoutDirection direction = painter.layoutDirection();
    const QPaintDevice *device = painter.device();
    const Key key {text, elide ? box.width() : 0.0, slot, static_cast<int>(direction),
        device ? device->logicalDpiY() : 0, device ? device->devicePixelRatio() : 1.0};
    if (Line *kept = m_lines.object(key)) {
        return kept;
    }
    auto made = std::make_unique<Line>();
    const QString shown = elide ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()) : text;
    made->layout.setText(shown);
    // Trailing spaces shift right-to-left text by a width only drawText knows.
    const bool trailingSpace = direction == Qt::RightToLeft && !shown.isEmpty() && shown.back().isSpace();
    if (!shown.isEmpty() && isPlain(shown) && !trailingSpace) {
        // As QPainter::drawText lays out one line.
        made->layout.setFont(painter.device() ? QFont(font, painter.device()) : font);
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        made->layout.setTextOption(option);
        made->layout.setCacheEnabled(true);
        made->layout.beginLayout();
        QTextLine first = made->layout.createLine();
        first.setLineWidth(0x01000000);
        first.setPosition(QPointF(0, 0));
        made->layout.endLayout();
        made->naturalWidth = first.naturalTextWidth();
        made->advance = first.horizontalAdvance();
        // QTextLine::height() rounds up; drawText centres the unrounded height.
        made->height = first.ascent() + first.descent();
        made->ascent = first.ascent();
    }
    Line *line = made.get();
    return m_lines.insert(key, made.release()) ? line : nullptr;
}

void TextLineCache::paintAt(
    QPainter &painter, const QPointF &origin, int slot, const QString &text, QColor colour)
{
    if (text.isEmpty() || slot < 0 || slot >= m_fonts.size()) {
        return;
    }
    const Line *line = this->line(painter, QRectF(), slot, text, false);
    if (!line) {
        return;
    }
    painter.save();
    painter.setPen(colour);
    if (line->layout.lineCount() == 0) {
        painter.setFont(m_fonts[slot]);
        painter.drawText(origin, text);
    } else {
        line->layout.lineAt(0).draw(&painter, QPointF(origin.x(), origin.y() - line->ascent));
    }
    painter.restore();
}

void TextLineCache::paint(QPainter &painter, const QRectF &box, int slot, const QString &text, QColor colour,
    Qt::Alignment alignment, bool elide)
{
    if (text.isEmpty() || slot < 0 || slot >= m_fonts.size()) {
        return;
    }
    const Line *line = this->line(painter, box, slot, text, elide);
    if (!line) {
        return;
    }
    if (line->layout.text().isEmpty()) {
        return;
    }
    painter.save();
    painter.setPen(colour);
    if (line->layout.lineCount() == 0) {
        painter.setFont(m_fonts[slot]);
        painter.drawText(box, static_cast<int>(alignment | Qt::TextSingleLine), line->layout.text());
        painter.restore();
        return;
    }
    alignment = visualAlignment(painter.layoutDirection(), alignment);
    double x = 0;
    double y = 0;
    double boundsX = 0;
    if (alignment & Qt::AlignBottom) {
        y = box.height() - line->height;
    } else if (alignment & Qt::AlignVCenter) {
        y = (box.height() - line->height) / 2;
    }
    if (alignment & Qt::AlignRight) {
        boundsX = box.width() - line->naturalWidth;
        x = box.width() - line->advance;
    } else if (alignment & Qt::AlignHCenter) {
        boundsX = (box.width() - line->naturalWidth) / 2;
        x = (box.width() - line->advance) / 2;
    }
    if (!box.contains(QRectF(box.left() + boundsX, box.top() + y, line->naturalWidth, line->height))) {
        painter.setClipRect(box, Qt::IntersectClip);
    }
    line->layout.lineAt(0).draw(&painter, QPointF(box.left() + x, box.top() + y));
    painter.restore();
}

} // namespace vantrel::ui::proxies
