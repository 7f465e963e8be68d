#include "ui/profiles/ReorderableProfilesSheet.h"

#include "app/AppController.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/IconGlyph.h"
#include "ui/kit/lists/ReorderableList.h"
#include "ui/kit/lists/SelectableRows.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/profiles/ProfileSync.h"

#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui::profiles {

namespace {

constexpr int kCompactIcon = 20;

} // namespace

ReorderableProfilesSheet::ReorderableProfilesSheet(
    app::AppController &controller, QList<model::Profile> profiles, kit::SheetType type, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_profiles(std::move(profiles))
{
    const auto &l = i18n::appLocalizations();
    m_list = new kit::ReorderableList(
        [this](int index, bool isDecorator) { return buildRow(index, isDecorator); },
        [this](int from, int to) { reorder(from, to); }, controller.globalState().clock());
    m_list->setInsets(QMargins(16, 12, 16, 32));
    m_check = new kit::IconButton(kit::IconButtonKind::tonal, QStringLiteral("check"), l.confirm());
    if (type == kit::SheetType::bottomSheet) {
        m_check->setIconSize(QSize(kCompactIcon, kCompactIcon));
        m_check->setContentsMargins(8, 8, 8, 8);
    }
    connect(m_check, &QAbstractButton::clicked, this, [this] { confirm(); });
    m_scaffold = new kit::AdaptiveSheetScaffold(type, m_list, l.profilesSort(), {m_check});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    m_list->setCount(static_cast<int>(m_profiles.size()));
}

QWidget *ReorderableProfilesSheet::buildRow(int index, bool isDecorator)
{
    if (index < 0 || index >= m_profiles.size()) {
        return new QWidget;
    }
    kit::InputListItemProps props;
    props.isDecorator = isDecorator;
    props.isFirst = index == 0;
    props.isLast = index == m_profiles.size() - 1;
    props.title = shownName(m_profiles.at(index));
    props.trailing = new kit::IconGlyph(QStringLiteral("drag_handle"));
    return new kit::CommonInputListItem(std::move(props));
}

void ReorderableProfilesSheet::reorder(int from, int to)
{
    const int count = static_cast<int>(m_profiles.size());
    if (from < 0 || from >= count) {
        return;
    }
    if (from < to) {
        to -= 1;
    }
    const model::Profile moved = m_profiles.takeAt(from);
    m_profiles.insert(std::clamp(to, 0, count - 1), moved);
    m_list->setCount(count);
}

void ReorderableProfilesSheet::confirm()
{
    const QList<model::Profile> order = m_profiles;
    app::AppController &controller = m_controller;
    // Closing first: the sheet (and this widget) may be gone once the list
    // is stored and the page rebuilds.
    kit::Navigator::closeRouteOf(this);
    controller.setProfiles(order);
}

} // namespace vantrel::ui::profiles
