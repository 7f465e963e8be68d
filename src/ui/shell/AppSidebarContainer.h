#pragma once

#include "viewstate/LayoutViewStates.h"

#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace vantrel::ui::kit {
class IconButton;
class LinearProgress;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::shell {

struct ShellContext;
class NavigationDestination;

// The wide layout's sidebar beside the page area: the application icon, the
// navigation rail (one destination per navigation item), the settings
// button and, while the client is busy, a vertical bar along its edge. In
// the narrow layout the page area is shown alone. After each layout it
// reports the sidebar's width as the view width less the page area's.
class AppSidebarContainer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSidebarContainer)

public:
    static constexpr int kMinRailWidth = 88;

    AppSidebarContainer(ShellContext &context, QWidget *pageArea, QWidget *parent = nullptr);

    QWidget *sidebar() const { return m_sidebar; }
    QList<NavigationDestination *> destinations() const { return m_destinations; }
    kit::IconButton *settingsButton() const { return m_settings; }
    kit::LinearProgress *busyBar() const { return m_busy; }
    // The destination of this index highlighted; none for -1.
    void select(int index);
    // Asked before the settings button opens the tools over the window: true keeps them shut (a
    // question that waits on a page stays in view until it is answered).
    void setToolsHeld(std::function<bool()> held) { m_toolsHeld = std::move(held); }

signals:
    // A destination was pressed, the current page's own included.
    void chosen(model::PageLabel page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild(const viewstate::NavigationState &state);
    void followBusy();
    void layoutParts();
    void reportSideWidth();
    void openTools();

    ShellContext &m_context;
    QWidget *m_pageArea;
    QWidget *m_sidebar;
    QScrollArea *m_railScroll;
    QWidget *m_rail;
    QVBoxLayout *m_railLayout;
    kit::IconButton *m_settings;
    kit::LinearProgress *m_busy;
    QList<NavigationDestination *> m_destinations;
    QList<model::PageLabel> m_labels;
    bool m_mobile = false;
    viewstate::DerivedHandle<viewstate::NavigationState> m_navigation;
    std::function<bool()> m_toolsHeld;
};

} // namespace vantrel::ui::shell
