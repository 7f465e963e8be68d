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

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui::profiles {

namespace {

constexpr int kCompactIcon = 20;

// The stored list with the profiles of `order` in that order.
QList<model::Profile> inOrder(const QList<model::Profile> &stored, const QList<model::Profile> &order)
{
    // The profiles the sheet shows take, in its order, the places such
    // profiles hold now; a profile added since keeps its place, one deleted
    // since stays deleted, and each keeps what it holds now.
    QStringList ids;
    for (const model::Profile &profile : order) {
        if (std::any_of(stored.cbegin(), stored.cend(),
                [&profile](const model::Profile &now) { return now.id == profile.id; })) {
            ids << profile.id;
        }
    }
    QList<model::Profile> result;
    result.reserve(stored.size());
    qsizetype next = 0;
    for (const model::Profile &now : stored) {
        if (next >= ids.size() || !ids.contains(now.id)) {
            result << now;
            continue;
        }
        const QString &id = ids.at(next++);
        result << *std::find_if(
            stored.cbegin(), stored.cend(), [&id](const model::Profile &p) { return p.id == id; });
    }
    return result;
}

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
    m_scaffold = new kit::AdaptiveSheetScaffold(type, m_list, QString(), {m_check});
    i18n::bindText(
        m_scaffold->titleLabel(), [](const i18n::AppLocalizations &shown) { return shown.profilesSort(); });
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
    // The list may have changed while the sheet was open (a subscription,
    // the timed update, a sync): only the order is the sheet's to give.
    controller.setProfiles(inOrder(controller.globalState().config().profiles, order));
}

} // namespace vantrel::ui::profiles
