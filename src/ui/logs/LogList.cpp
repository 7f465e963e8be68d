/*
 * Sets up a list view with its own log model and delegate, and turns a left-button release on a
 * level chip into keywordClicked.
 */
#include "ui/logs/LogList.h"

#include "ui/kit/ThemeListener.h"
#include "ui/logs/LogItem.h"

#include <QMouseEvent>

namespace vantrel::ui::logs {

LogList::LogList(QWidget *parent)
    : QListView(parent)
    , m_model(new LogModel(this))
    , m_item(new LogItem(this))
{
    setModel(m_model);
    setItemDelegate(m_item);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setFrameShape(NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    // Rows wrap to the width and grow with the type.
    setResizeMode(Adjust);
    new kit::ThemeListener(this, [this] { scheduleDelayedItemsLayout(); });
}

void LogList::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        return;
    }
    // The row's rectangle and pos are both in viewport coordinates, which chipAt() needs to
    // compare them.
    const QString level = m_item->chipAt(viewport(), visualRect(index), m_model->log(index.row()), pos);
    if (!level.isEmpty()) {
        emit keywordClicked(level);
    }
}

void LogList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Wrapped heights depend on the width, so the rows are measured again; the delayed call merges
    // a burst of resizes into one layout.
    scheduleDelayedItemsLayout();
}

} // namespace vantrel::ui::logs
