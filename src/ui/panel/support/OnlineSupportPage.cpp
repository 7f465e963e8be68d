#include "ui/panel/support/OnlineSupportPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/painted/CommonTargetIcon.h"
#include "ui/panel/common/PanelScreenContext.h"
#include "ui/panel/support/OnlineSupportLog.h"
#include "ui/panel/support/OnlineSupportServices.h"
#include "ui/panel/support/SupportParts.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace vantrel::ui::panel {

Q_LOGGING_CATEGORY(lcOnlineSupport, "vantrel.panel.support")

namespace {

// The corners of the toolbar's square buttons.
constexpr double kToolbarRadius = 14;

// The system the client runs on, as the chat's open line names it.
QString hostPlatformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::kernelType();
#endif
}

using vantrel::panel::ChatType;

const QStringList kNetworkHints {QStringLiteral("timeout"), QStringLiteral("timed out"),
    QStringLiteral("unreachable"), QStringLiteral("cannot connect"), QStringLiteral("host"),
    QStringLiteral("dns"), QStringLiteral("internet"), QStringLiteral("network"),
    QStringLiteral("connection"), QStringLiteral("reset"), QStringLiteral("disconnected"),
    QStringLiteral("name not resolved"), QStringLiteral("err_name_not_resolved"),
    QStringLiteral("err_internet_disconnected"), QStringLiteral("err_connection"),
    QStringLiteral("net::err")};

bool isNetworkStatus(SupportWebErrorStatus status)
{
    switch (status) {
    case SupportWebErrorStatus::serverUnreachable:
    case SupportWebErrorStatus::timeout:
    case SupportWebErrorStatus::connectionAborted:
    case SupportWebErrorStatus::connectionReset:
    case SupportWebErrorStatus::disconnected:
    case SupportWebErrorStatus::cannotConnect:
    case SupportWebErrorStatus::hostNameNotResolved:
        return true;
    default:
        return false;
    }
}

// Only pages of the web are embedded: a file: or custom-scheme link from the panel's
// configuration is outside input and must not open local content inside the client.
QString webPageLink(ChatType chatType, const QString &link)
{
    const QString normalized = vantrel::panel::AppConfig::normalizeChatLink(chatType, link);
    const QUrl url(normalized);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return {};
    }
    return normalized;
}

// The chat's web view fills the surface; the spinner cover, progress bar and banner lie on it.
class WebSurface final : public QWidget {
public:
    using QWidget::QWidget;
    // Borrowed from the session, which may end it (sign-out, the services' end) at any time.
    QPointer<QWidget> view;
    QWidget *cover = nullptr;
    QWidget *progress = nullptr;
    QWidget *banner = nullptr;

    void place()
    {
        if (view) {
            view->setGeometry(rect());
        }
        if (cover) {
            cover->setGeometry(rect());
            cover->raise();
        }
        if (progress) {
            progress->setGeometry(0, 0, width(), 2);
            progress->raise();
        }
        if (banner) {
            const int inner = width() - 24;
            banner->setGeometry(12, 12, inner,
                banner->heightForWidth(inner) > 0 ? banner->heightForWidth(inner)
                                                  : banner->sizeHint().height());
            banner->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
};

} // namespace

OnlineSupportLayout resolveOnlineSupportLayout(bool isTvLayout)
{
    if (!isTvLayout) {
        return {};
    }
    OnlineSupportLayout tv;
    tv.isTvLayout = true;
    tv.toolbarExtent = 56;
    tv.fallbackMaxWidth = 720;
    tv.bodyTextSize = 18;
    tv.buttonHeight = 64;
    tv.toolbarIcon = 28;
    tv.bodyMargin = 48;
    tv.headsetIcon = 72;
    tv.bannerIcon = 24;
    tv.bannerText = 16;
    tv.bannerPadding = QMargins(18, 14, 18, 14);
    return tv;
}

OnlineSupportErrorCategory mapRawErrorToCategory(const QString &raw)
{
    const QString text = raw.trimmed().toLower();
    if (text.isEmpty()) {
        return OnlineSupportErrorCategory::loadFailed;
    }
    for (const QString &hint : kNetworkHints) {
        if (text.contains(hint)) {
            return OnlineSupportErrorCategory::network;
        }
    }
    return OnlineSupportErrorCategory::loadFailed;
}

OnlineSupportPage::OnlineSupportPage(OnlineSupportServices &services, async::Clock &clock,
    vantrel::panel::ExternalUrlOpener &opener, ChatType chatType, QString chatLink, bool isTvLayout,
    QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_session(&services.session())
    , m_clock(clock)
    , m_opener(opener)
    , m_chatType(chatType)
    , m_chatLink(std::move(chatLink))
    , m_layout(resolveOnlineSupportLayout(isTvLayout))
{
    setObjectName(QStringLiteral("onlineSupportPage"));
    auto *body = new QWidget();
    m_stack = new QStackedLayout(body);
    m_stack->addWidget(buildWebSurface());
    m_stack->addWidget(buildFallbackBody());

    kit::ScaffoldProps props;
    props.body = body;
    props.actions = buildToolbar();
    auto *scaffold = new kit::CommonScaffold(std::move(props), m_clock, this);
    i18n::bindText(
        scaffold, [](const i18n::AppLocalizations &texts) { return texts.onlineSupport(); },
        [scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scaffold);

    connect(m_session, &OnlineSupportWebViewSession::changed, this, [this] { onSessionChanged(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { onApplicationState(state); });

    const QString url = embedUrl();
    if (!url.isEmpty() && m_session->isReadyFor(url)) {
        // A reopened sheet shows the loaded chat at once, without a spinner.
        alignWithAppLifecycle();
        m_loading = false;
        m_viewMode = OnlineSupportViewMode::web;
        m_loadingState = m_session->loadingState();
        m_loadError = m_session->lastWebErrorStatus();
        m_initialLoadSettled = true;
    }
    refreshView();
}

OnlineSupportPage::~OnlineSupportPage()
{
    m_settleTimer.cancel();
    m_initialLoadTimer.cancel();
    returnWebWidget();
    if (m_session) {
        async::detach(m_session->suspendWindows());
    }
}

QString OnlineSupportPage::embedUrl() const
{
    return webPageLink(m_chatType, m_chatLink);
}

QList<QWidget *> OnlineSupportPage::buildToolbar()
{
    const auto iconButton = [this](const QString &icon, const QString &name) {
        // Square plates that read from across a room when the keyboard or a remote reaches them.
        auto *button = new kit::RemoteFocusableIconButton(icon, kToolbarRadius, m_layout.toolbarExtent);
        button->setObjectName(name);
        return button;
    };
    m_backButton = iconButton(QStringLiteral("arrow_back"), QStringLiteral("onlineSupportBack"));
    i18n::bindText(
        m_backButton, [](const i18n::AppLocalizations &l) { return l.back(); },
        [button = m_backButton](const QString &text) {
            button->setAccessibleName(text);
            button->setToolTip(text);
        });
    connect(m_backButton, &QAbstractButton::clicked, this, [this] { goBack(); });
    m_retryButton = iconButton(QStringLiteral("refresh"), QStringLiteral("onlineSupportRetry"));
    i18n::bindText(
        m_retryButton, [](const i18n::AppLocalizations &texts) { return texts.retry(); },
        [button = m_retryButton](const QString &text) {
            button->setAccessibleName(text);
            button->setToolTip(text);
        });
    connect(m_retryButton, &QAbstractButton::clicked, this, [this] { retry(); });
    auto *open = iconButton(QStringLiteral("open_in_new"), QStringLiteral("onlineSupportOpenExternal"));
    i18n::bindText(
        open, [](const i18n::AppLocalizations &texts) { return texts.openInBrowser(); },
        [open](const QString &text) {
            open->setAccessibleName(text);
            open->setToolTip(text);
        });
    connect(open, &QAbstractButton::clicked, this, [this] { openExternal(); });
    // The scaffold shows every action again whenever it lays its bar out anew (a new theme, its
    // own showing): the back button sits in a holder it may show, and stays as history says.
    auto *backHolder = new QWidget();
    auto *backRow = new QHBoxLayout(backHolder);
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->addWidget(m_backButton);
    return {backHolder, m_retryButton, open};
}

QWidget *OnlineSupportPage::buildWebSurface()
{
    auto *surface = new WebSurface();
    surface->setObjectName(QStringLiteral("onlineSupportWebSurface"));
    m_webSurface = surface;

    auto *cover = new SupportSurface(colour::Role::surface, 0, 1, surface);
    auto *coverLayout = new QVBoxLayout(cover);
    auto *spinner = new kit::CircularProgress(cover);
    spinner->setObjectName(QStringLiteral("onlineSupportSpinner"));
    coverLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_spinnerCover = cover;
    surface->cover = cover;

    m_progressBar = new kit::LinearProgress(surface);
    m_progressBar->setObjectName(QStringLiteral("onlineSupportProgress"));
    m_progressBar->setThickness(2);
    surface->progress = m_progressBar;

    m_banner = new SupportSurface(colour::Role::errorContainer, 12, 0.92, surface);
    m_banner->setObjectName(QStringLiteral("onlineSupportBanner"));
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(m_layout.bannerPadding);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(new SupportIcon(QStringLiteral("error_outline"), colour::Role::onErrorContainer,
                             m_layout.bannerIcon, m_layout.bannerIcon),
        0, Qt::AlignTop);
    m_bannerText = new SupportText(QString(), kit::TextRole::bodySmall, colour::Role::onErrorContainer);
    m_bannerText->setPixelSize(m_layout.bannerText);
    bannerRow->addWidget(m_bannerText, 1);
    surface->banner = m_banner;
    return surface;
}

QWidget *OnlineSupportPage::buildFallbackBody()
{
    auto *outer = new QWidget();
    outer->setObjectName(QStringLiteral("onlineSupportFallback"));
    auto *centre = new QVBoxLayout(outer);
    centre->setContentsMargins(
        m_layout.bodyMargin, m_layout.bodyMargin, m_layout.bodyMargin, m_layout.bodyMargin);
    auto *column = new QWidget();
    column->setMaximumWidth(m_layout.fallbackMaxWidth);
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    rows->addWidget(new SupportIcon(QStringLiteral("support_agent"), colour::Role::primary,
                        m_layout.headsetIcon, m_layout.headsetIcon),
        0, Qt::AlignHCenter);
    auto *title = new SupportText(QString(), kit::TextRole::titleLarge, colour::Role::onSurface);
    title->setWeight(700);
    title->setAlignment(Qt::AlignHCenter);
    i18n::bindText(title, [](const i18n::AppLocalizations &texts) { return texts.onlineSupport(); });
    rows->addWidget(title);
    m_versionText = new SupportText(QString(), kit::TextRole::bodySmall, colour::Role::onSurfaceVariant);
    m_versionText->setObjectName(QStringLiteral("onlineSupportVersion"));
    m_versionText->setAlignment(Qt::AlignHCenter);
    rows->addWidget(m_versionText);
    m_fallbackText = new SupportText(QString(), kit::TextRole::bodyMedium, colour::Role::onSurfaceVariant);
    m_fallbackText->setObjectName(QStringLiteral("onlineSupportMessage"));
    m_fallbackText->setPixelSize(m_layout.bodyTextSize);
    m_fallbackText->setAlignment(Qt::AlignHCenter);
    rows->addWidget(m_fallbackText);
    rows->addSpacing(8);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    auto *open = new kit::Button(kit::ButtonKind::filled, QString());
    open->setObjectName(QStringLiteral("onlineSupportFallbackOpen"));
    open->setIconName(QStringLiteral("open_in_new"));
    open->setMinimumWidth(220);
    open->setFixedHeight(m_layout.buttonHeight);
    i18n::bindText(open, [](const i18n::AppLocalizations &texts) { return texts.openInBrowser(); });
    connect(open, &QAbstractButton::clicked, this, [this] { openExternal(); });
    auto *retryButton = new kit::Button(kit::ButtonKind::outlined, QString());
    retryButton->setObjectName(QStringLiteral("onlineSupportFallbackRetry"));
    retryButton->setIconName(QStringLiteral("refresh"));
    retryButton->setMinimumWidth(180);
    retryButton->setFixedHeight(m_layout.buttonHeight);
    i18n::bindText(retryButton, [](const i18n::AppLocalizations &texts) { return texts.retry(); });
    connect(retryButton, &QAbstractButton::clicked, this, [this] { retry(); });
    buttons->addStretch();
    buttons->addWidget(open);
    buttons->addWidget(retryButton);
    buttons->addStretch();
    rows->addLayout(buttons);
    if (m_layout.isTvLayout) {
        open->setFocus();
    }

    // Centred by stretches, not by alignment: an aligned item gets the height its text needs at
    // the full width, and the wrapped message would push the buttons out of the column.
    auto *middle = new QHBoxLayout();
    middle->addStretch();
    middle->addWidget(column, 1000);
    middle->addStretch();
    centre->addStretch();
    centre->addLayout(middle);
    centre->addStretch();
    m_fallback = outer;
    return outer;
}

void OnlineSupportPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QWidget *top = window(); top != m_watchedWindow) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    scheduleInitialWebViewLoad();
}

bool OnlineSupportPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && m_viewMode == OnlineSupportViewMode::web) {
        if (event->type() == QEvent::Hide
            || (event->type() == QEvent::WindowStateChange && m_watchedWindow->isMinimized())) {
            suspendForBackground();
        } else if (event->type() == QEvent::Show
            || (event->type() == QEvent::WindowStateChange && !m_watchedWindow->isMinimized())) {
            resumeSession();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OnlineSupportPage::scheduleInitialWebViewLoad()
{
    if (m_initialLoadScheduled) {
        return;
    }
    m_initialLoadScheduled = true;
    kit::Route *route = kit::Route::of(this);
    if (!route || !route->navigator() || route->status() == kit::RouteStatus::completed) {
        async::detach(initWebView(this));
        return;
    }
    // The engine's view is heavy to make: only after the sheet has slid in, one frame later.
    const auto entrance = std::chrono::duration_cast<std::chrono::milliseconds>(
        kit::motion::motionDuration(this, route->enterDuration()));
    m_entranceTimer = m_clock.singleShot(
        entrance + std::chrono::milliseconds(16), this, [this] { async::detach(initWebView(this)); });
}

namespace {

// One rule for the page's opening and for every later change: the view runs only while the app
// is in front; inactive, hidden or suspended all put it to rest.
bool viewMayRun(Qt::ApplicationState state)
{
    return state == Qt::ApplicationActive;
}

} // namespace

void OnlineSupportPage::alignWithAppLifecycle()
{
    if (viewMayRun(QGuiApplication::applicationState())) {
        resumeSession();
    } else {
        suspendForBackground();
    }
}

QCoro::Task<void> OnlineSupportPage::initWebView(QPointer<OnlineSupportPage> self)
{
    if (!self || !self->m_session) {
        co_return;
    }
    const QString url = self->embedUrl();
    const bool ready = !url.isEmpty() && self->m_session->isReadyFor(url);
    self->resumeSession();
    if (!ready) {
        self->m_loading = true;
        self->m_settleTimer.cancel();
        self->m_initialLoadTimer.cancel();
        self->m_initialLoadSettled = false;
        self->m_initialLoadTimedOut = false;
        self->refreshView();
    }
    try {
        if (url.isEmpty()) {
            // Not a web page: nothing is loaded, the body offers the browser instead.
            self->m_embedStatus = OnlineSupportEmbedStatus::unavailable;
            self->m_fallbackErrorText.reset();
            self->m_loading = false;
            self->m_initialLoadSettled = true;
            self->m_viewMode = OnlineSupportViewMode::fallback;
            self->refreshView();
            co_return;
        }
        auto probing = self->m_services.probe().get();
        const OnlineSupportEmbedProbeResult probe = co_await probing;
        if (!self || !self->m_session) {
            co_return;
        }
        if (probe.status != OnlineSupportEmbedStatus::supported) {
            self->m_embedStatus = probe.status;
            self->m_fallbackErrorText
                = probe.message.isEmpty() ? std::nullopt : std::optional<QString>(probe.message);
            self->m_loading = false;
            self->m_initialLoadSettled = true;
            self->m_viewMode = OnlineSupportViewMode::fallback;
            self->refreshView();
            co_return;
        }
        if (!self->m_runtimeVersion) {
            self->m_runtimeVersion = probe.version;
        }
        auto loading = self->m_session->ensureLoaded(url);
        co_await loading;
        if (!self || !self->m_session) {
            co_return;
        }
        self->alignWithAppLifecycle();
        self->m_loadingState = self->m_session->loadingState();
        self->m_loadError = self->m_session->lastWebErrorStatus();
        self->m_viewMode = OnlineSupportViewMode::web;
        self->m_loading = false;
        self->m_embedStatus.reset();
        self->m_fallbackErrorText.reset();
        self->updateInitialLoadSettleState();
        self->startInitialLoadTimeout();
        self->refreshView();
    } catch (...) {
        if (self) {
            self->failStart(std::current_exception());
        }
    }
}

void OnlineSupportPage::failStart(std::exception_ptr error)
{
    m_initialLoadTimer.cancel();
    try {
        std::rethrow_exception(error);
    } catch (const SupportPluginUnavailable &) {
        if (m_session) {
            m_services.probe().clearCache();
        }
        qCWarning(lcOnlineSupport) << "[OnlineSupport] WebView plugin is unavailable";
        m_embedStatus = OnlineSupportEmbedStatus::pluginUnavailable;
    } catch (const SupportPlatformError &failure) {
        qCWarning(lcOnlineSupport).noquote()
            << u"[OnlineSupport] Platform initialization failed: " + failure.code();
        m_embedStatus = OnlineSupportEmbedStatus::unavailable;
        m_fallbackErrorText = failure.message().isEmpty() ? failure.code() : failure.message();
    } catch (const std::exception &failure) {
        qCWarning(lcOnlineSupport).noquote()
            << u"[OnlineSupport] Initialization failed: " + onlineSupportErrorTypeName(error);
        m_embedStatus = OnlineSupportEmbedStatus::unavailable;
        m_fallbackErrorText = QString::fromUtf8(failure.what());
    } catch (...) {
        qCWarning(lcOnlineSupport) << "[OnlineSupport] Initialization failed: unknown";
        m_embedStatus = OnlineSupportEmbedStatus::unavailable;
        m_fallbackErrorText = QStringLiteral("unknown");
    }
    m_loading = false;
    m_initialLoadSettled = true;
    m_viewMode = OnlineSupportViewMode::fallback;
    refreshView();
}

void OnlineSupportPage::onSessionChanged()
{
    if (!m_session) {
        return;
    }
    m_loadingState = m_session->loadingState();
    m_loadError = m_session->lastWebErrorStatus();
    if (m_initialLoadTimedOut && !m_loadError && m_loadingState == SupportLoadingState::navigationCompleted) {
        m_initialLoadTimedOut = false;
        qCInfo(lcOnlineSupport) << "[OnlineSupport] Navigation recovered after initial timeout";
    }
    updateInitialLoadSettleState();
    refreshView();
}

void OnlineSupportPage::updateInitialLoadSettleState()
{
    if (m_initialLoadSettled) {
        return;
    }
    if (m_loadError) {
        m_settleTimer.cancel();
        m_initialLoadTimer.cancel();
        m_initialLoadSettled = true;
        return;
    }
    if (m_loadingState == SupportLoadingState::loading) {
        m_settleTimer.cancel();
    } else if (m_loadingState == SupportLoadingState::navigationCompleted) {
        m_settleTimer = m_clock.singleShot(kSettleDelay, this, [this] {
            if (!m_initialLoadSettled && m_loadingState != SupportLoadingState::loading) {
                m_initialLoadSettled = true;
                m_initialLoadTimer.cancel();
                refreshView();
            }
        });
    }
}

void OnlineSupportPage::startInitialLoadTimeout()
{
    m_initialLoadTimer.cancel();
    if (m_initialLoadSettled) {
        return;
    }
    m_initialLoadTimer = m_clock.singleShot(kInitialLoadLimit, this, [this] {
        if (m_initialLoadSettled) {
            return;
        }
        qCWarning(lcOnlineSupport) << "[OnlineSupport] Initial navigation timed out after 15s";
        m_initialLoadTimedOut = true;
        m_initialLoadSettled = true;
        m_loading = false;
        refreshView();
    });
}

void OnlineSupportPage::retry()
{
    if (m_reloading) {
        return;
    }
    async::detach(runReload(this));
}

QCoro::Task<void> OnlineSupportPage::runReload(QPointer<OnlineSupportPage> self)
{
    if (!self || !self->m_session) {
        co_return;
    }
    self->m_reloading = true;
    self->m_initialLoadTimedOut = false;
    self->m_services.probe().clearCache();
    self->refreshView();
    try {
        if (self->m_viewMode == OnlineSupportViewMode::web && self->sessionReady()) {
            self->m_loadError.reset();
            auto reloading = self->m_session->reload();
            co_await reloading;
        } else {
            auto starting = initWebView(self);
            co_await starting;
        }
    } catch (...) {
        qCWarning(lcOnlineSupport).noquote()
            << u"[OnlineSupport] Reload failed: " + onlineSupportErrorTypeName(std::current_exception());
    }
    if (self) {
        self->m_reloading = false;
        self->refreshView();
    }
}

void OnlineSupportPage::openExternal()
{
    const QString link = vantrel::panel::AppConfig::normalizeChatLink(m_chatType, m_chatLink);
    if (!vantrel::panel::openPanelExternalUrl(m_opener, link)) {
        qCWarning(lcOnlineSupport) << "[OnlineSupport] Failed to open support in external browser";
    }
}

void OnlineSupportPage::goBack()
{
    if (!m_session) {
        return;
    }
    async::detach([](OnlineSupportWebViewSession &session) -> QCoro::Task<void> {
        try {
            auto back = session.goBackIfPossible();
            co_await back;
        } catch (...) {
            qCWarning(lcOnlineSupport).noquote() << u"[OnlineSupport] WebView back navigation failed: "
                    + onlineSupportErrorTypeName(std::current_exception());
        }
    }(*m_session));
}

void OnlineSupportPage::onApplicationState(Qt::ApplicationState state)
{
    if (m_viewMode != OnlineSupportViewMode::web) {
        return;
    }
    if (viewMayRun(state)) {
        resumeSession();
    } else {
        suspendForBackground();
    }
}

void OnlineSupportPage::suspendForBackground()
{
    if (m_session) {
        async::detach(m_session->suspendWindows());
    }
}

void OnlineSupportPage::resumeSession()
{
    if (m_session) {
        async::detach(m_session->resumeWindows());
    }
}

bool OnlineSupportPage::sessionReady() const
{
    return m_session && m_session->isControllerReady();
}

bool OnlineSupportPage::showsSpinner() const
{
    const bool webReady = m_viewMode == OnlineSupportViewMode::web && sessionReady();
    return m_loading || (webReady && !m_initialLoadSettled);
}

bool OnlineSupportPage::showsWebView() const
{
    return !showsSpinner() && m_viewMode == OnlineSupportViewMode::web && sessionReady();
}

bool OnlineSupportPage::showsFallback() const
{
    return !showsSpinner() && !showsWebView();
}

bool OnlineSupportPage::showsBanner() const
{
    return showsWebView() && (m_loadError || m_initialLoadTimedOut);
}

QString OnlineSupportPage::bannerMessage() const
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    if (m_initialLoadTimedOut || (m_loadError && isNetworkStatus(*m_loadError))) {
        return texts.onlineSupportNetworkError();
    }
    return texts.onlineSupportLoadFailed();
}

QString OnlineSupportPage::fallbackMessage() const
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    if (m_embedStatus == OnlineSupportEmbedStatus::runtimeMissing) {
        return texts.onlineSupportWebView2Required();
    }
    if (m_embedStatus == OnlineSupportEmbedStatus::pluginUnavailable) {
        return texts.onlineSupportPluginUnavailable();
    }
    if (m_fallbackErrorText && !m_fallbackErrorText->isEmpty()) {
        return mapRawErrorToCategory(*m_fallbackErrorText) == OnlineSupportErrorCategory::network
            ? texts.onlineSupportNetworkError()
            : texts.onlineSupportLoadFailed();
    }
    return texts.onlineSupportUnavailable();
}

QString OnlineSupportPage::versionLine() const
{
    if (!m_runtimeVersion || m_runtimeVersion->isEmpty()
        || m_embedStatus == OnlineSupportEmbedStatus::runtimeMissing
        || m_embedStatus == OnlineSupportEmbedStatus::pluginUnavailable) {
        return {};
    }
    return u"Chromium " + *m_runtimeVersion;
}

void OnlineSupportPage::refreshView()
{
    const bool spinner = showsSpinner();
    const bool web = showsWebView();
    m_stack->setCurrentWidget(spinner || web ? m_webSurface : m_fallback);
    if (web || (spinner && sessionReady() && m_viewMode == OnlineSupportViewMode::web)) {
        placeWebWidget();
    }
    m_spinnerCover->setVisible(spinner);
    m_progressBar->setVisible(web && m_initialLoadSettled && m_loadingState == SupportLoadingState::loading);
    m_banner->setVisible(showsBanner());
    m_bannerText->setText(bannerMessage());
    m_versionText->setText(versionLine());
    m_versionText->setVisible(!versionLine().isEmpty());
    m_fallbackText->setText(fallbackMessage());
    m_backButton->setVisible(m_session && m_session->canGoBack());
    m_retryButton->setEnabled(!m_loading && !m_reloading);
    static_cast<WebSurface *>(m_webSurface)->place();
}

void OnlineSupportPage::placeWebWidget()
{
    SupportWebView *view = m_session ? m_session->controller() : nullptr;
    QWidget *widget = view ? view->widget() : nullptr;
    if (!widget || widget == m_borrowedWidget) {
        return;
    }
    returnWebWidget();
    m_borrowedWidget = widget;
    auto *surface = static_cast<WebSurface *>(m_webSurface);
    widget->setParent(surface);
    surface->view = widget;
    widget->show();
    surface->place();
}

void OnlineSupportPage::returnWebWidget()
{
    if (m_borrowedWidget) {
        // The session keeps the view beyond this page.
        m_borrowedWidget->hide();
        m_borrowedWidget->setParent(nullptr);
    }
    m_borrowedWidget = nullptr;
    static_cast<WebSurface *>(m_webSurface)->view = nullptr;
}

QCoro::Task<void> openOnlineSupport(const PanelScreenContext &context, QWidget *caller, QString link,
    ChatType chatType, double maxWidth, bool isTvLayout)
{
    auto opened = openOnlineSupport(OnlineSupportServices::of(context.support), context.clock,
        context.urlOpener, caller, std::move(link), chatType, maxWidth, isTvLayout);
    co_await opened;
}

QCoro::Task<void> openOnlineSupport(OnlineSupportServices &services, async::Clock &clock,
    vantrel::panel::ExternalUrlOpener &opener, QWidget *caller, QString link, ChatType chatType,
    double maxWidth, bool isTvLayout)
{
    const QString normalized = vantrel::panel::AppConfig::normalizeChatLink(chatType, link);
    if (chatType == ChatType::none || normalized.isEmpty() || services.opening) {
        co_return;
    }
    services.opening = true;
    const QUrl url(normalized);
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : QStringLiteral("invalid");
    qCInfo(lcOnlineSupport).noquote() << u"[OnlineSupport] Open type="
            + QString::fromStdString(model::enumName(chatType)) + u" platform=" + hostPlatformName()
            + u" host=" + host;
    try {
        auto *page = new OnlineSupportPage(services, clock, opener, chatType, normalized, isTvLayout);
        auto shown = kit::showModalSideSheet(caller, page, maxWidth);
        co_await shown;
    } catch (...) {
        services.opening = false;
        qCWarning(lcOnlineSupport).noquote() << u"[OnlineSupport] Failed to open route: "
                + onlineSupportErrorTypeName(std::current_exception());
        throw;
    }
    services.opening = false;
}

} // namespace vantrel::ui::panel
