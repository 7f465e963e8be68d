#pragma once

#include "ui/kit/navigation/Route.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::ui::kit {

class TransitionLayer;

// The road a walk over the stacks takes (`Navigator::leaveAll`): one that may stay, which whoever
// runs it may turn into one that cannot while the walk runs (the session ends during a sign-out).
class LeaveRoad final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LeaveRoad)

public:
    explicit LeaveRoad(bool ending = false);

    bool isEnding() const { return m_ending; }
    // From now on the road cannot stop.
    void end();

signals:
    void ended();

private:
    bool m_ending;
};

// What the kit's question about a route's edits was answered with.
enum class EditsAnswer { stay, discard };
// The kit's question about what the user made in a route without a guard of its own (asked over
// `context`): Stay or Discard on a road that may stay; on a road that cannot (`road` ending, or
// turning so while asked, when the question is put again as such), Discard with an offer to copy
// `typed`. Installed by the page kit (`installEditsQuestion`).
using EditsQuestion = std::function<QCoro::Task<EditsAnswer>(
    QWidget *context, std::shared_ptr<LeaveRoad> road, QString typed)>;

// A stack of routes over one area: the home page at the bottom, then pages,
// dialogs, sheets and pop-ups. Every route's widget fills the navigator;
// pages under an opaque page stay alive but hidden. `push` completes with
// the value the route is popped with, or nothing when it was dismissed.
//
// What every presenter does when it cannot show anything (`push`,
// `BaseNavigator::push`, `showSheet`, `showExtend`, `showModalSideSheet`,
// `showCommonDialog`, `showMessage`, pop-up boxes and open containers):
// when the caller's widget is null (the caller is gone) or sits in no
// navigator, or the navigator is being destroyed, the content is deleted
// unseen, the presenter completes at once with nothing, and one warning is
// logged. None of them throws. A navigator destroyed with routes open
// answers each waiter with nothing. The result of a route that is open
// still arrives after its caller was destroyed, so a caller that may go
// first keeps a QPointer to itself and checks it after the await.
//
// A route closed with a value of another type than `push<T>` awaits is a
// programming error (see `resultAs`), never read as a dismissal.
class Navigator final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Navigator)

public:
    // The navigator owns `home`; it is never popped.
    explicit Navigator(QWidget *home, QWidget *parent = nullptr);
    ~Navigator() override;

    QCoro::Task<std::optional<std::any>> pushRoute(std::unique_ptr<Route> route);

    template <typename T> QCoro::Task<std::optional<T>> push(std::unique_ptr<Route> route)
    {
        auto pushed = pushRoute(std::move(route));
        std::optional<std::any> value = co_await pushed;
        co_return resultAs<T>(std::move(value));
    }

    // Closes the top route with the value (nothing = dismissed). False when
    // only the home page is left.
    bool pop(std::optional<std::any> value = std::nullopt);
    // Closes this route when it is the top one; a route under others is left.
    bool popRoute(Route *route, std::optional<std::any> value = std::nullopt);
    // A back request: pops unless the top route has a pop guard, which is
    // asked instead, or holds what the user made, which the kit's question asks about.
    void maybePop();

    static void setEditsQuestion(EditsQuestion question);
    // The route holds what the user made and has no guard of its own: asked with the kit's question.
    static bool asksAboutEdits(const Route &route);
    // Asks the kit's question about the route's edits and closes it on Discard. True when it went.
    static QCoro::Task<bool> askAboutEdits(QPointer<Route> route, std::shared_ptr<LeaveRoad> road);
    // What a road other than back does before it takes the whole stack away
    // (signing out): every route above the home page (or above `keep`, the
    // caller's own route) goes, top first. A route without pop guards goes
    // as back would close it, unless it is a dialog: a question still open,
    // or input typed into it, is never answered for the user. A route with
    // guards is asked as leaving (`CommonPopScope::leaveRequested`). Before
    // either is left to the user, `reveal` brings the navigator into view.
    // True once only the home page (or `keep`) is left; false as soon as a
    // route stays (it is then the one shown), an open dialog is met, or the
    // navigator goes meanwhile.
    //
    // A road that cannot be turned back (the session has ended; `road` ending,
    // from the start or from any moment of the walk on): a guard is asked as
    // ending, and asked again while its route stays after a question, unless
    // the guard left the route to the user, whom the walk then waits for; an
    // open dialog is waited for until the user closes it. A question a guard
    // put while the road could still stop is closed unanswered when the road
    // turns into one that cannot, and put again as such.
    QCoro::Task<bool> leaveAll(std::function<void()> reveal, std::shared_ptr<LeaveRoad> road, Route *keep);
    // The same on a road that stays what it is from the start.
    QCoro::Task<bool> leaveAll(std::function<void()> reveal = {}, bool ending = false, Route *keep = nullptr);
    // Closes, top first, the routes above `keep` (or the home page) that a leave closes without
    // asking anything, and stops at the first that would ask. True when none is left above.
    bool closeUnasked(Route *keep = nullptr);
    // Closes the route that holds the widget, when it is the top one of its
    // navigator: the way a dialog or a sheet answers.
    static bool closeRouteOf(const QWidget *inside, std::optional<std::any> value = std::nullopt);
    bool canPop() const { return m_routes.size() > 1; }

    // The top route; null only while the navigator is being destroyed.
    Route *top() const;
    QList<Route *> routes() const;
    QWidget *home() const { return m_home; }
    // The layer that page transitions paint on, above every page.
    TransitionLayer *transitionLayer() const { return m_layer; }

    // The nearest navigator holding the widget (or the widget itself when it
    // is one), or null.
    static Navigator *of(const QWidget *widget);
    // The outermost navigator holding the widget, or null.
    static Navigator *rootOf(const QWidget *widget);
    // The navigator a presenter shows on: the nearest one holding
    // `context`, or null (logged, naming the presenter) when the context is
    // gone, sits in no navigator, or its navigator is being destroyed.
    static Navigator *forPresenter(const QWidget *context, const char *presenter);

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class Route;

    void routeSettled(Route *route, bool shown);
    void updateVisibility();
    void place(QWidget *host);

    QWidget *m_home;
    TransitionLayer *m_layer;
    // Set once teardown begins: pushes are refused from then on.
    bool m_dying = false;
    // The stack; the first entry is the home page's route.
    std::vector<std::unique_ptr<Route>> m_routes;
    // Popped routes still playing their exit.
    std::vector<std::unique_ptr<Route>> m_leaving;
};

// A navigator that holds more than its home page, and the page it is the
// navigator of, for the roads that ask before they take every page away.
struct LeaveGate final {
    enum class Road {
        // Every page goes, unless the user keeps one (signing out, an exit).
        leave,
        // Every page goes once each route has had the user's word (the session has ended).
        end,
        // Only what covers the whole window goes; the pages stay (a page shown for the user).
        uncover,
    };
    using Pass = std::function<QCoro::Task<bool>(QWidget *caller, Road road)>;
    // The window's gate: asked by `pass`, `uncover` and `end` from any widget of the window.
    static void install(QWidget *holder, Pass pass);
    // True when the window's pages may all go: no gate, or the gate let them.
    static QCoro::Task<bool> pass(QWidget *caller);
    // True when what covers the whole window went, and the pages may be shown.
    static QCoro::Task<bool> uncover(QWidget *caller);
    // Every route of the window goes, each once the user answered what it
    // asks (Save or let go, no staying): for a session that has ended.
    static QCoro::Task<void> end(QWidget *within);

private:
    static QCoro::Task<bool> walk(QWidget *caller, Road road);
};

// The ordinary way to open a sub-page: a horizontal slide on narrow windows
// (up to 600 wide), a fade on wider ones.
struct BaseNavigator final {
    template <typename T> static QCoro::Task<std::optional<T>> push(QWidget *context, QWidget *page)
    {
        auto pushed = pushPage(context, page);
        std::optional<std::any> value = co_await pushed;
        co_return resultAs<T>(std::move(value));
    }
    static QCoro::Task<std::optional<std::any>> pushPage(QWidget *context, QWidget *page);
    // The route BaseNavigator pushes for the window the context sits in.
    static std::unique_ptr<Route> pageRouteFor(const QWidget *context, QWidget *page);
};

} // namespace vantrel::ui::kit
