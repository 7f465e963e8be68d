#include "ui/settings/NetworkListView.h"

#include "ui/kit/lists/Sections.h"
#include "ui/settings/NetworkItems.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

NetworkListView::NetworkListView(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("networkListView"));
    const QList<SettingRow *> system {new SystemProxyItem(controller), new BypassDomainItem(controller)};
    const QList<SettingRow *> options {new TUNItem(controller), new TunStackItem(controller)};
    m_rows << system << options;
    QList<kit::ListItem *> tiles;
    for (SettingRow *row : m_rows) {
        tiles << row->item();
    }
    QList<QWidget *> items = settingSection(
        {system.begin(), system.end()}, [](const i18n::AppLocalizations &l) { return l.system(); });
    items << settingSection(
        {options.begin(), options.end()}, [](const i18n::AppLocalizations &l) { return l.options(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(kit::generateListView(items));
    // Tab orders hold only between widgets of one window: set once the rows are placed.
    orderRowTabs(tiles);
}

} // namespace vantrel::ui::settings
