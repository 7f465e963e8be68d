/*
 * Lays the page out once, in the constructor: the general items go into a scrolling list, the list
 * into a scaffold, and the scaffold fills the widget edge to edge.
 */
#include "ui/settings/ConfigView.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/page/BaseScaffold.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/settings/ConfigItems.h"
#include "ui/settings/SettingRow.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

ConfigView::ConfigView(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("configView"));
    const QList<QWidget *> items = generalItems(controller);
    QList<kit::ListItem *> tiles;
    for (QWidget *item : items) {
        // The list also holds the hairlines between the rows. The cast drops them, so m_rows and
        // the tab order take in setting rows alone.
        if (auto *row = qobject_cast<SettingRow *>(item)) {
            m_rows << row;
            tiles << row->item();
        }
    }
    auto *page = new kit::BaseScaffold(QString(), kit::generateListView(items));
    i18n::bindText(
        page, [](const i18n::AppLocalizations &l) { return l.basicConfig(); },
        [page](const QString &title) { page->scaffold()->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    // Tab orders hold only between widgets of one window: set once the rows are placed.
    orderRowTabs(tiles);
}

} // namespace vantrel::ui::settings
