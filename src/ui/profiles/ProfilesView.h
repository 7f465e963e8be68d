#pragma once

#include "state/Listeners.h"
#include "ui/profiles/ProfilesContext.h"
#include "viewstate/ScreenStates.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

class QScrollArea;
class QStackedWidget;

namespace vantrel::ui::kit {
class CommonScaffold;
class Fab;
class Grid;
class IconButton;
class NullStatus;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::profiles {

class ProfileItem;

// The profiles page: every profile as a card in a grid, the current one
// marked; syncing every subscription at once, reordering in a sheet, and
// the add button. It reads the profiles view-state and calls the controller
// for every change; it keeps nothing of its own but the grid's scroll place.
class ProfilesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfilesView)

public:
    explicit ProfilesView(ProfilesContext context, QWidget *parent = nullptr);
    ~ProfilesView() override;

    // The sync-all run; its report is shown even after the page is gone.
    QCoro::Task<void> updateProfiles();
    QCoro::Task<void> showSort();
    QCoro::Task<void> showAddProfile();

    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    kit::NullStatus *emptyState() const { return m_empty; }
    QScrollArea *scrollArea() const { return m_scroll; }
    kit::Grid *grid() const { return m_grid; }
    // The cards in the order shown.
    QList<ProfileItem *> items() const { return m_ordered; }
    ProfileItem *item(const QString &id) const { return m_items.value(id); }
    // Null while the list is empty.
    kit::IconButton *syncButton() const { return m_sync; }
    kit::IconButton *sortButton() const { return m_sort; }
    kit::Fab *fab() const { return m_fab; }

private:
    void scheduleRebuild();
    void rebuild();
    void rebuildActions(bool hasProfiles);
    void applySpacing();

    ProfilesContext m_context;
    viewstate::DerivedHandle<viewstate::ProfilesSelectorState> m_state;
    state::ScopedSubscription m_subscription;
    bool m_rebuildPending = false;
    std::optional<bool> m_actionsFor;

    kit::CommonScaffold *m_scaffold;
    QStackedWidget *m_stack;
    kit::NullStatus *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_content;
    kit::Grid *m_grid;
    kit::Fab *m_fab;
    kit::IconButton *m_sync = nullptr;
    kit::IconButton *m_sort = nullptr;
    kit::ThemeListener *m_listener;
    QHash<QString, ProfileItem *> m_items;
    QList<ProfileItem *> m_ordered;
};

} // namespace vantrel::ui::profiles
