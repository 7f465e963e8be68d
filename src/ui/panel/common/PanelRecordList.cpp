#include "ui/panel/common/PanelRecordList.h"

#include "ui/kit/ThemeListener.h"
#include "ui/kit/lists/ScrollBehavior.h"

#include <algorithm>
#include <cmath>

namespace vantrel::ui::panel {

int PanelRecordSpacing::itemHeight(double cardHeight, const QModelIndex &index)
{
    const int row = index.row();
    double height = cardHeight;
    height += row == 0 ? kMargin : 0;
    height += row == index.model()->rowCount() - 1 ? kMargin : kGap;
    return static_cast<int>(std::ceil(height));
}

QRectF PanelRecordSpacing::cardRect(const QRect &item, const QModelIndex &index, double cardHeight)
{
    return {item.left() + kMargin, item.top() + (index.row() == 0 ? kMargin : 0),
        std::max(0.0, item.width() - 2 * kMargin), cardHeight};
}

void setUpPanelRecordView(QListView &view, QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    view.setModel(model);
    view.setItemDelegate(delegate);
    view.setFrameShape(QFrame::NoFrame);
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view's own bar, restyled: the view's links to it (fetching more at the end, its
    // scroll actions) stay.
    kit::CommonScrollBarLook::apply(view.verticalScrollBar());
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setLayoutMode(QListView::Batched);
    view.setBatchSize(200);
    view.viewport()->setAutoFillBackground(false);
    new kit::ThemeListener(&view, [&view] { view.viewport()->update(); });
}

} // namespace vantrel::ui::panel
