#include "ui/proxies/ProxiesView.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/CommonPopupMenu.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/proxies/DelayTestButton.h"
#include "ui/proxies/ProvidersView.h"
#include "ui/proxies/ProxiesListView.h"
#include "ui/proxies/ProxiesSetting.h"
#include "ui/proxies/ProxiesTabView.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel::ui::proxies {

namespace {

using Text = QString (i18n::AppLocalizations::*)() const;

QString viewText(Text text)
{
    return (i18n::appLocalizations().*text)();
}

} // namespace

ProxiesView::ProxiesView(app::AppController &controller, viewstate::ProxyGroupViewStates &views,
    async::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_views(views)
{
    setObjectName(QStringLiteral("page-proxies"));
    m_body = new QStackedWidget;
    m_tabView = new ProxiesTabView(controller, views);
    m_body->addWidget(m_tabView);
    m_fab = new DelayTestButton([this]() -> QCoro::Task<void> {
        auto testing = m_tabView->delayTestCurrentGroup();
        co_await testing;
    });

    kit::ScaffoldProps props;
    props.body = m_body;
    props.title = viewText(&i18n::AppLocalizations::proxies);
    props.floatingActionButton = m_fab;
    viewstate::AppBarSearchState search;
    search.autoAddSearch = true;
    search.onSearch = model::Operation<void(const QString &)>(
        std::function<void(const QString &)>([&controller](const QString &text) {
            controller.root().runTimeStates().queryProvider(model::QueryTag::proxies)->set(text);
        }));
    props.searchState = search;
    m_scaffold = new kit::CommonScaffold(std::move(props), clock);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    i18n::bindText(
        this, [](const i18n::AppLocalizations &) { return viewText(&i18n::AppLocalizations::proxies); },
        [this](const QString &title) { m_scaffold->setTitle(title); });

    auto &run = controller.root().runTimeStates();
    controller.root().configStates().proxiesStyleSettingProvider().select(
        this, [](const model::ProxiesStyle &style) { return style.type == model::ProxiesType::tab; },
        state::Listener<bool>([this](const bool *, const bool &tab) { applyStyle(tab); }),
        state::Delivery::Immediate);
    run.providersProvider().select(
        this, [](const QList<model::ExternalProvider> &providers) { return !providers.isEmpty(); },
        state::Listener<bool>([this](const bool *, const bool &has) {
            m_hasProviders = has;
            m_scaffold->setActions(buildActions());
        }),
        state::Delivery::Immediate);
    // Leaving the page ends its search.
    run.currentPageLabelProvider().select(
        this, [](const model::PageLabel &page) { return page == model::PageLabel::proxies; },
        state::Listener<bool>([this](const bool *before, const bool &now) {
            if (before && *before && !now) {
                m_scaffold->handleExitSearching();
            }
        }));
}

void ProxiesView::setImageCache(kit::ImageFileCache *cache)
{
    m_imageCache = cache;
    if (m_listView != nullptr) {
        m_listView->setImageCache(cache);
    }
}

void ProxiesView::applyStyle(bool tabStyle)
{
    m_tabStyle = tabStyle;
    if (!tabStyle && !m_listView) {
        m_listView = new ProxiesListView(m_controller, m_views);
        m_listView->setImageCache(m_imageCache);
        m_body->addWidget(m_listView);
    }
    m_body->setCurrentWidget(tabStyle ? static_cast<QWidget *>(m_tabView) : m_listView);
    m_fab->setVisible(tabStyle);
    m_scaffold->setActions(buildActions());
}

QList<QWidget *> ProxiesView::buildActions()
{
    QList<QWidget *> actions;
    if (m_tabStyle) {
        m_locate = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("adjust"),
            viewText(&i18n::AppLocalizations::proxies));
        m_locate->setObjectName(QStringLiteral("locateButton"));
        i18n::bindText(
            m_locate, [](const i18n::AppLocalizations &l) { return l.proxies(); },
            [button = m_locate](const QString &name) { button->setAccessibleName(name); });
        connect(m_locate, &QAbstractButton::clicked, this, [this] { m_tabView->scrollToGroupSelected(); });
        actions << m_locate;
    }
    const QPointer<ProxiesView> self(this);
    auto *box = new kit::CommonPopupBox(
        [this](kit::CommonPopupBox::Open open) -> QWidget * {
            m_menu = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("more_vert"),
                viewText(&i18n::AppLocalizations::more));
            m_menu->setObjectName(QStringLiteral("menuButton"));
            i18n::bindText(
                m_menu, [](const i18n::AppLocalizations &l) { return l.more(); },
                [button = m_menu](const QString &name) { button->setAccessibleName(name); });
            connect(m_menu, &QAbstractButton::clicked, m_menu,
                [this, open] { open(kit::isMobileView(this) ? QPointF(0, 0) : QPointF(0, 20)); });
            return m_menu;
        },
        [self]() -> QWidget * {
            QList<kit::PopupMenuItemData> entries {kit::PopupMenuItemData(
                viewText(&i18n::AppLocalizations::settings),
                [self] {
                    if (self) {
                        self->showSettings();
                    }
                },
                QStringLiteral("tune"))};
            if (self && self->m_hasProviders) {
                entries << kit::PopupMenuItemData(
                    viewText(&i18n::AppLocalizations::providers),
                    [self] {
                        if (self) {
                            self->showProviders();
                        }
                    },
                    QStringLiteral("poll"));
            }
            return new kit::CommonPopupMenu(entries);
        });
    actions << box;
    return actions;
}

void ProxiesView::showSettings()
{
    app::AppController &controller = m_controller;
    async::detach([](QPointer<ProxiesView> view, app::AppController *owner) -> QCoro::Task<void> {
        if (!view) {
            co_return;
        }
        auto shown = kit::showSheet(
            view,
            [owner](kit::SheetType type) -> QWidget * {
                auto *frame = new kit::AdaptiveSheetScaffold(
                    type, new ProxiesSetting(*owner), viewText(&i18n::AppLocalizations::settings));
                // Its section titles follow a language switch while it is open; so does its own.
                i18n::bindText(frame->titleLabel(),
                    [](const i18n::AppLocalizations &texts) { return texts.settings(); });
                return frame;
            },
            kit::SheetProps {std::nullopt, true});
        co_await shown;
    }(QPointer<ProxiesView>(this), &controller));
}

void ProxiesView::showProviders()
{
    app::AppController &controller = m_controller;
    auto pickFile = m_pickFile;
    async::detach([](QPointer<ProxiesView> view, app::AppController *owner,
                      ProviderFilePicker pick) -> QCoro::Task<void> {
        if (!view) {
            co_return;
        }
        auto shown = kit::showExtend(view, [owner, pick](kit::SheetType type) -> QWidget * {
            return new ProvidersView(*owner, type, pick);
        });
        co_await shown;
    }(QPointer<ProxiesView>(this), &controller, std::move(pickFile)));
}

} // namespace vantrel::ui::proxies
