#pragma once

#include "model/CommonRecords.h"
#include "model/Enums.h"
#include "state/Listeners.h"
#include "viewstate/ConfigViewStates.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace vantrel::app {
class AppController;
} // namespace vantrel::app

namespace vantrel::ui::kit {
class IconButton;
class NullStatus;
class TabBar;
} // namespace vantrel::ui::kit

namespace vantrel::ui::proxies {

class ProxyCardGrid;

// The tab layout of the proxies: one tab per group shown and, under it, the
// card grid of the current group. The current group is stored in the
// current profile; each group of each profile keeps its scroll offset for
// the life of the process.
class ProxiesTabView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxiesTabView)

public:
    static constexpr double kBarInset = 16;
    static constexpr std::chrono::milliseconds kLocateDuration {300};

    // `columns` overrides the screen's column count (the dashboard's tile).
    ProxiesTabView(app::AppController &controller, viewstate::ProxyGroupViewStates &views,
        std::optional<int> columns = std::nullopt, QWidget *parent = nullptr);
    ~ProxiesTabView() override;

    // Tests the current group; a second call while one runs returns at once.
    QCoro::Task<void> delayTestCurrentGroup();
    bool isTesting() const { return m_testing; }
    // Scrolls the current group's grid so that its selected proxy's row sits
    // 8 px below the top.
    void scrollToGroupSelected();

    kit::TabBar *tabBar() const { return m_tabBar; }
    kit::IconButton *moreButton() const { return m_more; }
    bool isOverflowing() const { return m_overflow; }
    QStringList groupNames() const { return m_names; }
    ProxyCardGrid *gridOf(const QString &groupName) const { return m_grids.value(groupName); }
    ProxyCardGrid *currentGrid() const;
    // Opens the sheet that lists every group shown.
    void showMoreMenu();

    // The scroll offsets of the grids, by "<profile id or null>_proxiesTabList_<group>".
    static QHash<QString, double> &pageListStoreMap();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void tabControllerChanged(const viewstate::ProxyGroupViewStates::TabController *previous,
        const viewstate::ProxyGroupViewStates::TabController &now);
    void tabStateChanged(const viewstate::ProxiesTabState &state);
    void tabChosen(int index);
    void scheduleWriteBack(int index);
    void showGroup(int index);
    void updateOverflow();
    QString storageKey(const QString &groupName) const;
    const model::Group *shownGroup(const QString &name) const;

    app::AppController &m_controller;
    viewstate::ProxyGroupViewStates &m_views;
    std::optional<int> m_columnOverride;
    viewstate::DerivedHandle<viewstate::ProxyGroupViewStates::TabController> m_tabController;
    viewstate::DerivedHandle<viewstate::ProxiesTabState> m_tabState;
    state::ScopedSubscription m_controllerSubscription;
    state::ScopedSubscription m_stateSubscription;
    viewstate::ProxiesTabState m_state;
    QStringList m_names;
    QHash<QString, ProxyCardGrid *> m_grids;
    QHash<ProxyCardGrid *, QString> m_gridKeys;
    QStackedWidget *m_body;
    QWidget *m_tabs;
    QWidget *m_barRow;
    kit::TabBar *m_tabBar;
    kit::IconButton *m_more;
    QStackedWidget *m_pages;
    kit::NullStatus *m_empty;
    bool m_overflow = false;
    std::optional<int> m_pendingIndex;
    bool m_writeBackScheduled = false;
    bool m_testing = false;
};

} // namespace vantrel::ui::proxies
