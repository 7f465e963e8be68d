/*
 * Builds the resources page: one row for each entry of geoItems(), gathered into a section of a
 * list view that fills a scaffold.
 */
#include "ui/settings/ResourcesView.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/settings/GeoDataListItem.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

ResourcesView::ResourcesView(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("resourcesView"));
    QList<QWidget *> items;
    for (const GeoItem &item : geoItems()) {
        auto *row = new GeoDataListItem(item, controller);
        // The rows are kept under their own type as well, since the section takes a list of plain
        // widgets.
        m_rows << row;
        items << row;
    }
    kit::ScaffoldProps props;
    props.body = kit::generateListView(kit::generateSection(items));
    m_scaffold = new kit::CommonScaffold(props, controller.globalState().clock());
    // Binding the title lets it follow a change of language.
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &l) { return l.resources(); },
        [this](const QString &title) { m_scaffold->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

} // namespace vantrel::ui::settings
