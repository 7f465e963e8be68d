#pragma once

#include "app/AppController.h"
#include "state/Listeners.h"
#include "ui/kit/controls/IconButton.h"

#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace vantrel::async {
class Clock;
} // namespace vantrel::async

namespace vantrel::viewstate {
class PanelUser;
class ProxyGroupViewStates;
} // namespace vantrel::viewstate

namespace vantrel::ui::kit {
class CommonScaffold;
class ImageFileCache;
} // namespace vantrel::ui::kit

namespace vantrel::ui::proxies {

class DelayTestButton;
class ProxiesListView;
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
    // Built the first time the list layout shows.
    ProxiesListView *listView() const { return m_listView; }
    DelayTestButton *testButton() const { return m_fab; }
    kit::IconButton *locateButton() const { return m_locate; }
    kit::IconButton *menuButton() const { return m_menu; }
    bool isTabStyle() const { return m_tabStyle; }
    // Opens the settings sheet, as its menu entry does.
    void showSettings();
    // Opens the providers sheet, as its menu entry does.
    void showProviders();
    bool hasProviders() const { return m_hasProviders; }
    // Where the providers sheet gets the file a provider is replaced with.
    void setPickFile(std::function<QCoro::Task<std::optional<app::ImportPickers::PickedFile>>()> pickFile)
    {
        m_pickFile = std::move(pickFile);
    }

    // Where the group icons given as addresses are fetched and kept.
    void setImageCache(kit::ImageFileCache *cache);

private:
    void applyStyle(bool tabStyle);
    QList<QWidget *> buildActions();

    app::AppController &m_controller;
    viewstate::ProxyGroupViewStates &m_views;
    kit::CommonScaffold *m_scaffold = nullptr;
    QStackedWidget *m_body = nullptr;
    ProxiesTabView *m_tabView = nullptr;
    ProxiesListView *m_listView = nullptr;
    DelayTestButton *m_fab = nullptr;
    QPointer<kit::IconButton> m_locate;
    QPointer<kit::IconButton> m_menu;
    bool m_tabStyle = false;
    bool m_hasProviders = false;
    kit::ImageFileCache *m_imageCache = nullptr;
    std::function<QCoro::Task<std::optional<app::ImportPickers::PickedFile>>()> m_pickFile;
};

} // namespace vantrel::ui::proxies
