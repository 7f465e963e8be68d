#pragma once

#include "state/Listeners.h"
#include "ui/kit/controls/IconButton.h"

#include <QPointer>
#include <QWidget>

namespace vantrel::app {
class AppController;
} // namespace vantrel::app

namespace vantrel::async {
class Clock;
} // namespace vantrel::async

namespace vantrel::viewstate {
class PanelUser;
class ProxyGroupViewStates;
} // namespace vantrel::viewstate

namespace vantrel::ui::kit {
class CommonScaffold;
} // namespace vantrel::ui::kit

namespace vantrel::ui::proxies {

class DelayTestButton;
class ProxiesTabView;

// The "Proxies" page: the groups the core reports in the stored layout, with
// the search, the locate action, the settings menu and the test button.
class ProxiesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxiesView)

public:
    ProxiesView(app::AppController &controller, viewstate::ProxyGroupViewStates &views, async::Clock &clock,
        QWidget *parent = nullptr);

    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    ProxiesTabView *tabView() const { return m_tabView; }
    DelayTestButton *testButton() const { return m_fab; }
    kit::IconButton *locateButton() const { return m_locate; }
    kit::IconButton *menuButton() const { return m_menu; }
    bool isTabStyle() const { return m_tabStyle; }
    // Opens the settings sheet, as its menu entry does.
    void showSettings();

private:
    void applyStyle(bool tabStyle);
    QList<QWidget *> buildActions();

    app::AppController &m_controller;
    kit::CommonScaffold *m_scaffold = nullptr;
    ProxiesTabView *m_tabView = nullptr;
    DelayTestButton *m_fab = nullptr;
    QPointer<kit::IconButton> m_locate;
    QPointer<kit::IconButton> m_menu;
    bool m_tabStyle = false;
};

} // namespace vantrel::ui::proxies
