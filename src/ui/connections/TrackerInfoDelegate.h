#pragma once

#include "async/Clock.h"
#include "model/CommonRecords.h"
#include "ui/kit/TextStyle.h"

#include <QList>
#include <QRectF>
#include <QStyledItemDelegate>

#include <optional>

namespace vantrel::ui::kit {
struct Theme;
}

namespace vantrel::ui::connections {

// Where a press on a connection's row landed.
struct TrackerHit {
    enum class Kind { row, chip, close };
    Kind kind = Kind::row;
    // The chain name of a chip.
    QString keyword;
};

// The geometry of one row: the description, the source line, the chip line
// (chips cut at the row's end) and the close button when the row has one.
struct TrackerRowLayout {
    QRectF description;
    QRectF sourceLine;
    QRectF chipLine;
    QList<QRectF> chips;
    // The part of the chip line the chips may take.
    QRectF chipArea;
    std::optional<QRectF> close;
};

// Paints a connection or request as a list row: the address in body-large
// text, the age, process and traffic under it, and the chain chips. Every
// row has the same height, taken once per theme from the text measures, so
// the list lays out 10,000 rows without measuring them.
class TrackerInfoDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrackerInfoDelegate)

public:
    TrackerInfoDelegate(async::Clock &clock, bool closable, QObject *parent = nullptr);

    // The chip line's height: one body-small line and 20.
    static double subTitleHeight(const kit::Theme &theme, double bodySmallHeight);
    int rowHeight(const QWidget *view) const;
    TrackerRowLayout layout(const QWidget *view, const QRect &rect, const model::TrackerInfo &info) const;
    TrackerHit hitTest(
        const QWidget *view, const QRect &rect, const model::TrackerInfo &info, const QPoint &pos) const;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    struct Lines {
        double large = 0;
        double medium = 0;
        double small = 0;
    };

private:
    Lines lineHeightsOf(const QWidget *view) const;

    async::Clock &m_clock;
    mutable std::optional<Lines> m_lines;
    mutable kit::TextStyle m_linesStyle;
    bool m_closable;
};

} // namespace vantrel::ui::connections
