#include "ui/shell/PageTable.h"
// Before any screen of the panel: its namespace would hide the panel client's in this header.
#include "ui/shell/ShellContext.h"

#include "app/AppServices.h"
#include "app/ClientGraph.h"
#include "app/NetworkImageFileCache.h"
#include "async/UncaughtError.h"
#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "panel/state/NoticeNotifier.h"
#include "platform/AppPath.h"
#include "platform/http/Request.h"
#include "state/StateRoot.h"
#include "ui/connections/ConnectionsView.h"
#include "ui/connections/RequestsView.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/editor/EditorImports.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/landing/LandingProxyView.h"
#include "ui/logs/LogsView.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/panel/account/InvitePage.h"
#include "ui/panel/account/NoticeHtmlContent.h"
#include "ui/panel/account/NoticePage.h"
#include "ui/panel/account/TrafficDetailsPage.h"
#include "ui/panel/account/V2boardInfoCard.h"
#include "ui/panel/commerce/OrderHistoryPage.h"
#include "ui/panel/commerce/ShopPage.h"
#include "ui/panel/common/PanelScreenParts.h"
#include "ui/panel/support/NetworkDiagnosticsPage.h"
#include "ui/panel/support/OnlineSupportPage.h"
#include "ui/panel/support/OnlineSupportServices.h"
#include "ui/panel/support/TicketListPage.h"
#include "ui/profiles/ProfilesView.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxiesView.h"
#include "ui/settings/NetworkItems.h"
#include "ui/settings/ResourcesView.h"
#include "ui/shell/FileDialogs.h"
#include "ui/shell/Picker.h"

#include <QDir>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <stdexcept>

namespace vantrel::ui::shell {

using model::PageLabel;

namespace {

// A page whose screen has not landed: its title in the middle of the page.
class PlaceholderPage final : public QWidget {
public:
    PlaceholderPage(PageLabel page, QWidget *parent)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        setObjectName(QStringLiteral("page-") + QString::fromStdString(model::enumName(page)));
        i18n::bindText(
            this, [page](const i18n::AppLocalizations &) { return PageTable::title(page); },
            [this](const QString &title) {
                m_title = title;
                setAccessibleName(title);
                update();
            });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintTextLine(painter, QRectF(rect()), theme.text[kit::TextRole::titleLarge], m_title,
            theme.color(colour::Role::onSurfaceVariant), Qt::AlignCenter);
    }

private:
    kit::ThemeListener *m_listener;
    QString m_title;
};

struct PageLine {
    const char *icon;
    const char *description; // message name, or null
    bool keep;
};

// Icon, description and keep of each page. The dashboard is built afresh
// each time it is shown; every other page keeps its place and input.
PageLine lineOf(PageLabel page)
{
    switch (page) {
    case PageLabel::dashboard:
        return {"space_dashboard", nullptr, false};
    case PageLabel::shop:
        return {"shopping_bag", nullptr, true};
    case PageLabel::proxies:
        return {"article", nullptr, true};
    case PageLabel::profiles:
        return {"folder", nullptr, true};
    case PageLabel::requests:
        return {"view_timeline", "requestsDesc", true};
    case PageLabel::connections:
        return {"ballot", "connectionsDesc", true};
    case PageLabel::resources:
        return {"storage", "resourcesDesc", true};
    case PageLabel::logs:
        return {"adb", "logsDesc", true};
    case PageLabel::account:
        return {"account_circle", nullptr, true};
    }
    return {"help", nullptr, true};
}

QCoro::Task<std::optional<QString>> noSavePath()
{
    co_return std::nullopt;
}

// The system's file dialog over the window, as the controller's own picker
// opens it; the dialogs live as long as the pick.
QCoro::Task<std::optional<app::ImportPickers::PickedFile>> pickFileOverWindow(
    QPointer<QWidget> window, QString downloadDir)
{
    SystemFileDialogs dialogs(window);
    Picker picker(std::move(downloadDir), dialogs);
    auto picking = picker.pickImportFile();
    co_return co_await std::move(picking);
}

// A file picker over the page's window, for the screens that import a file.
std::function<QCoro::Task<std::optional<app::ImportPickers::PickedFile>>()> filePickerOver(
    ShellContext &context, QWidget *parent)
{
    const QString downloadDir = context.globalState.services().paths().downloadDirPath();
    QPointer<QWidget> window = parent != nullptr ? parent->window() : nullptr;
    return [window, downloadDir]() { return pickFileOverWindow(window, downloadDir); };
}

// The script editor's imports over the page's window: the client's HTTP helper
// and the file picker.
editor::EditorImports editorImportsOver(ShellContext &context, QWidget *parent)
{
    app::ShellFacilities *facilities = &context.shellFacilities;
    editor::EditorImports imports;
    imports.fetchText = [facilities](QString url) -> QCoro::Task<platform::http::HttpResponse> {
        if (facilities->request == nullptr) {
            throw std::runtime_error("no HTTP client");
        }
        auto fetching = facilities->request->getTextResponseForUrl(std::move(url));
        co_return co_await std::move(fetching);
    };
    imports.pickFile = filePickerOver(context, parent);
    return imports;
}

// The profile screens reach the shell's dialogs through the facilities the
// shell fills, looked up when used. The override page's script editor
// imports as the other editors do.
QWidget *buildProfilesPage(ShellContext &context, QWidget *parent)
{
    app::ShellFacilities *facilities = &context.shellFacilities;
    auto pickFile = filePickerOver(context, parent);
    editor::EditorImports imports = editorImportsOver(context, parent);
    return new profiles::ProfilesView(
        profiles::ProfilesContext {context.globalState, context.controller, context.layout, context.clock,
            [facilities](QString name) {
                return facilities->chooseSavePath ? facilities->chooseSavePath(std::move(name))
                                                  : noSavePath();
            },
            pickFile, std::move(imports)},
        parent);
}

} // namespace

struct PageTable::PanelPages {
    std::unique_ptr<ui::panel::PanelScreenParts> parts;
    QPointer<kit::SnackBarHost> snackBars;
};

PageTable::PageTable() = default;
PageTable::~PageTable() = default;

namespace {

// The panel screens' context over the window's snack bars; none without a loaded graph.
std::optional<ui::panel::PanelScreenContext> panelContextOf(
    ShellContext *context, std::unique_ptr<PageTable::PanelPages> &pages, QWidget *parent)
{
    if (context == nullptr || context->graph == nullptr) {
        return std::nullopt;
    }
    // The page area builds its pages without a parent; they share the snack bars made over the
    // window by whatever came first (the sign-in pages).
    if (parent == nullptr && (!pages || !pages->snackBars)) {
        return std::nullopt;
    }
    if (!pages) {
        pages = std::make_unique<PageTable::PanelPages>();
        pages->parts = std::make_unique<ui::panel::PanelScreenParts>(*context->graph);
    }
    if (!pages->snackBars) {
        QWidget *window = parent->window();
        pages->snackBars = new kit::SnackBarHost(window, context->clock);
        pages->snackBars->setParent(window);
    }
    return pages->parts->context(*pages->snackBars);
}

// The account page's openers of the support and tools screens. The coroutines take the panel
// context by value, so a sheet still open when the page goes keeps what it uses.
QCoro::Task<void> openSupportChatFor(ui::panel::PanelScreenContext panel, QPointer<QWidget> caller,
    QString link, ::vantrel::panel::ChatType type, double width)
{
    if (!caller) {
        co_return;
    }
    auto opening = ui::panel::openOnlineSupport(panel, caller, std::move(link), type, width);
    co_await opening;
}

QWidget *diagnosticsPageOf(const ui::panel::PanelScreenContext &panel)
{
    state::StateRoot *root = &panel.root;
    return ui::panel::buildNetworkDiagnosticsPage(
        panel, [root] { return root->runTimeStates().runTimeProvider().value().has_value(); },
        [root] {
            return static_cast<int>(root->configStates().patchClashConfigProvider().value().mixedPort);
        });
}

// The account page's context: the pages its menu opens and the openers of other screens.
ui::panel::AccountContext accountContextOf(ShellContext &context, const ui::panel::PanelScreenContext &panel)
{
    ui::panel::AccountContext account {panel, {}, {}, {}, {}, {}, {}, {}, {}};
    account.orderHistoryPage = [panel]() -> QWidget * { return new ui::panel::V2boardOrderPage(panel); };
    account.trafficDetailsPage = [panel]() -> QWidget * { return new ui::panel::TrafficDetailsPage(panel); };
    account.ticketsPage = [panel]() -> QWidget * { return new ui::panel::TicketListPage(panel); };
    account.invitePage = [panel]() -> QWidget * { return new ui::panel::InvitePage(panel); };
    account.openOnlineSupport
        = [panel](QWidget *caller, QString link, ::vantrel::panel::ChatType type, double width) {
              async::detach(openSupportChatFor(panel, caller, std::move(link), type, width));
          };
    ::vantrel::panel::OnlineSupportSessionControl *support = &panel.support;
    account.prewarmOnlineSupport
        = [support] { ui::panel::OnlineSupportServices::of(*support).probe().prewarm(); };
    account.networkDiagnosticsPage = [panel]() -> QWidget * { return diagnosticsPageOf(panel); };
    ShellContext *shell = &context;
    account.openToolsSettings = [shell](QWidget *caller) {
        if (shell->openToolsSettings) {
            shell->openToolsSettings(caller);
        }
    };
    return account;
}

// The dashboard with what it may not build itself: the group tabs of its
// node sheet, the landing-proxy manager and the script editor's imports.
// The notice pop-up holds its own copy of the panel's context: the banner or page that asked
// for it may go while it is open.
QCoro::Task<void> showNoticeFor(
    ui::panel::PanelScreenContext panel, QWidget *caller, ::vantrel::panel::UserNotice notice)
{
    auto showing = ui::panel::showPanelNoticePopupDialog(panel, caller, std::move(notice));
    co_await showing;
}

// The panel's parts on the dashboard: notices, the account card and the support chat.
dashboard::DashboardPanelParts dashboardPanelPartsOf(const ui::panel::PanelScreenContext &panel)
{
    dashboard::DashboardPanelParts parts;
    parts.noticeBanner = [panel]() -> QWidget * {
        // The pop-up opens over the banner, which exists only once its opener has been made.
        auto self = std::make_shared<QPointer<QWidget>>();
        auto *banner = new ui::panel::NoticeMarqueeBanner(
            panel, [panel, self](const ::vantrel::panel::UserNotice &notice) {
                if (*self) {
                    async::detach(showNoticeFor(panel, *self, notice));
                }
            });
        *self = banner;
        return banner;
    };
    parts.noticePage = [panel]() -> QWidget * { return new ui::panel::NoticePage(panel); };
    parts.showNoticePopup = [panel](QWidget *caller, ::vantrel::panel::UserNotice notice) {
        return showNoticeFor(panel, caller, std::move(notice));
    };
    ::vantrel::panel::NoticeNotifier *notices = &panel.notices;
    parts.popupNotice = [notices] { return notices->getPopupNotice(); };
    parts.accountCard
        = [panel](bool compact) -> QWidget * { return new ui::panel::V2boardInfoCard(panel, compact); };
    parts.openOnlineSupport = [panel](QWidget *caller, QString link, model::ChatType type, double width) {
        async::detach(openSupportChatFor(panel, caller, std::move(link), type, width));
    };
    return parts;
}

QWidget *buildDashboard(
    ShellContext &context, QWidget *parent, const std::optional<ui::panel::PanelScreenContext> &panel)
{
    app::AppController &controller = context.controller;
    viewstate::ProxyGroupViewStates &groups = context.layout.groups();
    dashboard::DashboardContext screen(controller, context.clock, groups, context.panelConfig, context.user);
    screen.buildProxiesTabs = [&controller, &groups](int columns) {
        auto *view = new proxies::ProxiesTabView(controller, groups, columns);
        const QPointer<proxies::ProxiesTabView> tabs(view);
        return dashboard::NodeSheetTabs {view, [tabs]() -> QCoro::Task<void> {
                                             if (tabs) {
                                                 auto testing = tabs->delayTestCurrentGroup();
                                                 co_await testing;
                                             }
                                         }};
    };
    app::GlobalState *state = &context.globalState;
    screen.openLandingProxies = [state](QWidget *caller) {
        return landing::openLandingProxies(caller, landing::LandingContext {*state, nullptr});
    };
    screen.editorImports
        = [&context, window = QPointer<QWidget>(parent)] { return editorImportsOver(context, window); };
    screen.tunItem = [&controller](QWidget *row) { return new settings::TUNItem(controller, row); };
    screen.tunStackItem = [&controller](QWidget *row) { return new settings::TunStackItem(controller, row); };
    screen.systemProxyItem
        = [&controller](QWidget *row) { return new settings::SystemProxyItem(controller, row); };
    screen.bypassDomainItem
        = [&controller](QWidget *row) { return new settings::BypassDomainItem(controller, row); };
    if (panel) {
        screen.panelParts = dashboardPanelPartsOf(*panel);
    }
    return new dashboard::DashboardView(std::move(screen), parent);
}

} // namespace

QString PageTable::title(PageLabel page)
{
    return i18n::Localization::instance().textForName(QString::fromStdString(model::enumName(page)));
}

QWidget *PageTable::placeholder(PageLabel page, QWidget *parent)
{
    return new PlaceholderPage(page, parent);
}

kit::ImageFileCache *PageTable::groupIconCache() const
{
    if (m_context == nullptr || m_context->shellFacilities.request == nullptr) {
        return nullptr;
    }
    if (!m_groupIcons) {
        // The browser-like client follows the process-wide route, with the
        // limits of the client's other downloads.
        app::NetworkImageFileCacheLimits limits;
        limits.request = platform::http::RequestSettings {}.downloadLimits;
        m_groupIcons = std::make_unique<app::NetworkImageFileCache>(
            QDir(m_context->globalState.services().paths().homeDirPath())
                .filePath(QStringLiteral("group_icons")),
            m_context->shellFacilities.request->browserClient(), m_context->clock, limits);
    }
    return m_groupIcons.get();
}

QWidget *PageTable::build(PageLabel page, QWidget *parent) const
{
    ShellContext *context = m_context;
    if (context == nullptr) {
        return placeholder(page, parent);
    }
    switch (page) {
    case PageLabel::dashboard:
        return buildDashboard(*context, parent, panelContextOf(context, m_panel, parent));
    case PageLabel::proxies: {
        auto *view
            = new proxies::ProxiesView(context->controller, context->layout.groups(), context->clock, parent);
        view->setPickFile(filePickerOver(*context, parent));
        view->setImageCache(groupIconCache());
        return view;
    }
    case PageLabel::profiles:
        return buildProfilesPage(*context, parent);
    case PageLabel::shop:
        if (const auto panel = panelContextOf(context, m_panel, parent)) {
            return new ui::panel::ShopPage(*panel, parent);
        }
        return placeholder(page, parent);
    case PageLabel::account:
        if (const auto panel = panelContextOf(context, m_panel, parent)) {
            return new ui::panel::V2boardAccountView(accountContextOf(*context, *panel), parent);
        }
        return placeholder(page, parent);
    case PageLabel::resources:
        return new settings::ResourcesView(context->controller, parent);
    case PageLabel::connections:
        return new connections::ConnectionsView(context->controller, context->clock, nullptr, parent);
    case PageLabel::requests:
        return new connections::RequestsView(context->controller, context->clock, nullptr, parent);
    case PageLabel::logs:
        return new logs::LogsView(context->controller, context->clock, nullptr, parent);
    default:
        return placeholder(page, parent);
    }
}

model::NavigationItem PageTable::item(PageLabel page) const
{
    const PageLine line = lineOf(page);
    model::NavigationItem item;
    item.icon = QString::fromLatin1(line.icon);
    item.label = page;
    if (line.description != nullptr) {
        item.description = QString::fromLatin1(line.description);
    }
    item.keep = line.keep;
    // The context is attached after the graph asked for the items: each
    // builder looks for it when the page is first shown.
    item.builder = model::Operation<QObject *(QObject *)>(
        [this, page](QObject *parent) -> QObject * { return build(page, qobject_cast<QWidget *>(parent)); });
    return item;
}

PageTable::SignInParts PageTable::signInParts(QWidget *window) const
{
    const auto panel = panelContextOf(m_context, m_panel, window);
    if (!panel) {
        return {};
    }
    return {&panel->imageCache,
        [panel = *panel](QWidget *caller, QString link, model::ChatType type, double width) {
            return openSupportChatFor(panel, caller, std::move(link), type, width);
        }};
}

} // namespace vantrel::ui::shell
