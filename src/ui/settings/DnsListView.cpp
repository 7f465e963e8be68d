#include "ui/settings/DnsListView.h"

#include "ui/kit/lists/Sections.h"
#include "ui/settings/DnsItems.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

DnsListView::DnsListView(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dnsListView"));
    auto *overrideRow = new OverrideItem(controller);
    auto *options = new DnsOptions(controller);
    auto *filter = new FallbackFilterOptions(controller);
    m_rows << overrideRow << options->rows() << filter->rows();
    QList<kit::ListItem *> tiles;
    for (SettingRow *row : m_rows) {
        tiles << row->item();
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(kit::generateListView({overrideRow, options, filter}));
    // Tab orders hold only between widgets of one window: set once the rows are placed.
    orderRowTabs(tiles);
}

} // namespace vantrel::ui::settings
