#pragma once

#include "model/Enums.h"
#include "ui/kit/Theme.h"
#include "ui/kit/lists/CardStyle.h"
#include "ui/proxies/ProxyCardCache.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QHashFunctions>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace vantrel::ui::kit {
class Measure;
} // namespace vantrel::ui::kit

namespace vantrel::ui::proxies {

// What one card shows; all of it comes from the derived values of the card's
// proxy and group.
struct ProxyCardContent {
    QString name;
    // The description line of an expanded card, or the type of the smaller ones.
    QString detail;
    // Absent: never tested; 0: a test runs; below 0: failed.
    std::optional<qint64> delay;
    bool selected = false;
    // The user's pinned choice in a group the core chooses for.
    bool pinned = false;
};

// How the card is drawn this frame, beside what it shows.
struct ProxyCardFrame {
    kit::CardState state = kit::CardState::idle;
    bool keyboardFocus = false;
    // While the indicator changes: the value it changes from and the
    // progress of the change (1 when none runs).
    std::optional<qint64> previousDelay;
    double change = 1;
    // The turn of the progress ring, 0 to 1.
    double spinnerPhase = 0;
};

// Paints proxy cards in the look of the plain pressable card without a
// widget per card: the grid and the list paint hundreds from one painter.
// Built for one theme and one set of line heights; a new theme brings a new
// painter, and with it new pictures and lines. What a card shows is part of
// every key the painter keeps, so nothing kept outlives a change of it.
class ProxyCardPainter final {
public:
    static constexpr double kAmberFrom = 600;
    static QColor green();
    static QColor amber();
    static QColor red();

    ProxyCardPainter(const kit::Theme &theme, kit::Measure &measure);
    ProxyCardPainter(const ProxyCardPainter &) = delete;
    ProxyCardPainter &operator=(const ProxyCardPainter &) = delete;
    ~ProxyCardPainter();

    void paint(QPainter &painter, const QRectF &box, model::ProxyCardType cardType,
        const ProxyCardContent &content, const ProxyCardFrame &frame);

    // Where the delay indicator of a card in `box` sits: taps there test the
    // proxy again rather than choose it.
    QRectF indicatorRect(const QRectF &box, model::ProxyCardType cardType, std::optional<qint64> delay) const;
    // The text of a measured or failed delay, empty for the ring and the bolt.
    static QString delayText(std::optional<qint64> delay);
    static QColor delayColor(qint64 delay);

    const kit::CardStyle &cardStyle() const { return m_card; }
    // What is kept for the frames to come.
    qsizetype keptPictures() const { return m_chrome.count(); }
    qsizetype keptLines() const { return m_lines.count(); }

private:
    struct Rows {
        QRectF name;
        QRectF detail;
        QRectF indicatorRow;
        int nameLines = 2;
    };
    Rows rows(const QRectF &box, model::ProxyCardType cardType) const;
    void paintIndicator(QPainter &painter, const QRectF &row, model::ProxyCardType cardType,
        std::optional<qint64> delay, double phase, QColor idle);
    struct Name;
    void paintName(QPainter &painter, const QRectF &box, const QString &name, int maxLines, QColor colour);
    const Name &nameLayout(const QString &name, double width, int maxLines);
    double delayWidth(const QString &text) const;

    kit::Theme m_theme;
    kit::CardStyle m_card;
    double m_bodyMedium;
    double m_bodySmall;
    double m_labelSmall;
    QFont m_nameFont;
    QFont m_delayFont;
    double m_ellipsisWidth;
    CardChromeCache m_chrome;
    TextLineCache m_lines;
    struct NameKey {
        QString name;
        double width;
        int maxLines;

        bool operator==(const NameKey &) const = default;
        friend size_t qHash(const NameKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.name, key.width, key.maxLines);
        }
    };
    // Laid-out names of the cards in view; proxies' names repeat on every
    // repaint, and a layout with emoji runs is the costliest part of a card.
    QHash<NameKey, std::shared_ptr<Name>> m_layouts;
    // The width of each delay's text, which places the type beside it.
    mutable QHash<QString, double> m_delayWidths;
};

} // namespace vantrel::ui::proxies
