/*
 * Turns mouse and key input on the rows into signals to open a row, close a connection or pick a
 * keyword, and leaves the action to the receivers. A click counts when press and release of the
 * left button fall on the same row; the delegate's hitTest then decides which signal goes out. The
 * keys work on the current row and need no hit test.
 */
#include "ui/connections/TrackerInfoList.h"

#include "ui/connections/TrackerInfoDelegate.h"
#include "ui/connections/TrackerInfoModel.h"
#include "ui/kit/ThemeListener.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace vantrel::ui::connections {

TrackerInfoList::TrackerInfoList(TrackerInfoModel *model, TrackerInfoDelegate *delegate, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(delegate)
{
    setModel(model);
    setItemDelegate(delegate);
    // A view does not own the delegate it is given; as a child it is deleted with the list.
    delegate->setParent(this);
    // The view may take one row's size for all, which holds because the delegate gives every row
    // the same height.
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setFrameShape(NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    // A new theme brings new text sizes: the rows are laid out again.
    new kit::ThemeListener(this, [this] { scheduleDelayedItemsLayout(); });
}

void TrackerInfoList::mousePressEvent(QMouseEvent *event)
{
    // Kept as a persistent index: if the model inserts a row above between press and release, it
    // moves along from row 3 to row 4, and if the row is removed it becomes invalid and the
    // release does nothing.
    m_pressed = indexAt(event->position().toPoint());
    QListView::mousePressEvent(event);
}

void TrackerInfoList::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() != Qt::LeftButton || !index.isValid() || index != m_pressed) {
        return;
    }
    m_pressed = QPersistentModelIndex();
    const model::TrackerInfo &info = m_model->info(index.row());
    const TrackerHit hit = m_delegate->hitTest(this, visualRect(index), info, pos);
    switch (hit.kind) {
    case TrackerHit::Kind::chip:
        emit keywordClicked(hit.keyword);
        break;
    case TrackerHit::Kind::close:
        emit closeClicked(info.id);
        break;
    case TrackerHit::Kind::row:
        emit opened(index.row());
        break;
    }
}

// Handled keys return early, so the base class does not act on them as well. Without a current row
// they go on to the base class like other keys.
void TrackerInfoList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid()) {
            emit opened(current.row());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (current.isValid()) {
            emit closeClicked(m_model->info(current.row()).id);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

bool TrackerInfoList::viewportEvent(QEvent *event)
{
    // The hovered row's highlight follows the pointer out of the list too.
    if (event->type() == QEvent::Leave) {
        viewport()->update();
    }
    return QListView::viewportEvent(event);
}

} // namespace vantrel::ui::connections
