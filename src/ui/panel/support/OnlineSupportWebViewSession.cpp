#include "ui/panel/support/OnlineSupportWebViewSession.h"

#include "async/UncaughtError.h"
#include "async/detail/SharedOutcome.h"
#include "panel/state/OnlineSupportSessionControl.h"
#include "ui/panel/support/OnlineSupportLog.h"

#include <QColor>

#include <utility>

namespace vantrel::ui::panel {

namespace {

const QString kBlankPage = QStringLiteral("about:blank");
const QString kClearPageStorageScript
    = QStringLiteral("try { localStorage.clear(); sessionStorage.clear(); } catch (_) {}");

} // namespace

QString onlineSupportErrorTypeName(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SupportPlatformError &) {
        return QStringLiteral("SupportPlatformError");
    } catch (const SupportPluginUnavailable &) {
        return QStringLiteral("SupportPluginUnavailable");
    } catch (const std::runtime_error &) {
        return QStringLiteral("runtime_error");
    } catch (const std::exception &) {
        return QStringLiteral("exception");
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

OnlineSupportWebViewSession::OnlineSupportWebViewSession(vantrel::panel::OnlineSupportSessionControl &control,
    SupportWebBackendSource backend, QString storageDirectory, QObject *parent)
    : QObject(parent)
    , m_control(control)
    , m_backend(std::move(backend))
    , m_storageDirectory(std::move(storageDirectory))
{
    // A sign-out before the first chat only leaves the pending clear for the first view.
    m_control.registerResetHandler([this] { return scheduleReset(); });
}

OnlineSupportWebViewSession::~OnlineSupportWebViewSession()
{
    m_control.unregisterResetHandler();
    if (m_view) {
        m_view->setEvents({});
    }
}

template <typename Operation>
auto OnlineSupportWebViewSession::enqueue(Operation operation) -> decltype(operation())
{
    // The turn passes on when `turn` ends, whether the operation succeeded or threw, so a
    // failed step never blocks the next one.
    auto lock = m_queue.lock();
    const auto turn = co_await lock;
    auto run = operation();
    co_return co_await run;
}

bool OnlineSupportWebViewSession::isControllerReady() const
{
    return m_view && m_initialized && m_view->isInitialized();
}

bool OnlineSupportWebViewSession::isReadyFor(const QString &url) const
{
    return isControllerReady() && m_loadedUrl == url;
}

QCoro::Task<void> OnlineSupportWebViewSession::ensureLoaded(QString url)
{
    return enqueue([this, url]() -> QCoro::Task<void> {
        if (isReadyFor(url)) {
            co_return;
        }
        auto load = ensureLoadedInternal(url);
        co_await load;
    });
}

QCoro::Task<void> OnlineSupportWebViewSession::ensureLoadedInternal(QString url)
{
    if (m_loadedUrl && *m_loadedUrl != url) {
        resumeNow();
        auto replace = replaceController();
        co_await replace;
    }
    if (!m_view) {
        m_view = m_backend().createView(m_storageDirectory);
    }
    if (!m_initialized) {
        auto start = m_view->initialize();
        co_await start;
        m_initialized = true;
    }
    if (!m_streamsBound) {
        bindStreams();
        m_streamsBound = true;
    }
    if (!m_configured) {
        m_view->setPopupsInSameView();
        m_view->setBackgroundColor(QColor(Qt::white));
        m_configured = true;
    }
    if (m_pendingClear) {
        auto clear = clearBrowsingData(*m_view, false);
        const bool cleared = co_await clear;
        m_pendingClear = !cleared;
    }
    resumeNow();
    if (m_loadedUrl != url) {
        m_lastError.reset();
        emit changed();
        m_view->load(url);
        m_loadedUrl = url;
    }
}

void OnlineSupportWebViewSession::bindStreams()
{
    SupportWebEvents events;
    events.loadingState = [this](SupportLoadingState state) {
        m_loadingState = state;
        emit changed();
    };
    events.loadError = [this](SupportWebErrorStatus status) {
        m_lastError = status;
        qCWarning(lcOnlineSupport).noquote()
            << u"[OnlineSupport] Windows navigation error: " + supportWebErrorStatusName(status);
        emit changed();
    };
    events.urlChanged = [this](const QString &) {
        m_lastError.reset();
        emit changed();
    };
    events.historyChanged = [this](bool canGoBack) {
        if (canGoBack != m_canGoBack) {
            m_canGoBack = canGoBack;
            emit changed();
        }
    };
    m_view->setEvents(std::move(events));
}

QCoro::Task<void> OnlineSupportWebViewSession::reload()
{
    return enqueue([this]() -> QCoro::Task<void> {
        if (isControllerReady()) {
            m_lastError.reset();
            emit changed();
            m_view->reload();
        }
        co_return;
    });
}

QCoro::Task<bool> OnlineSupportWebViewSession::goBackIfPossible()
{
    return enqueue([this]() -> QCoro::Task<bool> {
        if (!m_canGoBack || !m_view) {
            co_return false;
        }
        m_view->goBack();
        co_return true;
    });
}

QCoro::Task<void> OnlineSupportWebViewSession::suspendWindows()
{
    return enqueue([this]() -> QCoro::Task<void> {
        suspendNow();
        co_return;
    });
}

QCoro::Task<void> OnlineSupportWebViewSession::resumeWindows()
{
    return enqueue([this]() -> QCoro::Task<void> {
        resumeNow();
        co_return;
    });
}

void OnlineSupportWebViewSession::suspendNow()
{
    if (m_suspended || !isControllerReady()) {
        return;
    }
    try {
        m_view->suspend();
        m_suspended = true;
        qCInfo(lcOnlineSupport) << "[OnlineSupport] Windows WebView suspended";
    } catch (...) {
        qCWarning(lcOnlineSupport).noquote() << u"[OnlineSupport] Failed to suspend Windows WebView: "
                + onlineSupportErrorTypeName(std::current_exception());
    }
}

void OnlineSupportWebViewSession::resumeNow()
{
    if (!m_suspended || !isControllerReady()) {
        return;
    }
    try {
        m_view->resume();
        m_suspended = false;
        qCInfo(lcOnlineSupport) << "[OnlineSupport] Windows WebView resumed";
    } catch (...) {
        qCWarning(lcOnlineSupport).noquote() << u"[OnlineSupport] Failed to resume Windows WebView: "
                + onlineSupportErrorTypeName(std::current_exception());
    }
}

QCoro::Task<bool> OnlineSupportWebViewSession::clearBrowsingData(
    SupportWebView &view, bool clearDocumentStorage)
{
    bool cleared = true;
    const auto failed = [&cleared] {
        cleared = false;
        qCWarning(lcOnlineSupport).noquote() << u"[OnlineSupport] Failed to clear Windows browsing data: "
                + onlineSupportErrorTypeName(std::current_exception());
    };
    if (clearDocumentStorage) {
        // Awaited: the page must have cleared its storage before its view is disposed, or the
        // next account's chat finds the last one's conversation.
        try {
            auto script = view.runScript(kClearPageStorageScript);
            co_await script;
        } catch (...) {
            failed();
        }
    }
    try {
        view.clearCookies();
    } catch (...) {
        failed();
    }
    try {
        view.clearCache();
    } catch (...) {
        failed();
    }
    co_return cleared;
}

void OnlineSupportWebViewSession::disposeController(std::unique_ptr<SupportWebView> view)
{
    if (view->isInitialized()) {
        try {
            view->load(kBlankPage);
        } catch (...) {
        }
    }
    try {
        view->dispose();
    } catch (...) {
    }
}

void OnlineSupportWebViewSession::resetViewFields()
{
    m_view.reset();
    m_initialized = false;
    m_streamsBound = false;
    m_configured = false;
    m_loadedUrl.reset();
    m_loadingState = SupportLoadingState::none;
    m_lastError.reset();
    m_canGoBack = false;
    m_suspended = false;
}

QCoro::Task<void> OnlineSupportWebViewSession::replaceController()
{
    std::unique_ptr<SupportWebView> old = std::move(m_view);
    if (old) {
        old->setEvents({});
    }
    resetViewFields();
    if (old && old->isInitialized()) {
        auto clear = clearBrowsingData(*old, true);
        co_await clear;
        disposeController(std::move(old));
    }
}

QCoro::Task<void> OnlineSupportWebViewSession::resetForLogout()
{
    return enqueue([this]() -> QCoro::Task<void> {
        auto reset = resetForLogoutNow();
        co_await reset;
    });
}

QCoro::Task<void> OnlineSupportWebViewSession::resetForLogoutNow()
{
    qCInfo(lcOnlineSupport) << "[OnlineSupport] Resetting session after logout";
    std::unique_ptr<SupportWebView> old = std::move(m_view);
    const bool wasSuspended = m_suspended;
    m_pendingClear = true;
    if (old) {
        old->setEvents({});
    }
    resetViewFields();
    emit changed();
    if (old && old->isInitialized()) {
        if (wasSuspended) {
            try {
                old->resume();
            } catch (...) {
            }
        }
        auto clear = clearBrowsingData(*old, true);
        const bool cleared = co_await clear;
        if (cleared) {
            m_pendingClear = false;
        }
        disposeController(std::move(old));
    }
    co_return;
}

QCoro::Task<void> OnlineSupportWebViewSession::scheduleReset()
{
    // Held here: a reset that ends at once has already let go of the shared one.
    std::shared_ptr<async::detail::SharedOutcome<bool>> joined = m_resetInProgress;
    if (!joined) {
        joined = std::make_shared<async::detail::SharedOutcome<bool>>();
        m_resetInProgress = joined;
        async::detach([](OnlineSupportWebViewSession *self,
                          std::shared_ptr<async::detail::SharedOutcome<bool>> mine) -> QCoro::Task<void> {
            try {
                auto reset = self->resetForLogout();
                co_await reset;
            } catch (...) {
                qCWarning(lcOnlineSupport).noquote() << u"[OnlineSupport] Session reset failed: "
                        + onlineSupportErrorTypeName(std::current_exception());
            }
            if (self->m_resetInProgress == mine) {
                self->m_resetInProgress.reset();
            }
            mine->resolve(true);
        }(this, joined));
    }
    auto waiting = joined->wait();
    co_await waiting;
}

} // namespace vantrel::ui::panel
