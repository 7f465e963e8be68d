#pragma once

#include "async/SafeCompleter.h"
#include "ui/kit/navigation/Navigator.h"
#include "viewstate/LayoutViewStates.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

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
    // The one walk over the window's routes that runs at a time.
    struct Walk {
        std::shared_ptr<kit::LeaveRoad> road;
        // Every page's routes as well as what covers the whole window.
        bool everyPage = false;
        // The session ended while another road walked, and this walk became its.
        bool overtaken = false;
        // The home page is being destroyed: the walk, resumed as its navigators go, touches
        // nothing of it and its waiters hear on a later turn.
        bool homeGone = false;
        std::shared_ptr<async::Completer<bool>> done = async::makeCompleter<bool>();
    };

    // Before every page goes at once (signing out, an exit, a session that
    // ended): what covers the whole window, then each page's navigator, is
    // left as a road other than back leaves it, the page shown while its
    // routes are asked. Routes under the caller's own are the caller's.
    // False when one stays. Before a page is shown (`uncover`), only what
    // covers the whole window. One walk at a time: while it waits for the
    // user, another road reveals what it waits on and is not taken, except a
    // session that ended, which takes the walk over (it cannot stop any more
    // and reaches every page) and waits for it.
    QCoro::Task<bool> letPagesGo(QWidget *caller, kit::LeaveGate::Road road);
    QCoro::Task<bool> walk(std::shared_ptr<Walk> walk, QWidget *caller);
    // Brings into view what the walk under way waits on.
    void revealAsked();
    // Brings the page into view for a question asked on it.
    void revealPage(model::PageLabel page);
    // Shown over the current page, with no destination claiming it.
    void showOver(model::PageLabel page);
    // The page chosen in the rail or the bar, where a page revealed for a question showed.
    void leaveRevealed(model::PageLabel page);
    // While a walk waits for an answer on a page, whatever moves the navigation (a destination
    // pressed, the layout or the list of pages changing) leaves that page in view: a question no
    // one sees would hold the road. True when `wanted` is not shown for it.
    bool holdAsked(model::PageLabel wanted);
    bool isListed(model::PageLabel page) const;

    ShellContext &m_context;
    PageArea *m_pageArea;
    QWidget *m_barLine;
    NavigationBar *m_bar;
    AppSidebarContainer *m_sidebar;
    ImportLayer *m_import;
    viewstate::DerivedHandle<viewstate::NavigationState> m_navigation;
    viewstate::DerivedHandle<viewstate::NavigationItemsState> m_currentItems;
    // A page out of the navigation shown for a question asked on it: no destination is
    // highlighted while it shows, and the next destination pressed replaces it.
    std::optional<model::PageLabel> m_revealed;
    // The page a walk is asking on, while one runs.
    std::optional<model::PageLabel> m_asking;
    std::shared_ptr<Walk> m_walk;
};

} // namespace vantrel::ui::shell
