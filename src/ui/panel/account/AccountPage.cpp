#include "ui/panel/account/AccountPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/NoticeNotifier.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/panel/account/AccountParts.h"
#include "ui/panel/account/ChangePasswordPage.h"
#include "ui/panel/account/NoticeHtmlContent.h"
#include "ui/panel/account/V2boardInfoCard.h"
#include "ui/panel/common/ApiRouteStatus.h"
#include "ui/panel/common/PanelBottomSheetRoute.h"
#include "ui/panel/common/PanelModalSheetSurface.h"
#include "ui/panel/common/PanelRefreshHelper.h"
#include "ui/panel/common/PanelSnackBar.h"
#include "ui/panel/common/V2bInputField.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace vantrel::ui::panel {

using colour::Role;
using vantrel::panel::AppConfig;

namespace {

QCoro::Task<bool> accountLoadRequest(vantrel::panel::UserNotifier &user, bool refreshSubscribe)
{
    if (!user.state().isLoggedIn) {
        auto restoring = user.init();
        co_await restoring;
    } else if (refreshSubscribe) {
        auto refreshing = user.refreshSubscribe();
        co_await refreshing;
    }
    co_return true;
}

const AppConfig *currentOrCachedOf(const vantrel::panel::ConfigState &state)
{
    if (state.config) {
        return state.config.get();
    }
    return state.cachedConfig.get();
}

struct EntryLook {
    const char *icon;
    QString (*title)(const i18n::AppLocalizations &);
};

EntryLook entryLook(AccountEntry entry)
{
    switch (entry) {
    case AccountEntry::orderHistory:
        return {"receipt_long", [](const i18n::AppLocalizations &t) { return t.orderHistory(); }};
    case AccountEntry::trafficDetails:
        return {"donut_large", [](const i18n::AppLocalizations &t) { return t.trafficDetails(); }};
    case AccountEntry::myTickets:
        return {"confirmation_number", [](const i18n::AppLocalizations &t) { return t.myTickets(); }};
    case AccountEntry::onlineSupport:
        return {"headset_mic", [](const i18n::AppLocalizations &t) { return t.onlineSupport(); }};
    case AccountEntry::officialWebsite:
        return {"language", [](const i18n::AppLocalizations &t) { return t.officialWebsite(); }};
    case AccountEntry::joinGroup:
        return {"group", [](const i18n::AppLocalizations &t) { return t.joinGroup(); }};
    case AccountEntry::inviteManagement:
        return {"group_add", [](const i18n::AppLocalizations &t) { return t.inviteManagement(); }};
    case AccountEntry::giftCardExchange:
        return {"card_giftcard", [](const i18n::AppLocalizations &t) { return t.giftCardExchange(); }};
    case AccountEntry::changePassword:
        return {"lock_reset", [](const i18n::AppLocalizations &t) { return t.changePassword(); }};
    case AccountEntry::networkDiagnostics:
        return {"network_check", [](const i18n::AppLocalizations &t) { return t.networkDiagnostics(); }};
    case AccountEntry::toolsSettings:
        return {"settings", [](const i18n::AppLocalizations &t) { return t.toolsSettings(); }};
    }
    return {"help", [](const i18n::AppLocalizations &) { return QString(); }};
}

// The grab handle at the top of the gift-card sheet.
class GiftSheetHandle final : public QWidget {
public:
    GiftSheetHandle()
        : m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        setFixedSize(36, 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = m_listener->theme().color(Role::onSurfaceVariant);
        colour.setAlphaF(0.4);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 2, 2);
        painter.fillPath(shape, colour);
    }

private:
    kit::ThemeListener *m_listener;
};

// The gift-card exchange: the code field and the redeem button. The code belongs to the page,
// so it survives a failed exchange and the sheet's closing.
class GiftCardSheet final : public QWidget {
public:
    explicit GiftCardSheet(V2boardAccountView *page)
        : m_page(page)
    {
        setObjectName(QStringLiteral("giftCardSheet"));
        const i18n::AppLocalizations &texts = i18n::appLocalizations();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new GiftSheetHandle, 0, Qt::AlignHCenter);
        column->addSpacing(20);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(10);
        titleRow->addWidget(new AccountIcon(QStringLiteral("card_giftcard"), Role::primary, 24));
        auto *title = new PanelLabel(kit::TextRole::titleLarge, Role::onSurface);
        title->setBold(true);
        title->setText(texts.giftCardExchange());
        titleRow->addWidget(title, 1);
        column->addLayout(titleRow);
        column->addSpacing(18);
        m_field = new V2bInputField;
        m_field->setObjectName(QStringLiteral("giftCardCodeField"));
        m_field->setPrefixIcon(QStringLiteral("confirmation_number"));
        m_field->setHintText(texts.giftCardExchangeCodeHint());
        m_field->setSemanticLabel(texts.giftCardExchangeCodeHint());
        m_field->setText(page->giftCardCode());
        QObject::connect(m_field, &V2bInputField::textChanged, this, [this](const QString &text) {
            if (m_page) {
                m_page->setGiftCardCode(text);
            }
        });
        QObject::connect(m_field, &V2bInputField::submitted, this, [this] { async::detach(submit()); });
        column->addWidget(m_field);
        column->addSpacing(18);
        m_button = new AccountButton(kit::ButtonKind::filled, texts.redeem());
        m_button->setObjectName(QStringLiteral("giftCardRedeemButton"));
        m_button->setIconName(QStringLiteral("redeem"));
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_button->setStyleAdjust([](kit::ButtonStyle &style, const kit::Theme &) {
            style.height = 48;
            // The panel's 28, held to half the height as the button paints it: a pill at any height.
            style.radius = 28;
            style.label = style.label.toBold();
        });
        QObject::connect(m_button, &QAbstractButton::clicked, this, [this] { async::detach(submit()); });
        column->addWidget(m_button);
    }

    V2bInputField *field() const { return m_field; }

    QCoro::Task<void> submit()
    {
        if (m_redeeming || !m_page) {
            co_return;
        }
        m_redeeming = true;
        m_button->setBusy(true);
        QPointer<GiftCardSheet> self(this);
        auto redeeming = m_page->handleRedeemGiftCard();
        const bool redeemed = co_await redeeming;
        if (!self) {
            co_return;
        }
        if (redeemed) {
            m_field->setText(QString());
            kit::Navigator::closeRouteOf(this);
            co_return;
        }
        m_redeeming = false;
        m_button->setBusy(false);
    }

private:
    QPointer<V2boardAccountView> m_page;
    V2bInputField *m_field;
    AccountButton *m_button;
    bool m_redeeming = false;
};

} // namespace

V2boardAccountView::V2boardAccountView(AccountContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_refresh(new PanelRefreshHelper(this, m_context.panel.snackBars))
    , m_content(new QWidget)
    , m_contentLayout(new QVBoxLayout)
    , m_menu(new QWidget)
    , m_menuLayout(new QVBoxLayout(m_menu))
{
    setObjectName(QStringLiteral("page-account"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const PanelScreenContext &panel = m_context.panel;

    // The list: 16 on every side, its column at most 1100 wide, centred at the top.
    auto *centre = new QHBoxLayout(m_content);
    centre->setContentsMargins(16, 16, 16, 16);
    auto *columnHost = new QWidget;
    columnHost->setMaximumWidth(static_cast<int>(kContentMaxWidth));
    columnHost->setLayout(m_contentLayout);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    centre->addStretch();
    centre->addWidget(columnHost, 100);
    centre->addStretch();

    m_card = new V2boardInfoCard(panel, false);
    m_contentLayout->addWidget(m_card);

    auto *missing = new QWidget;
    auto *missingRow = new QHBoxLayout(missing);
    missingRow->setContentsMargins(16, 16, 16, 16);
    missingRow->setSpacing(12);
    missingRow->addWidget(new AccountIcon(QStringLiteral("error"), Role::error, 24));
    auto *missingText = new PanelLabel(kit::TextRole::bodyLarge, Role::onSurface);
    i18n::bindText(missingText, [](const i18n::AppLocalizations &all) { return all.notLoggedIn(); });
    missingRow->addWidget(missingText, 1);
    m_notLoggedIn = new kit::CommonCard(model::CommonCardType::plain, missing);
    m_notLoggedIn->setObjectName(QStringLiteral("accountNotLoggedIn"));
    m_contentLayout->addWidget(m_notLoggedIn);
    m_contentLayout->addSpacing(12);

    m_menuLayout->setContentsMargins(0, 0, 0, 0);
    m_menuLayout->setSpacing(0);
    m_contentLayout->addWidget(m_menu);
    m_contentLayout->addSpacing(24);

    m_logout = new AccountButton(kit::ButtonKind::filled, texts.logout());
    m_logout->setObjectName(QStringLiteral("accountLogoutButton"));
    m_logout->setIconName(QStringLiteral("logout"));
    m_logout->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_logout->setStyleAdjust([](kit::ButtonStyle &style, const kit::Theme &) {
        style.height = 56;
        style.radius = 28;
        style.container = QColor::fromRgba(kLogoutColour);
        style.content = Qt::white;
        style.stateLayer = Qt::white;
        style.label = style.label.toBold();
        style.label.size = 16;
    });
    i18n::bindText(m_logout, [](const i18n::AppLocalizations &all) { return all.logout(); });
    connect(m_logout, &QAbstractButton::clicked, this, [this] { async::detach(logout()); });
    m_contentLayout->addWidget(m_logout);
    m_contentLayout->addSpacing(30);
    m_contentLayout->addStretch();

    QScrollArea *scroll = accountScrollArea(m_content);
    // The rows take the keyboard focus; the list itself only scrolls.
    scroll->setFocusPolicy(Qt::NoFocus);

    auto *watcher = new ApiRouteStatusWatcher(panel.config, this);
    m_routeStatus = new ApiRouteStatusAction(panel.snackBars, panel.clock, 22, 4);
    m_routeStatus->setSnapshot(watcher->snapshot());
    connect(watcher, &ApiRouteStatusWatcher::changed, m_routeStatus,
        [status = m_routeStatus](const ApiRouteStatusSnapshot &snapshot) { status->setSnapshot(snapshot); });

    kit::ScaffoldProps props;
    props.title = texts.account();
    props.body = m_refresh->refreshBody(scroll, [this]() -> QCoro::Task<void> {
        auto refreshing = refreshAccountView();
        co_await refreshing;
    });
    props.actions
        = {m_routeStatus, m_refresh->refreshAction([this] { async::detach(refreshAccountView()); })};
    m_scaffold = new kit::CommonScaffold(std::move(props), panel.clock, this);
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &all) { return all.account(); },
        [scaffold = m_scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);

    m_subscriptions.append(panel.user.listen(
        this, [this](const auto *, const auto &) { rebuild(); }, state::Delivery::OnChange));
    m_subscriptions.append(panel.config.listen(
        this,
        [this](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &state) {
            const AppConfig *config = currentOrCachedOf(state);
            prewarmOnlineSupportIfNeeded(config != nullptr && config->hasOnlineSupport());
            rebuild();
        },
        state::Delivery::OnChange));
    const AppConfig *config = currentOrCachedOf(panel.config.state());
    prewarmOnlineSupportIfNeeded(config != nullptr && config->hasOnlineSupport());
    rebuild();
    QTimer::singleShot(0, this, [this] { async::detach(loadAccountView(true, false, true)); });
}

V2boardAccountView::~V2boardAccountView() = default;

void V2boardAccountView::prewarmOnlineSupportIfNeeded(bool hasSupport)
{
    if (!hasSupport || m_supportPrewarmed) {
        return;
    }
    m_supportPrewarmed = true;
    if (m_context.prewarmOnlineSupport) {
        m_context.prewarmOnlineSupport();
    }
}

AccountMenuItem *V2boardAccountView::entryItem(AccountEntry entry) const
{
    for (AccountMenuItem *item : m_menu->findChildren<AccountMenuItem *>()) {
        if (item->property("accountEntry").toInt() == static_cast<int>(entry)) {
            return item;
        }
    }
    return nullptr;
}

QList<AccountMenuSection *> V2boardAccountView::sections() const
{
    return m_menu->findChildren<AccountMenuSection *>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget *V2boardAccountView::buildMenuItem(AccountEntry entry)
{
    const EntryLook look = entryLook(entry);
    auto *item = new AccountMenuItem(QString::fromLatin1(look.icon), look.title(i18n::appLocalizations()),
        [this, entry] { openEntry(entry); });
    item->setProperty("accountEntry", static_cast<int>(entry));
    item->setObjectName(QStringLiteral("accountEntry-%1").arg(static_cast<int>(entry)));
    i18n::bindText(
        item, [title = look.title](const i18n::AppLocalizations &all) { return title(all); },
        [item](const QString &text) { item->setTitle(text); });
    return item;
}

void V2boardAccountView::rebuild()
{
    const vantrel::panel::UserState &user = m_context.panel.user.state();
    const vantrel::panel::ConfigState &config = m_context.panel.config.state();
    const bool signedIn = user.isLoggedIn;
    m_card->setVisible(signedIn && user.subscribe);
    m_notLoggedIn->setVisible(!signedIn);
    m_logout->setVisible(signedIn);
    const QList<AccountEntry> entries
        = visibleAccountEntries(config.config.get(), currentOrCachedOf(config), signedIn);
    if (m_shownFirst && entries == m_entries) {
        return;
    }
    m_shownFirst = true;
    m_entries = entries;
    // The rows are made again only when the set of entries changes, so focus and hover survive
    // the ordinary state changes.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    int focusedEntry = -1;
    if (focused && m_menu->isAncestorOf(focused)) {
        focusedEntry = focused->property("accountEntry").toInt();
    }
    for (QWidget *old : m_menu->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        m_menuLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    while (QLayoutItem *item = m_menuLayout->takeAt(0)) {
        delete item;
    }
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const auto section = [this, &entries](const QString &icon, const QString &title,
                             QList<AccountEntry> members, QString (*text)(const i18n::AppLocalizations &)) {
        QList<QWidget *> rows;
        for (const AccountEntry entry : members) {
            if (entries.contains(entry)) {
                rows.append(buildMenuItem(entry));
            }
        }
        auto *box = new AccountMenuSection(icon, title, rows, m_menu);
        i18n::bindText(
            box, [text](const i18n::AppLocalizations &all) { return text(all); },
            [box](const QString &value) { box->setTitle(value); });
        m_menuLayout->addWidget(box);
        return box;
    };
    section(QStringLiteral("support_agent"), texts.helpSupport(),
        {AccountEntry::orderHistory, AccountEntry::trafficDetails, AccountEntry::myTickets,
            AccountEntry::onlineSupport, AccountEntry::officialWebsite, AccountEntry::joinGroup,
            AccountEntry::inviteManagement, AccountEntry::giftCardExchange},
        [](const i18n::AppLocalizations &all) { return all.helpSupport(); });
    m_menuLayout->addSpacing(12);
    if (signedIn) {
        section(QStringLiteral("manage_accounts"), texts.accountManagement(), {AccountEntry::changePassword},
            [](const i18n::AppLocalizations &all) { return all.accountManagement(); });
        m_menuLayout->addSpacing(12);
    }
    section(QStringLiteral("settings"), texts.softwareSettings(),
        {AccountEntry::networkDiagnostics, AccountEntry::toolsSettings},
        [](const i18n::AppLocalizations &all) { return all.softwareSettings(); });
    if (focusedEntry >= 0) {
        if (AccountMenuItem *item = entryItem(static_cast<AccountEntry>(focusedEntry))) {
            item->setFocus(Qt::OtherFocusReason);
        }
    }
}

void V2boardAccountView::openEntry(AccountEntry entry)
{
    const PanelScreenContext &panel = m_context.panel;
    const vantrel::panel::ConfigState &state = panel.config.state();
    switch (entry) {
    case AccountEntry::orderHistory:
        openSideSheet(m_context.orderHistoryPage, 600);
        return;
    case AccountEntry::trafficDetails:
        openSideSheet(m_context.trafficDetailsPage, 600);
        return;
    case AccountEntry::myTickets:
        openSideSheet(m_context.ticketsPage, 600);
        return;
    case AccountEntry::inviteManagement:
        openSideSheet(m_context.invitePage, 800);
        return;
    case AccountEntry::changePassword: {
        const PanelScreenContext screen = panel;
        openSideSheet([screen]() -> QWidget * { return new ChangePasswordPage(screen); }, 600);
        return;
    }
    case AccountEntry::onlineSupport: {
        const AppConfig *config = currentOrCachedOf(state);
        if (config != nullptr && m_context.openOnlineSupport) {
            m_context.openOnlineSupport(this,
                AppConfig::normalizeChatLink(config->chatType, config->chatLink), config->chatType, 700);
        }
        return;
    }
    case AccountEntry::officialWebsite:
        if (state.config && !state.config->hostSource.isEmpty()) {
            vantrel::panel::openPanelExternalUrl(panel.urlOpener, state.config->hostSource);
        }
        return;
    case AccountEntry::joinGroup:
        if (state.config && !state.config->customer.trimmed().isEmpty()) {
            vantrel::panel::openPanelExternalUrl(panel.urlOpener, state.config->customer.trimmed());
        }
        return;
    case AccountEntry::giftCardExchange:
        showGiftCardExchangeSheet();
        return;
    case AccountEntry::networkDiagnostics:
        openSideSheet(m_context.networkDiagnosticsPage, 600, false);
        return;
    case AccountEntry::toolsSettings:
        if (m_context.openToolsSettings) {
            m_context.openToolsSettings(this);
        }
        return;
    }
}

void V2boardAccountView::openSideSheet(std::function<QWidget *()> page, double width, bool requiresLogin)
{
    if (requiresLogin && !m_context.panel.user.state().isLoggedIn) {
        showPanelSnackBar(m_context.panel, i18n::appLocalizations().notLoggedIn(), accountHintSnack());
        return;
    }
    if (!page) {
        return;
    }
    kit::ExtendProps props;
    props.maxWidth = width;
    props.blur = false;
    props.forceFull = false;
    async::detach(kit::showExtend(
        this, [page](kit::SheetType) { return page(); }, props));
}

QCoro::Task<void> V2boardAccountView::loadAccountView(
    bool forceBlocking, bool refreshSubscribe, bool showNoticePopup)
{
    QPointer<V2boardAccountView> self(this);
    vantrel::panel::UserNotifier &user = m_context.panel.user;
    PanelRunOptions options;
    options.forceBlocking = forceBlocking;
    auto running = m_refresh->run<bool>(
        m_loadedOnce, [&user, refreshSubscribe] { return accountLoadRequest(user, refreshSubscribe); },
        options);
    const std::optional<bool> answered = co_await running;
    if (!self) {
        co_return;
    }
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        rebuild();
    }
    if (answered.value_or(false) && showNoticePopup) {
        auto offering = showNoticePopupIfNeeded();
        co_await offering;
    }
}

QCoro::Task<void> V2boardAccountView::refreshAccountView()
{
    auto loading = loadAccountView(false, true, false);
    co_await loading;
}

QCoro::Task<void> V2boardAccountView::showNoticePopupIfNeeded()
{
    const PanelScreenContext panel = m_context.panel;
    const vantrel::panel::SharedAppConfig config = panel.config.state().config;
    if (!config || !config->notice || !panel.user.state().isLoggedIn) {
        co_return;
    }
    QPointer<V2boardAccountView> self(this);
    auto asking = panel.notices.getPopupNotice();
    const std::optional<vantrel::panel::UserNotice> notice = co_await asking;
    if (!self || !notice) {
        co_return;
    }
    auto showing = showPanelNoticePopupDialog(panel, this, *notice);
    co_await showing;
}

void V2boardAccountView::showGiftCardExchangeSheet()
{
    kit::Navigator *navigator = kit::Navigator::rootOf(this);
    if (navigator == nullptr) {
        return;
    }
    auto *sheet = new GiftCardSheet(this);
    PanelModalSheetSurface::Options options;
    options.maxHeightFactor = 0.85;
    options.liftWithKeyboard = true;
    options.padding = QMargins(20, 12, 20, 20);
    auto *surface = new PanelModalSheetSurface(sheet, options);
    surface->setObjectName(QStringLiteral("giftCardSheetSurface"));
    async::detach(navigator->pushRoute(std::make_unique<PanelBottomSheetRoute>(surface)));
}

QCoro::Task<bool> V2boardAccountView::handleRedeemGiftCard()
{
    const PanelScreenContext panel = m_context.panel;
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const QString code = m_giftCardCode.trimmed();
    if (code.isEmpty()) {
        showPanelSnackBar(panel, texts.giftCardExchangeCodeHint(), accountHintSnack());
        co_return false;
    }
    if (!panel.user.state().isLoggedIn) {
        showPanelSnackBar(panel, texts.notLoggedIn(), accountHintSnack());
        co_return false;
    }
    QPointer<V2boardAccountView> self(this);
    std::exception_ptr failure;
    bool redeemed = false;
    try {
        auto redeeming = panel.user.redeemGiftCard(code);
        redeemed = co_await redeeming;
    } catch (...) {
        failure = std::current_exception();
    }
    const i18n::AppLocalizations &now = i18n::appLocalizations();
    if (failure) {
        showPanelSnackBar(panel, vantrel::panel::formatPanelError(now, failure), accountErrorSnack());
        co_return false;
    }
    if (!self) {
        co_return redeemed;
    }
    if (redeemed) {
        m_giftCardCode.clear();
        showPanelSnackBar(panel, now.redeemSuccess(), accountSuccessSnack());
        co_return true;
    }
    showPanelSnackBar(
        panel, accountStateErrorText(now, panel.user.state().error, now.redeemFailed()), accountErrorSnack());
    co_return false;
}

QCoro::Task<void> V2boardAccountView::logout()
{
    QPointer<V2boardAccountView> self(this);
    const PanelScreenContext panel = m_context.panel;
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    kit::MessageOptions options;
    options.title = texts.logoutConfirmTitle();
    options.message = texts.logoutConfirmContent();
    options.cancelText = texts.cancel();
    options.confirmText = texts.confirm();
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> confirmed = co_await asking;
    if (!confirmed.value_or(false) || !self) {
        co_return;
    }
    // Every page goes with the account: what was left open on them is asked about first, those
    // opened over this page (a ticket's reply) as well as those on the other pages and over the
    // whole window.
    auto passing = kit::LeaveGate::pass(this);
    if (!co_await passing || !self) {
        co_return;
    }
    // The button stays on the page while a sign-out walks the pages and waits on the panel. A
    // second press asks again (a question left open is shown once more), but the account goes
    // once: whichever press passes the walk first signs out, the others end here.
    if (m_loggingOut) {
        co_return;
    }
    m_loggingOut = true;
    const auto done = qScopeGuard([self] {
        if (self) {
            self->m_loggingOut = false;
        }
    });
    std::exception_ptr failure;
    try {
        auto leaving = panel.user.logout();
        co_await leaving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    const i18n::AppLocalizations &now = i18n::appLocalizations();
    if (failure) {
        showPanelSnackBar(panel, vantrel::panel::formatPanelError(now, failure), accountErrorSnack());
        co_return;
    }
    showPanelSnackBar(panel, now.logoutSuccess(), accountSuccessSnack());
}

} // namespace vantrel::ui::panel
