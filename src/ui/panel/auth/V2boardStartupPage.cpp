#include "ui/panel/auth/V2boardStartupPage.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "panel/desktop/PanelImageCache.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/UserNotifier.h"
#include "state/StateRoot.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/panel/auth/AuthFrame.h"
#include "ui/panel/auth/V2boardLoginPage.h"

#include <QStackedLayout>

namespace vantrel::ui::panel {

namespace {

// The configuration state as the page reacts to it.
bool startupConfigChanged(const vantrel::panel::ConfigState *previous, const vantrel::panel::ConfigState &now)
{
    return previous == nullptr || previous->error != now.error
        || (previous->config == nullptr) != (now.config == nullptr) || previous->isLoading != now.isLoading
        || previous->offlineMode != now.offlineMode;
}

} // namespace

V2boardStartupPage::V2boardStartupPage(AuthScreenContext context, HomeBuilder homeBuilder, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_homeBuilder(std::move(homeBuilder))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("v2boardStartupPage"));
    if (m_context.snackBars == nullptr) {
        m_ownSnackBars = std::make_unique<kit::SnackBarHost>(this, m_context.clock);
        m_context.snackBars = m_ownSnackBars.get();
    }
    if (m_context.forwardRunTime) {
        m_context.root.runTimeStates().runTimeProvider().listen(
            this, [this](const std::optional<qint64> *previous, const std::optional<qint64> &next) {
                m_context.config.onRuntimeStateChanged(next, previous != nullptr ? *previous : std::nullopt);
            });
    }
    m_context.config.listen(
        this, [this](const vantrel::panel::ConfigState *previous, const vantrel::panel::ConfigState &now) {
            if (startupConfigChanged(previous, now)) {
                rebuild();
            }
        });
    m_context.user.listen(
        this, [this](const vantrel::panel::UserState *previous, const vantrel::panel::UserState &now) {
            if (previous != nullptr && previous->isLoggedIn && !now.isLoggedIn && m_showHome && !m_ending) {
                async::detach(letHomeGo());
            }
        });
    // A session already in place (restored before this page) goes straight home.
    m_showHome = m_context.user.state().isLoggedIn;
    rebuild();
    QPointer<V2boardStartupPage> self(this);
    async::detach(
        [](QPointer<V2boardStartupPage> page, vantrel::panel::ConfigNotifier &config) -> QCoro::Task<void> {
            auto restoring = config.restoreCachedConfig();
            co_await std::move(restoring);
            if (page != nullptr) {
                page->prewarmAuthImagesFromCurrentConfig();
            }
        }(self, m_context.config));
}

V2boardStartupPage::~V2boardStartupPage()
{
    cancelRetryTimer();
    // The pages hold the snack bar host by reference; they go first.
    delete m_frame;
    delete m_home;
}

void V2boardStartupPage::start()
{
    async::detach(startConfigBootstrap());
}

void V2boardStartupPage::refreshConfig()
{
    if (m_busy) {
        return;
    }
    async::detach(startConfigBootstrap());
}

QCoro::Task<void> V2boardStartupPage::startConfigBootstrap()
{
    if (m_busy) {
        co_return;
    }
    cancelRetryTimer();
    m_retryCount = 0;
    m_retryCountdown = 0;
    rebuild();
    auto trying = tryLoadConfigAndInitUser();
    co_await std::move(trying);
}

QCoro::Task<void> V2boardStartupPage::tryLoadConfigAndInitUser()
{
    if (m_busy) {
        co_return;
    }
    QPointer<V2boardStartupPage> self(this);
    setStartupLoading(true);
    std::exception_ptr failure;
    try {
        auto loading = m_context.config.loadConfig(true, 1);
        co_await std::move(loading);
        if (self == nullptr) {
            co_return;
        }
        const vantrel::panel::ConfigState &state = m_context.config.state();
        if (state.config == nullptr && !state.offlineMode) {
            scheduleNextRetryIfNeeded();
        } else {
            if (state.config != nullptr) {
                prewarmAuthImagesFromCurrentConfig();
                if (!std::exchange(m_updateStarted, true)) {
                    async::detach(m_context.controller.autoCheckUpdate());
                }
            }
            auto initialising = m_context.user.init();
            const bool restored = co_await std::move(initialising);
            if (self == nullptr) {
                co_return;
            }
            if (m_context.config.state().offlineMode && !restored) {
                scheduleNextRetryIfNeeded();
            } else {
                cancelRetryTimer();
                m_showHome = m_context.user.state().isLoggedIn;
                m_retryCount = 0;
                m_retryCountdown = 0;
                rebuild();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self != nullptr) {
        setStartupLoading(false, !m_context.user.state().isLoggedIn);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void V2boardStartupPage::scheduleNextRetryIfNeeded()
{
    if (m_retryCount >= kMaxRetries) {
        return;
    }
    cancelRetryTimer();
    ++m_retryCount;
    m_retryCountdown = kCountdownSeconds;
    rebuild();
    m_retryTimer = m_context.clock.every(std::chrono::seconds(1), this, [this] {
        if (m_retryCountdown <= 1) {
            cancelRetryTimer();
            m_retryCountdown = 0;
            rebuild();
            async::detach(tryLoadConfigAndInitUser());
            return;
        }
        --m_retryCountdown;
        rebuild();
    });
}

void V2boardStartupPage::cancelRetryTimer()
{
    m_retryTimer.cancel();
}

void V2boardStartupPage::setStartupLoading(bool value, bool notify)
{
    if (m_busy == value) {
        return;
    }
    m_busy = value;
    if (notify) {
        rebuild();
    }
}

void V2boardStartupPage::onLoginSuccess()
{
    m_showHome = true;
    rebuild();
    m_context.controller.toPage(model::PageLabel::dashboard);
}

QCoro::Task<void> V2boardStartupPage::letHomeGo()
{
    // The session has ended: the home page cannot stay, but what was typed on it is the
    // user's, and each route holding some asks about it (Save or let go) before the pages go.
    // A sign-out has let everything go already, and this goes through at once.
    QPointer<V2boardStartupPage> self(this);
    m_ending = true;
    if (m_home != nullptr) {
        auto ending = kit::LeaveGate::end(m_home);
        co_await ending;
    }
    if (self == nullptr) {
        co_return;
    }
    m_ending = false;
    if (m_context.user.state().isLoggedIn) {
        co_return;
    }
    m_showHome = false;
    rebuild();
}

void V2boardStartupPage::rebuild()
{
    if (m_ending) {
        // The home page stays until its routes have had the user's word.
        return;
    }
    if (m_showHome) {
        if (m_home == nullptr) {
            m_home = m_homeBuilder ? m_homeBuilder() : new QWidget;
            m_stack->addWidget(m_home);
            m_stack->setCurrentWidget(m_home);
            if (m_frame != nullptr) {
                // The sign-in pages start afresh after a sign-out.
                m_frame->deleteLater();
                m_frame = nullptr;
                m_login = nullptr;
            }
            emit homeShown(m_home);
        }
        return;
    }
    if (m_frame == nullptr) {
        auto *login = new V2boardLoginPage(
            m_context, [this] { onLoginSuccess(); }, [this] { refreshConfig(); });
        m_login = login;
        m_frame = new AuthFrame(m_context, login);
        m_stack->addWidget(m_frame);
        m_stack->setCurrentWidget(m_frame);
        if (m_home != nullptr) {
            m_home->deleteLater();
            m_home = nullptr;
        }
    }
    const vantrel::panel::ConfigState &state = m_context.config.state();
    LoginStartupStatus status;
    status.configLoading = state.isLoading || (m_busy && state.offlineMode);
    status.configLoaded = state.config != nullptr;
    status.configError = m_busy && state.offlineMode ? std::nullopt : state.error;
    status.retryCountdown = m_retryCountdown;
    status.retryCount = m_retryCount;
    status.maxRetries = kMaxRetries;
    if (m_login != nullptr) {
        m_login->setStatus(status);
    }
}

void V2boardStartupPage::prewarmAuthImagesFromCurrentConfig()
{
    const vantrel::panel::ConfigState &state = m_context.config.state();
    const vantrel::panel::SharedAppConfig shown = state.config ? state.config : state.cachedConfig;
    if (shown != nullptr) {
        prewarmLogoImage(shown->logo);
    }
}

void V2boardStartupPage::prewarmLogoImage(const QString &url)
{
    const QString address = url.trimmed();
    if (address.isEmpty() || m_prewarmed.contains(address)) {
        return;
    }
    m_prewarmed.insert(address);
    if (m_context.imageCache == nullptr) {
        return;
    }
    async::detach([](vantrel::panel::PanelImageCache &cache, QString file) -> QCoro::Task<void> {
        try {
            auto fetching = cache.getFile(std::move(file));
            co_await std::move(fetching);
        } catch (...) {
            // A logo that cannot be fetched now is fetched when it is shown.
        }
    }(*m_context.imageCache, address));
}

} // namespace vantrel::ui::panel
