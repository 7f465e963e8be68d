#pragma once

#include "state/Listeners.h"
#include "ui/dashboard/DashboardContext.h"
#include "viewstate/ConfigViewStates.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vantrel::ui::kit {
class Button;
class CommonCard;
class SnackBarHost;
} // namespace vantrel::ui::kit

namespace vantrel::ui::dashboard {

// Runs the node update of the sheet: the account's subscription (when signed
// in) and then every profile with a link. A failure is shown as a notice; a
// second press while one runs does nothing.
class UpdateNodesButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateNodesButton)

public:
    UpdateNodesButton(app::AppController &controller, panel::UserNotifier &user, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    kit::Button *button() const { return m_button; }
    QCoro::Task<void> updateNodes();

private:
    void setLoading(bool loading);

    app::AppController &m_controller;
    panel::UserNotifier &m_user;
    kit::Button *m_button;
    bool m_loading = false;
};

// The sheet's body: the group tabs, built again when the column count that
// its width and the proxies layout give changes.
class NodeSheetBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NodeSheetBody)

public:
    // `mobile`: shown as a bottom sheet, where it takes 0.7 of the screen's height.
    NodeSheetBody(std::shared_ptr<DashboardContext> context, bool mobile, QWidget *parent = nullptr);

    int columns() const { return m_columns; }
    QWidget *tabs() const { return m_tabs.view; }
    QCoro::Task<void> delayTestCurrentGroup();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    std::shared_ptr<DashboardContext> m_context;
    model::ProxiesLayout m_layout;
    int m_columns = 0;
    NodeSheetTabs m_tabs;
};

// The card above the start button that names the node in use and opens the
// node sheet; for an expired account it says no node is available and
// points to the shop instead.
class NodeSelectTile final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NodeSelectTile)

public:
    static constexpr int kPurchaseTipMs = 3000;
    static constexpr double kSheetWidth = 600;

    NodeSelectTile(std::shared_ptr<DashboardContext> context, QWidget *parent = nullptr);

    QString nodeLine() const { return m_line; }
    kit::CommonCard *card() const { return m_card; }
    void handleTap();

private:
    void followGroup(const std::optional<QString> &group);
    void refreshLine();
    void openSheet();
    kit::SnackBarHost &snackBars();

    std::shared_ptr<DashboardContext> m_context;
    kit::CommonCard *m_card;
    QWidget *m_content;
    viewstate::DerivedHandle<viewstate::ProxyGroupViewStates::TabController> m_tabController;
    viewstate::DerivedHandle<std::optional<QString>> m_selected;
    state::ScopedSubscription m_controllerSubscription;
    state::ScopedSubscription m_selectedSubscription;
    std::optional<QString> m_group;
    std::optional<QString> m_selectedName;
    bool m_expired = false;
    QString m_line;
};

// The window's snack bars, made on first use.
kit::SnackBarHost &snackBarsOf(QWidget *widget, async::Clock &clock);

} // namespace vantrel::ui::dashboard
