#pragma once

#include "ui/kit/lists/CardStyle.h"

#include <QCache>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace vantrel::ui::proxies {

// The fill and border of rounded cards, each drawn once per look, size and
// place on the device's pixel grid and then copied: a list scrolling through
// thousands of cards would otherwise fill and stroke every outline again each
// frame. The look is part of the key, so a card whose state, selection or
// theme changed finds a new picture rather than an old one.
class CardChromeCache final {
public:
    // At most this many bytes of pictures are kept; the least recently used go first.
    static constexpr qsizetype kMaxBytes = 24 << 20;

    CardChromeCache();

    void paint(
        QPainter &painter, const QRectF &box, const kit::CardLook &look, double radius, double borderWidth);
    // The pictures kept now.
    qsizetype count() const { return m_pictures.count(); }

    // What a kept picture holds, drawn straight: with `painter` at the
    // picture's own grid it is the picture.
    static void paintDirect(
        QPainter &painter, const QRectF &box, const kit::CardLook &look, double radius, double borderWidth);

    struct Key {
        QRgb background;
        QRgb border;
        bool bordered;
        // Logical size, device scale and the box's place within a device
        // pixel: the antialiased edge depends on all of them.
        double width;
        double height;
        double scale;
        double fractionX;
        double fractionY;
        double radius;
        double borderWidth;

        bool operator==(const Key &) const = default;
    };

private:
    struct Picture {
        QPixmap fill;
        QPixmap border;
        // Where the border has pixels, in the picture's own coordinates.
        QList<QRect> strips;
    };

    QCache<Key, Picture> m_pictures;
};

size_t qHash(const CardChromeCache::Key &key, size_t seed = 0);

// Single lines of text laid out once per text, font, width and direction,
// drawn where and as QPainter::drawText would draw them in a box: shaping
// the same names, types and delays again on every frame was a sixth of a
// scrolling frame. The text itself is part of the key, so a changed name,
// delay or language finds a new line.
class TextLineCache final {
public:
    static constexpr qsizetype kMaxLines = 800;

    TextLineCache();

    // The font drawn as `slot` from now on; the lines of the old font go.
    void setFont(int slot, const QFont &font);
    // Draws `text` in one line in `box`, cut with an ellipsis when
    // `elide` and it does not fit.
    void paint(QPainter &painter, const QRectF &box, int slot, const QString &text, QColor colour,
        Qt::Alignment alignment, bool elide);
    // Draws `text` with its baseline starting at `origin`, as
    // QPainter::drawText(QPointF, QString) would.
    void paintAt(QPainter &painter, const QPointF &origin, int slot, const QString &text, QColor colour);
    qsizetype count() const { return m_lines.count(); }

    struct Key {
        QString text;
        // The room the text was cut for; 0 when it is never cut.
        double width;
        int slot;
        int direction;
        // The device's resolution: the font is resolved for it.
        int dpi;
        double scale;

        bool operator==(const Key &) const = default;
    };

private:
    struct Line;
    Line *line(QPainter &painter, const QRectF &box, int slot, const QString &text, bool elide);

    struct Line {
        QTextLayout layout;
        double naturalWidth = 0;
        double advance = 0;
        double height = 0;
        double ascent = 0;
    };

    QList<QFont> m_fonts;
    QCache<Key, Line> m_lines;
};

size_t qHash(const TextLineCache::Key &key, size_t seed = 0);

} // namespace vantrel::ui::proxies
