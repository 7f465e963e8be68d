#include "ui/kit/page/WrapLayout.h"

#include <QWidget>

namespace vantrel::ui::kit {

WrapLayout::WrapLayout(QWidget *parent, int gap)
    : QLayout(parent)
    , m_gap(gap)
    , m_lineGap(gap)
{
}

void WrapLayout::setLineGap(int gap)
{
    m_lineGap = gap;
    invalidate();
}

void WrapLayout::setLineAlignment(WrapAlignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

WrapLayout::~WrapLayout()
{
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void WrapLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int WrapLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *WrapLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *WrapLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int WrapLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void WrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize WrapLayout::sizeHint() const
{
    return minimumSize();
}

QSize WrapLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int WrapLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    // The items each line takes, with their sizes.
    struct Line {
        QList<std::pair<QLayoutItem *, QSize>> items;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        if (lines.isEmpty()
            || (!lines.back().items.isEmpty() && lines.back().width + m_gap + hint.width() > area.width())) {
            lines.append(Line {});
        }
        Line &line = lines.back();
        line.width += (line.items.isEmpty() ? 0 : m_gap) + hint.width();
        line.height = std::max(line.height, hint.height());
        line.items.append({item, hint});
    }
    int y = area.y();
    for (const Line &line : std::as_const(lines)) {
        if (apply) {
            int x = area.x();
            int gap = m_gap;
            if (m_alignment == WrapAlignment::spreadOrCentre && lines.size() == 1 && line.items.size() > 1) {
                gap += (area.width() - line.width) / static_cast<int>(line.items.size() - 1);
            } else if (m_alignment == WrapAlignment::spreadOrCentre) {
                x += std::max(0, (area.width() - line.width) / 2);
            }
            for (qsizetype i = 0; i < line.items.size(); ++i) {
                auto [item, hint] = line.items[i];
                // The last of a spread line ends exactly at the end.
                if (gap != m_gap && i + 1 == line.items.size()) {
                    x = area.right() + 1 - hint.width();
                }
                // A line spread or centred holds its items on its middle.
                const int drop = m_alignment == WrapAlignment::start ? 0 : (line.height - hint.height()) / 2;
                item->setGeometry(QRect(QPoint(x, y + drop), hint));
                x += hint.width() + gap;
            }
        }
        y += line.height + m_lineGap;
    }
    if (!lines.isEmpty()) {
        y -= m_lineGap;
    }
    return y - rect.y() + margins.bottom();
}

} // namespace vantrel::ui::kit
