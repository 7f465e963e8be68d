#include "ui/shell/HomePage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/ExitGate.h"
#include "ui/shell/NavigationDestination.h"
#include "ui/shell/PageArea.h"
#include "ui/shell/ShellContext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <coroutine>

namespace vantrel::ui::shell {

using colour::Role;

namespace {

// The import layer's dimming of the page.
constexpr int kScrimAlpha = static_cast<int>(0.46 * 255 + 0.5);
constexpr int kImportGap = 16;

// A one-pixel line in the outline-variant colour, faint.
class FaintLine final : public QWidget {
public:
    explicit FaintLine(QWidget *parent)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor line = m_listener->theme().color(Role::outlineVariant);
        line.setAlphaF(0.5F);
        QPainter(this).fillRect(rect(), line);
    }

private:
    kit::ThemeListener *m_listener;
};

// The import layer's card: surface-coloured, rounded like every card.
class ImportCard final : public QWidget {
public:
    explicit ImportCard(QWidget *parent)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { restyle(); }))
    {
        setObjectName(QStringLiteral("importCard"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(32, 24, 32, 24);
        column->setSpacing(kImportGap);
        auto *ring = new kit::CircularProgress(this);
        ring->setValue(std::nullopt);
        column->addWidget(ring, 0, Qt::AlignHCenter);
        m_text = new QLabel(this);
        m_text->setTextFormat(Qt::PlainText);
        m_text->setObjectName(QStringLiteral("importText"));
        i18n::bindText(
            m_text, [](const i18n::AppLocalizations &texts) { return texts.importingSubscribe(); });
        column->addWidget(m_text, 0, Qt::AlignHCenter);
        restyle();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Role::surfaceContainerLow));
        painter.drawRoundedRect(QRectF(rect()), theme.shapes.card, theme.shapes.card);
    }

private:
    void restyle()
    {
        const kit::Theme &theme = m_listener->theme();
        const kit::TextStyle style = theme.text.bodyMedium();
        m_text->setFont(style.font());
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, theme.color(Role::onSurface));
        m_text->setPalette(palette);
        update();
    }

    kit::ThemeListener *m_listener;
    QLabel *m_text = nullptr;
};

} // namespace

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
}

void NavigationBar::setItems(const QList<model::NavigationItem> &items, int currentIndex)
{
    QList<model::PageLabel> labels;
    for (const model::NavigationItem &item : items) {
        labels << item.label;
    }
    if (labels != m_labels) {
        m_labels = labels;
        qDeleteAll(m_destinations);
        m_destinations.clear();
        for (const model::NavigationItem &item : items) {
            auto *destination
                = new NavigationDestination(NavigationDestination::Place::bar, item.label, item.icon, this);
            const model::PageLabel page = item.label;
            connect(destination, &QAbstractButton::clicked, this, [this, page] { emit chosen(page); });
            layout()->addWidget(destination);
            m_destinations << destination;
        }
    }
    for (int i = 0; i < m_destinations.size(); ++i) {
        m_destinations[i]->setSelected(i == currentIndex);
    }
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_listener->theme().color(Role::surfaceContainer));
}

ImportLayer::ImportLayer(QWidget *parent)
    : QWidget(parent)
    , m_card(new ImportCard(this))
{
    setObjectName(QStringLiteral("importLayer"));
    hide();
}

void ImportLayer::setShown(bool shown)
{
    setVisible(shown);
    if (shown) {
        raise();
    }
}

void ImportLayer::resizeEvent(QResizeEvent *event)
{
    const QSize card = m_card->sizeHint();
    m_card->setGeometry(
        (width() - card.width()) / 2, (height() - card.height()) / 2, card.width(), card.height());
    QWidget::resizeEvent(event);
}

void ImportLayer::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, kScrimAlpha));
}

HomePage::HomePage(ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_pageArea(new PageArea)
    , m_barLine(new FaintLine(nullptr))
    , m_bar(new NavigationBar)
    , m_sidebar(nullptr)
    , m_import(nullptr)
{
    setObjectName(QStringLiteral("homePage"));
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("pageColumn"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pageArea, 1);
    layout->addWidget(m_barLine);
    layout->addWidget(m_bar);
    m_sidebar = new AppSidebarContainer(context, column, this);
    connect(m_sidebar, &AppSidebarContainer::chosen, this,
        [this](model::PageLabel page) { leaveRevealed(page); });
    // The tools would cover the page whose question waits, as another page would replace it.
    m_sidebar->setToolsHeld([this] {
        if (!m_asking) {
            return false;
        }
        revealAsked();
        return true;
    });
    m_import = new ImportLayer(this);
    connect(m_bar, &NavigationBar::chosen, this, [this](model::PageLabel page) {
        m_context.controller.toPage(page);
        leaveRevealed(page);
    });

    auto *backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    backKey->setContext(Qt::WindowShortcut);
    connect(backKey, &QShortcut::activated, this, [this] { back(); });
    qApp->installEventFilter(this);

    auto &runTime = context.globalState.root().runTimeStates();
    runTime.currentPageLabelProvider().listen(
        this, [this](const model::PageLabel *, const model::PageLabel &page) {
            if (holdAsked(page)) {
                return;
            }
            const bool mobile = m_context.globalState.root().runTimeStates().isMobileViewProvider().value();
            const bool animate = mobile
                && m_context.globalState.root().configStates().appSettingProvider().value().isAnimateToPage;
            m_pageArea->toPage(page, animate);
        });
    m_navigation = context.layout.navigationStateProvider();
    m_navigation->listen(
        this,
        [this](const viewstate::NavigationState *, const viewstate::NavigationState &now) { follow(now); },
        state::Delivery::Immediate);
    // When a setting adds or removes pages, the view jumps to the current
    // page's new place without a slide.
    m_currentItems = context.layout.currentNavigationItemsStateProvider();
    m_currentItems->listen(this,
        [this](const viewstate::NavigationItemsState *previous, const viewstate::NavigationItemsState &now) {
            const model::PageLabel current
                = m_context.globalState.root().runTimeStates().currentPageLabelProvider().value();
            if (previous != nullptr && previous->value.size() != now.value.size() && !holdAsked(current)) {
                m_pageArea->toPage(current, false);
            }
        });
    context.user.listen(
        this, [this](const ::vantrel::panel::UserState *previous, const ::vantrel::panel::UserState &now) {
            if (previous == nullptr || previous->isImportingSubscribe != now.isImportingSubscribe) {
                m_import->setShown(now.isImportingSubscribe);
            }
        });
    m_import->setShown(context.user.state().isImportingSubscribe);
    kit::LeaveGate::install(
        this, [this](QWidget *caller, kit::LeaveGate::Road road) { return letPagesGo(caller, road); });
}

namespace {

// Resumes on a later turn of the event loop: a walk the destructor broke off does not resume its
// waiters (a sign-in page being built, a road going on) inside the destructor.
struct LaterTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<bool> HomePage::letPagesGo(QWidget *caller, kit::LeaveGate::Road road)
{
    const bool ending = road == kit::LeaveGate::Road::end;
    if (const std::shared_ptr<Walk> running = m_walk) {
        if (!ending) {
            // A second road would put the same questions a second time. A page is shown for the
            // user: what covers the window and asks nothing goes, so that the question waiting
            // on a page is seen.
            if (QPointer<kit::Navigator> root(kit::Navigator::rootOf(this));
                road == kit::LeaveGate::Road::uncover && m_asking && root != nullptr) {
                root->closeUnasked(kit::Route::of(caller));
            }
            revealAsked();
            co_return false;
        }
        // The questions put for the walk under way are put again as the session's end puts them,
        // one for each route, and their answers serve both roads.
        running->overtaken = running->overtaken || !running->road->isEnding();
        running->everyPage = true;
        running->road->end();
        auto finishing = running->done->wait();
        co_return (co_await finishing).value_or(false);
    }
    auto next = std::make_shared<Walk>();
    next->road = std::make_shared<kit::LeaveRoad>(ending);
    next->everyPage = road != kit::LeaveGate::Road::uncover;
    m_walk = next;
    auto walking = walk(next, caller);
    const bool passed = co_await walking;
    if (next->homeGone) {
        // Resumed as the home page's navigators went: `this` is half gone, and whoever waits
        // hears nothing was passed once the destructor is over.
        co_await LaterTurn {};
        next->done->resolve(false);
        co_return false;
    }
    next->done->resolve(passed);
    // A road the session's end took over has nothing left to do: its pages went with the session.
    co_return passed && (ending || !next->overtaken);
}

QCoro::Task<bool> HomePage::walk(std::shared_ptr<Walk> walk, QWidget *caller)
{
    // The home page's destructor marks the walk before its navigators go and resume it: from then
    // on it counts as gone though its pointer is still set.
    const QPointer<HomePage> page(this);
    const auto alive = [page, walk] { return !page.isNull() && !walk->homeGone; };
    kit::Route *keep = kit::Route::of(caller);
    const auto done = [page, alive](bool passed) {
        if (alive()) {
            page->m_walk.reset();
            page->m_asking.reset();
        }
        return passed && alive();
    };
    const QPointer<kit::Route> kept(keep);
    // Routes above the caller's own, or above the home page: what a pass has to ask about.
    const auto holdsMore = [&kept](const kit::Navigator *navigator) {
        return navigator != nullptr && navigator->canPop() && (kept.isNull() || navigator->top() != kept);
    };
    // Passes until one finds nothing: what was opened while a question waited (an editor on a page
    // already passed, a page built meanwhile, a route over the whole window) is asked about too.
    for (bool found = true; found;) {
        found = false;
        // What covers the whole window first: it is what the user sees.
        if (QPointer<kit::Navigator> root(kit::Navigator::rootOf(this)); holdsMore(root)) {
            found = true;
            auto leaving = root->leaveAll(
                [page, alive] {
                    if (alive() && page->m_context.runFacilities.showWindow) {
                        page->m_context.runFacilities.showWindow(true);
                    }
                },
                walk->road, keep);
            if (!co_await leaving || !alive()) {
                co_return done(false);
            }
        }
        if (!walk->everyPage) {
            co_return done(true);
        }
        for (const model::PageLabel label : m_pageArea->builtPages()) {
            if (!alive()) {
                co_return done(false);
            }
            QPointer<kit::Navigator> navigator(qobject_cast<kit::Navigator *>(m_pageArea->builtPage(label)));
            if (!holdsMore(navigator)) {
                continue;
            }
            found = true;
            auto leaving = navigator->leaveAll(
                [page, alive, label] {
                    if (alive()) {
                        page->m_asking = label;
                        page->revealPage(label);
                    }
                },
                walk->road, keep);
            if (!co_await leaving) {
                co_return done(false);
            }
            if (alive()) {
                page->m_asking.reset();
            }
        }
    }
    co_return done(true);
}

void HomePage::revealAsked()
{
    if (m_asking) {
        revealPage(*m_asking);
    } else if (m_context.runFacilities.showWindow) {
        // What covers the whole window is asking.
        m_context.runFacilities.showWindow(true);
    }
}

void HomePage::revealPage(model::PageLabel page)
{
    if (m_context.runFacilities.showWindow && !window()->isVisible()) {
        m_context.runFacilities.showWindow(true);
    }
    if (isListed(page)) {
        // Through the navigation, so that its destination claims the page; the area is moved here
        // too, for a page already current under a page revealed over it.
        const bool wasRevealed = m_revealed.has_value();
        m_revealed.reset();
        m_context.controller.toPage(page);
        if (wasRevealed || m_pageArea->current() != page) {
            m_pageArea->toPage(page, false);
            follow(m_navigation->value());
            m_sidebar->select(m_navigation->value().currentIndex);
        }
        return;
    }
    // Not in the navigation: shown over the current page, and no destination claims it.
    showOver(page);
}

void HomePage::showOver(model::PageLabel page)
{
    m_revealed = page;
    m_pageArea->reveal(page);
    m_sidebar->select(-1);
    m_bar->setItems(m_navigation->value().navigationItems, -1);
}

void HomePage::leaveRevealed(model::PageLabel page)
{
    if (holdAsked(page) || !m_revealed) {
        return;
    }
    m_revealed.reset();
    // The current page may be the one chosen: nothing else would bring it back.
    m_pageArea->toPage(page, false);
    follow(m_navigation->value());
    m_sidebar->select(m_navigation->value().currentIndex);
}

HomePage::~HomePage()
{
    qApp->removeEventFilter(this);
    // Whoever waits for the walk under way is not left waiting, and hears so on a later turn: a
    // waiter resumed here would run inside this destructor (a sign-in page built while the page
    // that holds this one is being destroyed).
    if (m_walk) {
        m_walk->homeGone = true;
        if (QCoreApplication::instance() != nullptr) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done = m_walk->done] { done->resolve(false); },
                Qt::QueuedConnection);
        } else {
            m_walk->done->resolve(false);
        }
    }
}

void HomePage::follow(const viewstate::NavigationState &state)
{
    const bool mobile = state.viewMode == model::ViewMode::mobile;
    m_pageArea->setItems(state.navigationItems, mobile);
    if (!holdAsked(state.pageLabel)) {
        m_pageArea->toPage(state.pageLabel, false);
        // A current page that is not listed, when the home page opens or when a setting takes it
        // out of the navigation: the area shows the page the navigation highlights, so that what
        // the user sees, the rail or bar and back all agree.
        if (!m_pageArea->current() && !state.navigationItems.isEmpty()) {
            const auto highlighted
                = std::clamp(state.currentIndex, 0, static_cast<int>(state.navigationItems.size()) - 1);
            m_pageArea->toPage(state.navigationItems.at(highlighted).label, false);
        }
        m_bar->setItems(state.navigationItems, state.currentIndex);
    }
    m_bar->setVisible(mobile);
    m_barLine->setVisible(mobile);
}

bool HomePage::holdAsked(model::PageLabel wanted)
{
    if (!m_asking || (wanted == *m_asking && isListed(wanted))) {
        return false;
    }
    // Shown over what the navigation now names, as a page revealed for a question is: no
    // destination claims it, and the first one pressed once the question is answered replaces it.
    showOver(*m_asking);
    return true;
}

bool HomePage::isListed(model::PageLabel page) const
{
    const QList<model::NavigationItem> &items = m_navigation->value().navigationItems;
    return std::any_of(
        items.begin(), items.end(), [page](const model::NavigationItem &item) { return item.label == page; });
}

void HomePage::back()
{
    // The page shown, which is the current one unless that left the navigation.
    const std::optional<model::PageLabel> shown = m_pageArea->current();
    QWidget *page = shown ? m_pageArea->builtPage(*shown) : nullptr;
    kit::Navigator *navigator = kit::Navigator::of(page != nullptr ? page : this);
    if (navigator != nullptr && navigator->canPop()) {
        navigator->maybePop();
        return;
    }
    async::detach(backOrExitAskedByUser(m_context.controller, window()));
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    m_sidebar->setGeometry(rect());
    m_import->setGeometry(rect());
    QWidget::resizeEvent(event);
}

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    // The mouse's back button anywhere over the home page, whichever part
    // is under the pointer.
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget != nullptr && (widget == this || isAncestorOf(widget)) && isVisible()) {
            back();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel::ui::shell
