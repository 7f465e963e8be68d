/*
 * Feeds log lines to a list view and paints them. setLogs() compares the new history with the rows
 * held and reports the difference as row removals and insertions, or as a reset when the two do
 * not overlap. For a row, sizeHint(), paint() and chipAt() take their rectangles from layout(), so
 * the size given to the view, the pixels drawn and the area that answers a click agree. layout()
 * gets the payload's height from payloadHeight(), which caches it for the current width and text
 * style.
 */
#include "ui/logs/LogItem.h"

#include "ui/kit/Paint.h"
#include "ui/kit/Styles.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ListItemStyle.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::logs {

using colour::Role;

namespace {

constexpr double kSubtitleGap = 6;

// Shared by layout(), which measures the chip's text, and paint(), which draws it: with different
// fonts the text would not fit its chip.
kit::ChipStyle levelChipStyle(const kit::Theme &theme)
{
    kit::ChipStyle style = kit::chipStyle(theme);
    style.label = theme.text.bodySmall().withColor(theme.color(Role::onSurfaceVariant));
    return style;
}

// Lines of the payload at the style's line height; long words break anywhere.
int layOutPayload(QTextLayout &layout, const kit::TextStyle &style, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines * style.lineHeight + (style.lineHeight - line.height()) / 2));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString levelName(model::LogLevel level)
{
    return QString::fromStdString(model::enumName(level));
}

} // namespace

LogModel::LogModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Rows are kept newest first, so the history is reversed before it is compared. With c, b, a held
// and a history of b, c, d, next is d, c, b: the old top c is found at 1, two rows are kept, a is
// removed from the end and d is inserted at 0.
void LogModel::setLogs(const std::vector<model::Log> &rows)
{
    std::vector<model::Log> next(rows.rbegin(), rows.rend());
    if (next == m_rows) {
        return;
    }
    // Where the old top line sits now: the lines above it are new.
    const std::size_t oldCount = m_rows.size();
    // One past the size is out of reach for k, so it stands for no match. An empty old or new list
    // finds no match and ends in a reset too.
    std::size_t top = next.size() + 1;
    if (oldCount > 0) {
        for (std::size_t k = 0; k < next.size(); ++k) {
            const std::size_t n = std::min(oldCount, next.size() - k);
            if (std::equal(next.begin() + static_cast<std::ptrdiff_t>(k),
                    next.begin() + static_cast<std::ptrdiff_t>(k + n), m_rows.begin())) {
                top = k;
                break;
            }
        }
    }
    if (top > next.size()) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        return;
    }
    const std::size_t kept = std::min(oldCount, next.size() - top);
    // Removal comes first, while the row numbers are still those of the old list; after the
    // insertion they would be shifted by top.
    if (kept < oldCount) {
        beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(oldCount) - 1);
        m_rows.resize(kept);
        endRemoveRows();
    }
    if (top > 0) {
        beginInsertRows({}, 0, static_cast<int>(top) - 1);
        m_rows.insert(m_rows.begin(), next.begin(), next.begin() + static_cast<std::ptrdiff_t>(top));
        endInsertRows();
    }
}

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    // The row is checked here because log() indexes the vector unchecked.
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
        return {};
    }
    return log(index.row()).payload;
}

QColor logLevelColour(model::LogLevel level, const kit::Theme &theme)
{
    if (const auto argb = model::logLevelColor(level)) {
        return QColor::fromRgba(*argb);
    }
    return theme.color(Role::onSurface);
}

LogItem::LogItem(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

double LogItem::payloadHeight(const QString &payload, const kit::TextStyle &style, double width) const
{
    // The cache is keyed by payload alone, so heights from another width or text style have to go
    // before the lookup.
    if (width != m_heightsWidth || !(style == m_heightsStyle)) {
        m_heights.clear();
        m_heightsWidth = width;
        m_heightsStyle = style;
    }
    if (const auto found = m_heights.constFind(payload); found != m_heights.constEnd()) {
        return *found;
    }
    QTextLayout text(payload, style.font());
    const int lines = layOutPayload(text, style, width);
    const double height = std::max(1, lines) * style.lineHeight;
    m_heights.insert(payload, height);
    return height;
}

// Stacks payload and chip downwards from the top of the padded box and gives the time what is left
// of the chip's row. Two payload lines of 24 put the chip 48 + 6 = 54 below the box's top. The
// height of rect has no effect, so sizeHint() can pass 0.
LogItem::Layout LogItem::layout(const QWidget *view, const QRect &rect, const model::Log &log) const
{
    const kit::Theme &theme = kit::themeOf(view);
    const kit::ListItemStyle item = kit::listItemStyle(theme);
    const QRectF box = QRectF(rect).marginsRemoved(QMarginsF(
        item.padding.left(), item.minVerticalPadding, item.padding.right(), item.minVerticalPadding));
    const kit::TextStyle &title = theme.text[kit::TextRole::bodyLarge];
    Layout out;
    out.payload = QRectF(box.left(), box.top(), box.width(), payloadHeight(log.payload, title, box.width()));
    const kit::ChipStyle chip = levelChipStyle(theme);
    const double chipWidth = chip.padding * 2 + chip.labelPadding * 2
        + QFontMetricsF(chip.label.font()).horizontalAdvance(levelName(log.logLevel));
    out.chip = QRectF(box.left(), out.payload.bottom() + kSubtitleGap, chipWidth, chip.height);
    out.time = QRectF(out.chip.right() + 8, out.chip.top(), box.right() - out.chip.right() - 8, chip.height);
    return out;
}

QString LogItem::chipAt(
    const QWidget *view, const QRect &rect, const model::Log &log, const QPoint &pos) const
{
    return layout(view, rect, log).chip.contains(pos) ? levelName(log.logLevel) : QString();
}

QSize LogItem::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const LogModel *>(index.model());
    // A row of another model cannot be read through log(), so it gets no size here and no painting
    // in paint().
    if (model == nullptr) {
        return {};
    }
    // Rows take the viewport's width; the view's own includes its frame and bar.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view != nullptr ? view->viewport()->width() : option.rect.width();
    const Layout rows = layout(option.widget, QRect(0, 0, width, 0), model->log(index.row()));
    const kit::ListItemStyle item = kit::listItemStyle(kit::themeOf(option.widget));
    // Rounded up, so that a bottom edge at 81.4 gets 82 pixels and the padding is not cut.
    return QSize(width, static_cast<int>(std::ceil(rows.chip.bottom() + item.minVerticalPadding)));
}

void LogItem::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const LogModel *>(index.model());
    if (model == nullptr) {
        return;
    }
    const model::Log &log = model->log(index.row());
    const kit::Theme &theme = kit::themeOf(option.widget);
    const Layout rows = layout(option.widget, option.rect, log);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if ((option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) != 0) {
        QPainterPath shape;
        shape.addRect(QRectF(option.rect));
        kit::paintStateLayer(*painter, shape, theme.color(Role::onSurface), theme.states.hover);
    }
    const kit::TextStyle title = theme.text[kit::TextRole::bodyLarge];
    // The cache holds only heights, so the lines are broken again here, with the style and width
    // that payloadHeight() was given.
    QTextLayout text(log.payload, title.font());
    layOutPayload(text, title, rows.payload.width());
    painter->setPen(logLevelColour(log.logLevel, theme));
    text.draw(painter, rows.payload.topLeft());

    const kit::ChipStyle chip = levelChipStyle(theme);
    // The pen straddles the outline, so the outline moves in by half a border to keep the stroke
    // within the chip: a border of 1 moves each edge by 0.5.
    const QRectF inner = rows.chip.adjusted(
        chip.borderWidth / 2, chip.borderWidth / 2, -chip.borderWidth / 2, -chip.borderWidth / 2);
    painter->setPen(QPen(chip.border, chip.borderWidth));
    painter->setBrush(chip.background);
    painter->drawRoundedRect(inner, chip.radius, chip.radius);
    kit::paintTextLine(*painter, rows.chip.adjusted(chip.padding + chip.labelPadding, 0, -chip.padding, 0),
        chip.label, levelName(log.logLevel), chip.content);

    QColor timeColour = theme.color(Role::onSurface);
    timeColour.setAlphaF(0.8F);
    kit::paintTextLine(*painter, rows.time, theme.text.bodySmall(), log.dateTime, timeColour,
        Qt::AlignRight | Qt::AlignVCenter);
    painter->restore();
}

} // namespace vantrel::ui::logs
