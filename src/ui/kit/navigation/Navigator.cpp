#include "ui/kit/navigation/Navigator.h"

#include "async/UncaughtError.h"
#include "model/AppState.h"
#include "ui/kit/Edits.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/PageRoute.h"
#include "ui/kit/navigation/TransitionLayer.h"

#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vantrel::ui::kit {

namespace {

// The bottom of every stack: shown from the start, never animated.
class HomeRoute final : public Route {
public:
    explicit HomeRoute(QWidget *home)
        : Route(RouteKind::page, home, motion::Duration::zero(), motion::Duration::zero())
    {
    }

protected:
    void onProgress(double) override { }
    void onSettled(bool) override { }
};

// Resumes on a later turn of the event loop, after whatever the turn that
// called it posted: an answer that closes its route "after this frame" has
// closed it by then.
QCoro::Task<void> nextTurn()
{
    auto turned = async::makeCompleter<bool>();
    QObject context;
    QTimer::singleShot(0, &context, [turned] { turned->resolve(true); });
    co_await turned->wait();
}

// Until the route, or its guards, change: it is covered or uncovered, it
// goes, or a guard has its answer. Woken on a later turn, so that whoever
// the change resumes has run first.
QCoro::Task<void> nextChange(const QPointer<Route> &route, const QList<QPointer<CommonPopScope>> &guards,
    const LeaveRoad *turning = nullptr)
{
    if (route.isNull()) {
        co_return;
    }
    auto changed = async::makeCompleter<bool>();
    QObject context;
    const auto wake = [changed] { changed->resolve(true); };
    if (turning != nullptr) {
        QObject::connect(turning, &LeaveRoad::ended, &context, wake, Qt::QueuedConnection);
    }
    QObject::connect(route, &Route::currentChanged, &context, wake, Qt::QueuedConnection);
    QObject::connect(route, &Route::popped, &context, wake, Qt::QueuedConnection);
    QObject::connect(route, &QObject::destroyed, &context, wake, Qt::QueuedConnection);
    for (const QPointer<CommonPopScope> &guard : guards) {
        if (guard) {
            QObject::connect(guard, &CommonPopScope::answered, &context, wake, Qt::QueuedConnection);
        }
    }
    co_await changed->wait();
}

bool isAsking(const QList<QPointer<CommonPopScope>> &guards)
{
    return std::any_of(guards.begin(), guards.end(),
        [](const QPointer<CommonPopScope> &guard) { return guard && guard->isAsking(); });
}

bool isLeftToUser(const QList<QPointer<CommonPopScope>> &guards)
{
    return std::any_of(guards.begin(), guards.end(),
        [](const QPointer<CommonPopScope> &guard) { return guard && guard->isLeftToUser(); });
}

// The questions put over the route while it was asked: the dialogs above it.
void closeQuestionsOver(Route &route)
{
    Navigator *navigator = route.navigator();
    while (navigator != nullptr && navigator->top() != &route && navigator->top() != nullptr
        && navigator->top()->kind() == RouteKind::dialog) {
        navigator->popRoute(navigator->top());
    }
}

// What became of an asked route.
enum class Asked {
    // It went.
    gone,
    // It is shown again, and nothing was put before the user meanwhile.
    keptUnasked,
    // It is shown again after something covered it (the guard's question).
    kept,
};

// Waits until the asked route goes, or is shown again with no answer pending
// and nothing left for it to do on this turn. A road that could stop when it asked and cannot any
// more (`turning` ended meanwhile) closes the question it put, unanswered, so that it is put again
// as the road now is: one question at a time for one route.
QCoro::Task<Asked> stays(
    QPointer<Route> route, QList<QPointer<CommonPopScope>> guards, QPointer<const LeaveRoad> turning)
{
    bool covered = false;
    bool closed = false;
    for (;;) {
        if (route.isNull() || !route->isActive()) {
            co_return Asked::gone;
        }
        if (!closed && turning != nullptr && turning->isEnding()) {
            closed = true;
            closeQuestionsOver(*route);
        }
        covered = covered || !route->isCurrent();
        if (route->isCurrent() && !isAsking(guards)) {
            co_await nextTurn();
            if (route.isNull() || !route->isActive()) {
                co_return Asked::gone;
            }
            covered = covered || !route->isCurrent();
            if (route->isCurrent() && !isAsking(guards)) {
                co_return covered ? Asked::kept : Asked::keptUnasked;
            }
            continue;
        }
        co_await nextChange(route, guards, closed ? nullptr : turning.data());
    }
}

constexpr auto kGateName = "vantrelLeaveGate";

// The window's gate, found by name among the window's objects.
class GateHolder final : public QObject {
public:
    GateHolder(LeaveGate::Pass pass, QObject *parent)
        : QObject(parent)
        , gatePass(std::move(pass))
    {
        setObjectName(QString::fromLatin1(kGateName));
    }
    LeaveGate::Pass gatePass;
};

} // namespace

Navigator::Navigator(QWidget *home, QWidget *parent)
    : QWidget(parent)
    , m_home(home)
    , m_layer(new TransitionLayer(this))
{
    home->setParent(this);
    auto route = std::make_unique<HomeRoute>(home);
    route->attach(this);
    route->m_progress = 1.0;
    route->m_status = RouteStatus::completed;
    route->setCurrent(true);
    m_routes.push_back(std::move(route));
    place(home);
    home->show();
}

Navigator::~Navigator()
{
    // The stack is taken out before any waiter resumes: a waiter may push
    // or pop on this navigator, and must find it empty and refusing rather
    // than have the list change under this walk.
    m_dying = true;
    std::vector<std::unique_ptr<Route>> routes = std::exchange(m_routes, {});
    std::vector<std::unique_ptr<Route>> leaving = std::exchange(m_leaving, {});
    for (const auto &route : routes) {
        route->m_active = false;
        async::safeCompleter(*route->m_result);
    }
    leaving.clear();
    while (!routes.empty()) {
        routes.pop_back();
    }
}

QCoro::Task<std::optional<std::any>> Navigator::pushRoute(std::unique_ptr<Route> route)
{
    if (m_dying) {
        qCWarning(lcKitNavigation, "a route was pushed on a navigator being destroyed; it is not shown");
        route.reset();
        co_return std::nullopt;
    }
    const auto result = route->m_result;
    Route *pushed = route.get();
    // One transition at a time: whatever still runs jumps to its end.
    for (auto &other : m_routes) {
        other->finishNow();
    }
    for (std::size_t i = 0; i < m_leaving.size(); ++i) {
        m_leaving[i]->finishNow();
    }
    Route *previous = top();
    pushed->attach(this);
    QWidget *host = pushed->host();
    host->setParent(this);
    place(host);
    m_routes.push_back(std::move(route));
    updateVisibility();
    pushed->onPushed();
    previous->setCurrent(false);
    pushed->setCurrent(true);
    emit routesChanged();
    pushed->run(true);
    std::optional<std::any> value = co_await result->wait();
    co_return value;
}

bool Navigator::pop(std::optional<std::any> value)
{
    return popRoute(top(), std::move(value));
}

bool Navigator::popRoute(Route *route, std::optional<std::any> value)
{
    if (route == nullptr || route != top() || !canPop()) {
        return false;
    }
    for (std::size_t i = 0; i < m_leaving.size(); ++i) {
        m_leaving[i]->finishNow();
    }
    std::unique_ptr<Route> leaving = std::move(m_routes.back());
    m_routes.pop_back();
    leaving->m_active = false;
    leaving->setCurrent(false);
    const auto result = leaving->m_result;
    m_leaving.push_back(std::move(leaving));
    updateVisibility();
    route->onPopped();
    top()->setCurrent(true);
    emit routesChanged();
    // The exit starts before the caller hears the value, so whatever the
    // caller opens next finds this route already on its way out.
    route->run(false);
    result->resolve(std::move(value));
    emit route->popped();
    return true;
}

void Navigator::maybePop()
{
    if (!canPop()) {
        return;
    }
    const QList<CommonPopScope *> guards = top()->popGuards();
    if (guards.isEmpty()) {
        if (asksAboutEdits(*top())) {
            async::detach(askAboutEdits(top(), std::make_shared<LeaveRoad>()));
            return;
        }
        pop();
        return;
    }
    for (CommonPopScope *guard : guards) {
        guard->backRequested();
    }
}

LeaveRoad::LeaveRoad(bool ending)
    : m_ending(ending)
{
}

void LeaveRoad::end()
{
    if (!m_ending) {
        m_ending = true;
        emit ended();
    }
}

namespace {

EditsQuestion &editsQuestion()
{
    static EditsQuestion question;
    return question;
}

// A route that holds nothing the user made or awaits: no guard, nothing typed or chosen, and no
// dialog unless it only tells something.
bool goesUnasked(const Route &route)
{
    return route.popGuards().isEmpty() && (route.kind() != RouteKind::dialog || route.holdsNothing())
        && !route.edits().any;
}

} // namespace

void Navigator::setEditsQuestion(EditsQuestion question)
{
    editsQuestion() = std::move(question);
}

bool Navigator::asksAboutEdits(const Route &route)
{
    return route.popGuards().isEmpty() && route.edits().any;
}

QCoro::Task<bool> Navigator::askAboutEdits(QPointer<Route> route, std::shared_ptr<LeaveRoad> road)
{
    if (route.isNull() || !route->isActive()) {
        co_return true;
    }
    // A second ask while the first waits would put the same question twice.
    if (route->property("vantrelAskingEdits").toBool()) {
        co_return false;
    }
    const EditsQuestion question = editsQuestion();
    if (!question) {
        // A bare kit without the page kit's question: what was typed is kept, and said so in the log.
        qCWarning(lcKitNavigation, "a route holding edits has no question to ask; it stays");
        co_return false;
    }
    route->setProperty("vantrelAskingEdits", true);
    auto asking = question(route->host(), road, route->edits().typed);
    const EditsAnswer answer = co_await asking;
    if (route.isNull() || !route->isActive()) {
        co_return true;
    }
    route->setProperty("vantrelAskingEdits", false);
    if (answer == EditsAnswer::stay) {
        co_return false;
    }
    if (Navigator *navigator = route->navigator()) {
        // Closed as a leave closes it: the caller hears nothing was made.
        forgetEdits(route->host());
        while (navigator->top() != nullptr && navigator->top() != route && navigator->canPop()
            && navigator->top()->kind() == RouteKind::dialog && navigator->top()->holdsNothing()) {
            navigator->popRoute(navigator->top());
        }
        navigator->popRoute(route, route->leftValue());
    }
    co_return route.isNull() || !route->isActive();
}

bool Navigator::closeUnasked(Route *keep)
{
    while (canPop() && top() != keep && goesUnasked(*top())) {
        popRoute(top(), top()->leftValue());
    }
    return !canPop() || top() == keep;
}

QCoro::Task<bool> Navigator::leaveAll(std::function<void()> reveal, bool ending, Route *keep)
{
    auto leaving = leaveAll(std::move(reveal), std::make_shared<LeaveRoad>(ending), keep);
    co_return co_await leaving;
}

QCoro::Task<bool> Navigator::leaveAll(
    std::function<void()> reveal, std::shared_ptr<LeaveRoad> road, Route *keep)
{
    QPointer<Navigator> self(this);
    const QPointer<Route> kept(keep);
    while (!self.isNull() && !self->m_dying && self->canPop()) {
        const QPointer<Route> route(self->top());
        if (keep != nullptr && route == kept) {
            break;
        }
        if (goesUnasked(*route)) {
            self->popRoute(route, route->leftValue());
            continue;
        }
        if (asksAboutEdits(*route)) {
            // What the user made, in a route that set no guard of its own: the kit's question.
            if (reveal) {
                reveal();
            }
            auto asking = askAboutEdits(route, road);
            const bool gone = co_await asking;
            if (gone || self.isNull()) {
                continue;
            }
            if (!road->isEnding()) {
                co_return false;
            }
            // The road turned into one that cannot stop while the question waited: asked again.
            continue;
        }
        QList<QPointer<CommonPopScope>> guards;
        for (CommonPopScope *guard : route->popGuards()) {
            guards.append(guard);
        }
        // Shown each time it is asked: the user may have gone elsewhere while it waited.
        if (reveal) {
            reveal();
        }
        const bool ending = road->isEnding();
        if (guards.isEmpty()) {
            // A dialog is a question still open, or holds what is typed into it: a leave never
            // answers it for the user. It is shown, and the road stops there, or, when the road
            // cannot stop, waits for the user's own answer.
            if (!ending) {
                co_return false;
            }
            auto closing = nextChange(route, {});
            co_await closing;
            continue;
        }
        for (const QPointer<CommonPopScope> &guard : guards) {
            if (guard) {
                guard->leaveRequested(ending);
            }
        }
        auto answered = stays(route, guards, ending ? nullptr : road.get());
        const Asked asked = co_await answered;
        if (asked == Asked::gone) {
            continue;
        }
        if (!road->isEnding()) {
            co_return false;
        }
        if (!ending) {
            // The road could stop when it asked and cannot any more: asked again as it now is.
            continue;
        }
        // A road that cannot stop asks again what it asked; a guard that keeps its route
        // without a word has nothing to put to the user, and the route goes.
        if (asked == Asked::keptUnasked && !self.isNull() && !route.isNull()) {
            qCWarning(lcKitNavigation, "a guard kept its route on a road that cannot stop; it goes");
            self->popRoute(route);
            continue;
        }
        // The user's save did not go through and the route is theirs to finish: asking again at
        // once would put the same question before they could mend what stopped it.
        while (!route.isNull() && route->isActive() && isLeftToUser(guards)) {
            auto finishing = nextChange(route, guards);
            co_await finishing;
        }
    }
    co_return !self.isNull() && !self->m_dying;
}

void LeaveGate::install(QWidget *holder, Pass pass)
{
    new GateHolder(std::move(pass), holder);
}

namespace {

GateHolder *gateOf(const QWidget *caller)
{
    QWidget *window = caller != nullptr ? caller->window() : nullptr;
    return window != nullptr
        ? dynamic_cast<GateHolder *>(window->findChild<QObject *>(QString::fromLatin1(kGateName)))
        : nullptr;
}

} // namespace

QCoro::Task<bool> LeaveGate::pass(QWidget *caller)
{
    return walk(caller, Road::leave);
}

QCoro::Task<bool> LeaveGate::uncover(QWidget *caller)
{
    return walk(caller, Road::uncover);
}

QCoro::Task<bool> LeaveGate::walk(QWidget *caller, Road road)
{
    GateHolder *holder = gateOf(caller);
    if (holder == nullptr) {
        // A window without a gate (signed out, no home page yet) has its own navigators to leave,
        // outer first: what a sign-in page opened (a registration, a reset) is asked about like any
        // page.
        // A caller inside a navigator leaves that one only: the routes under its own are its own.
        QList<QPointer<Navigator>> navigators;
        if (Navigator *own = Navigator::of(caller)) {
            navigators.append(own);
        } else if (caller != nullptr) {
            for (Navigator *navigator : caller->window()->findChildren<Navigator *>()) {
                navigators.append(navigator);
            }
        }
        const QPointer<Route> keep(Route::of(caller));
        const auto leaving = std::make_shared<LeaveRoad>(road == Road::end);
        for (const QPointer<Navigator> &navigator : navigators) {
            if (navigator.isNull() || !navigator->canPop()) {
                continue;
            }
            auto left = navigator->leaveAll({}, leaving, keep.data());
            if (!co_await left) {
                co_return false;
            }
        }
        co_return true;
    }
    const LeaveGate::Pass pass = holder->gatePass;
    auto passing = pass(caller, road);
    co_return co_await passing;
}

QCoro::Task<void> LeaveGate::end(QWidget *within)
{
    auto ending = walk(within, Road::end);
    co_await ending;
}

bool Navigator::closeRouteOf(const QWidget *inside, std::optional<std::any> value)
{
    Route *route = Route::of(inside);
    if (route == nullptr || route->navigator() == nullptr) {
        return false;
    }
    return route->navigator()->popRoute(route, std::move(value));
}

Route *Navigator::top() const
{
    return m_routes.empty() ? nullptr : m_routes.back().get();
}

QList<Route *> Navigator::routes() const
{
    QList<Route *> list;
    for (const auto &route : m_routes) {
        list.append(route.get());
    }
    return list;
}

Navigator *Navigator::of(const QWidget *widget)
{
    for (QWidget *w = const_cast<QWidget *>(widget); w != nullptr; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            return navigator;
        }
    }
    return nullptr;
}

Navigator *Navigator::forPresenter(const QWidget *context, const char *presenter)
{
    if (context == nullptr) {
        qCWarning(lcKitNavigation, "%s: the caller is gone; nothing is shown", presenter);
        return nullptr;
    }
    Navigator *navigator = of(context);
    if (navigator == nullptr) {
        qCWarning(lcKitNavigation, "%s: no navigator holds the caller; nothing is shown", presenter);
        return nullptr;
    }
    if (navigator->m_dying) {
        qCWarning(lcKitNavigation, "%s: the navigator is being destroyed; nothing is shown", presenter);
        return nullptr;
    }
    return navigator;
}

Navigator *Navigator::rootOf(const QWidget *widget)
{
    Navigator *outermost = nullptr;
    for (Navigator *n = of(widget); n != nullptr; n = of(n->parentWidget())) {
        outermost = n;
    }
    return outermost;
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const auto &route : m_routes) {
        place(route->host());
    }
    for (const auto &route : m_leaving) {
        place(route->host());
    }
    if (m_layer->isRunning()) {
        m_layer->setGeometry(rect());
    }
}

void Navigator::place(QWidget *host)
{
    if (host != nullptr) {
        host->setGeometry(rect());
    }
}

void Navigator::routeSettled(Route *route, bool shown)
{
    if (!shown) {
        for (auto it = m_leaving.begin(); it != m_leaving.end(); ++it) {
            if (it->get() == route) {
                // Deleted later: this runs inside the route's own animation.
                Route *gone = it->release();
                m_leaving.erase(it);
                if (QWidget *host = gone->host()) {
                    host->hide();
                }
                gone->deleteLater();
                break;
            }
        }
    }
    updateVisibility();
}

void Navigator::updateVisibility()
{
    // Everything under the highest page that is fully shown is covered by
    // it; a page still moving is painted by the transition layer instead.
    std::size_t base = 0;
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        if (m_routes[i]->isOpaque() && m_routes[i]->status() == RouteStatus::completed) {
            base = i;
        }
    }
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        Route &route = *m_routes[i];
        const bool visible = i >= base && (!route.isOpaque() || route.status() == RouteStatus::completed);
        if (QWidget *host = route.host()) {
            host->setVisible(visible);
            if (visible) {
                host->raise();
            }
        }
    }
    for (const auto &route : m_leaving) {
        if (QWidget *host = route->host()) {
            host->setVisible(!route->isOpaque());
            host->raise();
        }
    }
    if (m_layer->isRunning()) {
        m_layer->raise();
    }
}

QCoro::Task<std::optional<std::any>> BaseNavigator::pushPage(QWidget *context, QWidget *page)
{
    Navigator *navigator = Navigator::forPresenter(context, "push");
    if (navigator == nullptr) {
        delete page;
        co_return std::nullopt;
    }
    auto pushed = navigator->pushRoute(pageRouteFor(context, page));
    std::optional<std::any> value = co_await pushed;
    co_return value;
}

std::unique_ptr<Route> BaseNavigator::pageRouteFor(const QWidget *context, QWidget *page)
{
    const QWidget *window = context != nullptr ? context->window() : nullptr;
    const double width = window != nullptr ? window->width() : 0;
    if (model::AppState::viewModeOf(width) == model::ViewMode::mobile) {
        return std::make_unique<CommonRoute>(page);
    }
    return std::make_unique<CommonDesktopRoute>(page);
}

} // namespace vantrel::ui::kit
