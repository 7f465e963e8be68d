#pragma once

#include "viewstate/LayoutViewStates.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::shell {

struct ShellContext;
class AppSidebarContainer;
class NavigationDestination;
class PageArea;

// The narrow layout's bottom navigation: 76 high, flat, one destination per
// navigation item with its label always shown.
class NavigationBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationBar)

public:
    static constexpr int kHeight = 76;

    explicit NavigationBar(QWidget *parent = nullptr);

    void setItems(const QList<model::NavigationItem> &items, int currentIndex);
    QList<NavigationDestination *> destinations() const { return m_destinations; }

signals:
    void chosen(model::PageLabel page);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<NavigationDestination *> m_destinations;
    QList<model::PageLabel> m_labels;
    kit::ThemeListener *m_listener;
};

// The blocking layer shown while the panel account's subscription is being
// imported: the home page dimmed under a card with a progress ring and
// "Importing subscription...".
class ImportLayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportLayer)

public:
    explicit ImportLayer(QWidget *parent = nullptr);

    void setShown(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_card;
};

// The main screen after start-up: the page area with the sidebar beside it
// (wide) or the bottom bar below it (narrow), the import layer over both,
// and back handling: back closes what a page opened inside the page area,
// else hides or ends the client as the settings say.
class HomePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePage)

public:
    HomePage(ShellContext &context, QWidget *parent = nullptr);
    ~HomePage() override;

    PageArea *pageArea() const { return m_pageArea; }
    AppSidebarContainer *sidebar() const { return m_sidebar; }
    NavigationBar *bottomBar() const { return m_bar; }
    ImportLayer *importLayer() const { return m_import; }

    // The system back action (mouse back button, Alt+Left).
    void back();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(const viewstate::NavigationState &state);
    // Before every page goes at once (signing out): each page's navigator is
    // left as a road other than back leaves it, the page shown while its
    // routes are asked. False when one stays; the caller's own navigator is
    // the caller's to close.
    QCoro::Task<bool> letPagesGo(QWidget *caller);

    ShellContext &m_context;
    PageArea *m_pageArea;
    QWidget *m_barLine;
    NavigationBar *m_bar;
    AppSidebarContainer *m_sidebar;
    ImportLayer *m_import;
    viewstate::DerivedHandle<viewstate::NavigationState> m_navigation;
    viewstate::DerivedHandle<viewstate::NavigationItemsState> m_currentItems;
};

} // namespace vantrel::ui::shell
