#pragma once

#include "model/CommonRecords.h"
#include "ui/kit/TextStyle.h"

#include <QAbstractListModel>
#include <QHash>
#include <QRectF>
#include <QStyledItemDelegate>

#include <vector>

namespace vantrel::ui::kit {
struct Theme;
}

namespace vantrel::ui::logs {

// The log lines a list shows, newest first. New lines that arrive on top
// are inserted and lines that fall off the bounded history are removed, so
// the view keeps its place; any other change (a new filter) lays the list
// out afresh.
class LogModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogModel)

public:
    explicit LogModel(QObject *parent = nullptr);

    // `rows` oldest first, as the history holds them.
    void setLogs(const std::vector<model::Log> &rows);
    const model::Log &log(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<model::Log> m_rows;
};

// The colour of a level's text: grey for debug and silent, the text colour
// for info, a darkened orange for warnings, red for errors.
QColor logLevelColour(model::LogLevel level, const kit::Theme &theme);

// Paints one log line as a list row: the payload in the level's colour,
// wrapped, and under it the level chip and the time.
class LogItem final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogItem)

public:
    struct Layout {
        QRectF payload;
        QRectF chip;
        QRectF time;
    };

    explicit LogItem(QObject *parent = nullptr);

    Layout layout(const QWidget *view, const QRect &rect, const model::Log &log) const;
    // The level's name when the point is on the level chip, else empty.
    QString chipAt(const QWidget *view, const QRect &rect, const model::Log &log, const QPoint &pos) const;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    double payloadHeight(const QString &payload, const kit::TextStyle &style, double width) const;

    // Wrapped heights per payload at one width and type; the list asks for every row's.
    mutable QHash<QString, double> m_heights;
    mutable double m_heightsWidth = -1;
    mutable kit::TextStyle m_heightsStyle;
};

} // namespace vantrel::ui::logs
