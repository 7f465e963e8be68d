#include "ui/proxies/ProxiesTabView.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/TabBar.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/SettingCards.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/proxies/ProxyCardGrid.h"
#include "ui/proxies/ProxyMetrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace vantrel::ui::proxies {

namespace {

using Text = QString (i18n::AppLocalizations::*)() const;

QString textOf(Text text)
{
    return (i18n::appLocalizations().*text)();
}

} // namespace

QHash<QString, double> &ProxiesTabView::pageListStoreMap()
{
    static QHash<QString, double> offsets;
    return offsets;
}

ProxiesTabView::ProxiesTabView(app::AppController &controller, viewstate::ProxyGroupViewStates &views,
    std::optional<int> columns, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_views(views)
    , m_columnOverride(columns)
    , m_body(new QStackedWidget(this))
    , m_tabs(new QWidget(m_body))
    , m_barRow(new QWidget(m_tabs))
    , m_tabBar(new kit::TabBar(textOf(&i18n::AppLocalizations::proxyGroup), m_barRow))
    , m_more(new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("chevron_right"),
          textOf(&i18n::AppLocalizations::proxyGroup), m_barRow))
    , m_pages(new QStackedWidget(m_tabs))
    , m_empty(new kit::NullStatus(
          textOf(&i18n::AppLocalizations::noProxy), kit::EmptyIllustration::proxy, m_body))
{
    setObjectName(QStringLiteral("proxiesTabView"));
    // The bar and its "all groups" button are spoken as the group list, in the language of now.
    i18n::bindText(
        this, [](const i18n::AppLocalizations &l) { return l.proxyGroup(); },
        [this](const QString &name) {
            m_tabBar->setAccessibleName(name);
            m_more->setAccessibleName(name);
        });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_tabs);

    auto *row = new QHBoxLayout(m_barRow);
    row->setContentsMargins(static_cast<int>(kBarInset), 0, static_cast<int>(kBarInset), 0);
    row->setSpacing(0);
    row->addWidget(m_tabBar, 1);
    row->addWidget(m_more);
    m_more->hide();
    connect(m_more, &QAbstractButton::clicked, this, [this] { showMoreMenu(); });

    auto *column = new QVBoxLayout(m_tabs);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_barRow);
    column->addWidget(m_pages, 1);

    connect(m_tabBar, &kit::TabBar::currentChanged, this, [this](int index) { tabChosen(index); });

    m_tabState = m_views.proxiesTabStateProvider();
    m_tabController = m_views.proxiesTabControllerStateProvider();
    m_stateSubscription = m_tabState->listen(
        this,
        [this](const viewstate::ProxiesTabState *, const viewstate::ProxiesTabState &now) {
            tabStateChanged(now);
        },
        state::Delivery::Immediate);
    m_controllerSubscription = m_tabController->listen(
        this,
        [this](const viewstate::ProxyGroupViewStates::TabController *previous,
            const viewstate::ProxyGroupViewStates::TabController &now) {
            tabControllerChanged(previous, now);
        },
        state::Delivery::Immediate);
}

ProxiesTabView::~ProxiesTabView() = default;

QString ProxiesTabView::storageKey(const QString &groupName) const
{
    const std::optional<QString> profileId = m_controller.globalState().config().currentProfileId;
    return (profileId ? *profileId : QStringLiteral("null")) + QStringLiteral("_proxiesTabList_") + groupName;
}

const model::Group *ProxiesTabView::shownGroup(const QString &name) const
{
    // Read afresh: the tab names may be told of a change before the groups are.
    for (const model::Group &group : m_tabState->value().groups) {
        if (group.name == name) {
            return &group;
        }
    }
    return nullptr;
}

ProxyCardGrid *ProxiesTabView::currentGrid() const
{
    return qobject_cast<ProxyCardGrid *>(m_pages->currentWidget());
}

void ProxiesTabView::tabStateChanged(const viewstate::ProxiesTabState &state)
{
    m_state = state;
    const int columns = m_columnOverride.value_or(state.columns);
    // The grids follow the groups shown; a group no longer shown lets go of its grid.
    for (auto it = m_grids.begin(); it != m_grids.end();) {
        const model::Group *group = shownGroup(it.key());
        if (!group) {
            m_gridKeys.remove(it.value());
            m_pages->removeWidget(it.value());
            it.value()->deleteLater();
            it = m_grids.erase(it);
            continue;
        }
        ProxyCardGrid *grid = it.value();
        grid->setGroup(*group);
        grid->setColumns(columns);
        grid->setCardType(state.proxyCardType);
        const QString key = storageKey(group->name);
        if (m_gridKeys.value(grid) != key) {
            // Another profile's grid of the same name: its own offset.
            m_gridKeys.insert(grid, key);
            grid->setScrollOffset(pageListStoreMap().value(key, 0));
        }
        ++it;
    }
    m_body->setCurrentWidget(state.groups.isEmpty() ? static_cast<QWidget *>(m_empty) : m_tabs);
    if (!currentGrid() || currentGrid()->group().name != m_names.value(m_tabBar->currentIndex())) {
        showGroup(m_tabBar->currentIndex());
    }
}

void ProxiesTabView::tabControllerChanged(const viewstate::ProxyGroupViewStates::TabController *previous,
    const viewstate::ProxyGroupViewStates::TabController &now)
{
    // A change of the current group alone never rebuilds the tabs.
    if (previous && previous->a == now.a && !m_names.isEmpty()) {
        return;
    }
    if (previous && now.a == m_names && !m_names.isEmpty()) {
        return;
    }
    m_names = now.a;
    const QSignalBlocker quiet(m_tabBar);
    m_tabBar->setTabs(m_names);
    if (m_names.isEmpty()) {
        return;
    }
    const int index = std::max(0, static_cast<int>(m_names.indexOf(now.b.value_or(QString()))));
    m_tabBar->setCurrentIndex(index);
    showGroup(index);
    scheduleWriteBack(index);
    updateOverflow();
}

void ProxiesTabView::tabChosen(int index)
{
    showGroup(index);
    scheduleWriteBack(index);
}

void ProxiesTabView::showGroup(int index)
{
    if (index < 0 || index >= m_names.size()) {
        return;
    }
    const QString name = m_names[index];
    ProxyCardGrid *grid = m_grids.value(name);
    if (!grid) {
        const model::Group *group = shownGroup(name);
        if (!group) {
            return;
        }
        grid = new ProxyCardGrid(m_controller, m_views, m_pages);
        grid->setColumns(m_columnOverride.value_or(m_state.columns));
        grid->setCardType(m_state.proxyCardType);
        grid->setGroup(*group);
        m_pages->addWidget(grid);
        m_grids.insert(name, grid);
        const QString key = storageKey(name);
        m_gridKeys.insert(grid, key);
        grid->resize(m_pages->size());
        grid->setScrollOffset(pageListStoreMap().value(key, 0));
        connect(grid, &ProxyCardGrid::scrollOffsetChanged, this,
            [this, grid](double offset) { pageListStoreMap().insert(m_gridKeys.value(grid), offset); });
    }
    m_pages->setCurrentWidget(grid);
}

void ProxiesTabView::scheduleWriteBack(int index)
{
    if (index < 0) {
        return;
    }
    m_pendingIndex = index;
    if (m_writeBackScheduled) {
        return;
    }
    m_writeBackScheduled = true;
    // At the end of this turn of the event loop: of several index changes
    // within it only the last is stored.
    QTimer::singleShot(0, this, [this] {
        m_writeBackScheduled = false;
        const std::optional<int> pending = std::exchange(m_pendingIndex, std::nullopt);
        if (!pending || *pending >= m_names.size()) {
            return;
        }
        const QString &name = m_names[*pending];
        if (m_controller.getCurrentGroupName() != name) {
            m_controller.updateCurrentGroupName(name);
        }
    });
}

void ProxiesTabView::updateOverflow()
{
    const double room = width() - 2 * kBarInset;
    const bool overflow = m_tabBar->contentWidth() > room;
    if (overflow == m_overflow && m_more->isVisible() == overflow) {
        return;
    }
    m_overflow = overflow;
    m_more->setVisible(overflow);
    // While the tabs overflow, the more button takes the end of the row.
    auto *row = static_cast<QHBoxLayout *>(m_barRow->layout());
    row->setContentsMargins(static_cast<int>(kBarInset), 0, overflow ? 0 : static_cast<int>(kBarInset), 0);
}

void ProxiesTabView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_more->setIconName(
        kit::isMobileView(this) ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"));
    updateOverflow();
}

void ProxiesTabView::showMoreMenu()
{
    const QPointer<ProxiesTabView> self(this);
    auto builder = [self](kit::SheetType type) -> QWidget * {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        if (self) {
            const std::optional<QString> current = self->m_controller.getCurrentGroupName();
            for (int i = 0; i < self->m_names.size(); ++i) {
                const QString name = self->m_names[i];
                // The entry closes its own sheet; it exists only once made.
                auto made = std::make_shared<QPointer<QWidget>>();
                auto *card = new kit::SettingTextCard(
                    name, current == name,
                    [self, made, i, name] {
                        if (self) {
                            self->m_tabBar->setCurrentIndex(i);
                            self->m_controller.updateCurrentGroupName(name);
                        }
                        if (*made) {
                            kit::Navigator::closeRouteOf(*made);
                        }
                    },
                    list);
                *made = card;
                card->setObjectName(QStringLiteral("groupEntry"));
                column->addWidget(card);
            }
        }
        column->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        auto *frame = new kit::AdaptiveSheetScaffold(type, scroll, QString());
        i18n::bindText(
            frame->titleLabel(), [](const i18n::AppLocalizations &texts) { return texts.proxyGroup(); });
        return frame;
    };
    async::detach([](QPointer<ProxiesTabView> view, kit::SheetBuilder build) -> QCoro::Task<void> {
        if (!view) {
            co_return;
        }
        auto shown = kit::showSheet(view, std::move(build));
        co_await shown;
    }(self, builder));
}

QCoro::Task<void> ProxiesTabView::delayTestCurrentGroup()
{
    if (m_testing) {
        co_return;
    }
    m_testing = true;
    const QPointer<ProxiesTabView> self(this);
    const std::optional<QString> current = m_controller.getCurrentGroupName();
    ProxyCardGrid *grid = current ? m_grids.value(*current) : nullptr;
    QList<model::Proxy> proxies;
    std::optional<QString> testUrl;
    if (grid) {
        proxies = QList<model::Proxy>(grid->proxies().begin(), grid->proxies().end());
        testUrl = grid->group().testUrl;
    }
    std::exception_ptr failure;
    try {
        auto testing = m_controller.groupDelayTest().delayTest(proxies, testUrl);
        co_await testing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_testing = false;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void ProxiesTabView::scrollToGroupSelected()
{
    const std::optional<QString> current = m_controller.getCurrentGroupName();
    ProxyCardGrid *grid = current ? m_grids.value(*current) : nullptr;
    if (!grid || grid->maxScrollExtent() <= 0) {
        return;
    }
    kit::ThemeScope *scope = kit::ThemeScope::of(this);
    if (!scope) {
        return;
    }
    const QList<model::Proxy> proxies(grid->proxies().begin(), grid->proxies().end());
    const double target = std::min(
        ProxyMetrics::getScrollToSelectedOffset(m_controller, scope->measure(), *current, proxies) + 16,
        grid->maxScrollExtent());
    grid->animateScrollTo(target, kLocateDuration, kit::motion::cubicBezier(0.42, 0, 1, 1));
}

} // namespace vantrel::ui::proxies
